#include "net/HttpClient.h"

#include "fakes/FakeService.h"

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimer>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

class HttpClientTest : public ::testing::Test {
protected:
    test::FakeService fake;
    QNetworkAccessManager access;
    HttpClient client{access};

    HttpError failure(const std::function<void()>& request) {
        try {
            request();
        } catch (const HttpError& e) {
            return e;
        }
        ADD_FAILURE() << "the request did not fail";
        return HttpError(HttpErrorKind::Other, {});
    }
};

TEST_F(HttpClientTest, RepliesAreUtf8WithoutTrailingControlCharacters) {
    fake.on("/ocr", {.body = QByteArray("{\"words\":\"甲乙\"} \r\n\0\0 ", 21)});
    EXPECT_EQ(client.post(fake.address() + "/ocr", "image=a", "application/x-www-form-urlencoded"),
              u"{\"words\":\"甲乙\"}"_s);
}

TEST_F(HttpClientTest, FollowsRedirectsAndKeepsTheContentTypeOfTheLastRequest) {
    fake.on("/old", {.redirectTo = "/new"});
    fake.on("/new", {.body = "moved"});
    client.post(fake.address() + "/new", "a=1", "application/x-www-form-urlencoded");
    EXPECT_EQ(client.get(fake.address() + "/old"), u"moved"_s);
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].contentType, "application/x-www-form-urlencoded");  // kept for the GET
    EXPECT_EQ(requests[2].path, u"/new"_s);                                   // redirected
}

TEST_F(HttpClientTest, AnErrorStatusKeepsItsBodyReadable) {
    fake.on("/oauth/2.0/token",
            {.status = 401, .body = R"({"error":"invalid_client","error_description":"unknown"})"});
    const HttpError e = failure([&] { client.get(fake.address() + "/oauth/2.0/token"); });
    EXPECT_EQ(e.kind(), HttpErrorKind::HttpStatus);
    EXPECT_EQ(e.status(), 401);
    EXPECT_TRUE(e.body().contains(u"invalid_client"_s));
    EXPECT_FALSE(e.isSocketLevel());
}

// The network library's English comes behind a Chinese sentence saying what went wrong.
TEST_F(HttpClientTest, ErrorTextsBeginInChinese) {
    const HttpError missing = failure([&] { client.get(fake.address() + "/missing"); });
    EXPECT_TRUE(missing.text().startsWith(u"服务器返回错误（状态码 404）："_s))
        << missing.text().toStdString();
    EXPECT_TRUE(missing.text().contains(u"Not Found"_s)) << missing.text().toStdString();
    const HttpError refused = failure([&] { HttpClient(access).get("http://127.0.0.1:1/x"); });
    EXPECT_TRUE(refused.text().startsWith(u"服务器拒绝连接："_s)) << refused.text().toStdString();
}

TEST_F(HttpClientTest, ErrorsCarryNoQueryStringKeyOrToken) {
    // The service echoes what it got, as some error pages do.
    fake.on("/oauth/2.0/token",
            {.status = 500, .body = "bad client_secret=SECRET-32-chars-abcdefghijklmnop"});
    fake.on("/ocr", {.status = 502, .body = "upstream failed for 24.token-xyz"});
    fake.on("/redirected", {.redirectTo = "/gone?access_token=24.token-xyz"});
    struct Case {
        const char* what;
        std::function<void()> request;
    };
    const QList<Case> cases = {
        {"token service 500",
         [&] {
             client.get(fake.address() +
                        "/oauth/2.0/token?grant_type=client_credentials&client_id=AK-24-chars-"
                        "abcdefghijkl&client_secret=SECRET-32-chars-abcdefghijklmnop");
         }},
        {"unknown path 404",
         [&] {
             client.get(fake.address() + "/missing?client_secret=SECRET-32-chars-abcdefghijklmnop");
         }},
        {"recognition 502",
         [&] {
             client.post(fake.address() + "/ocr?access_token=24.token-xyz",
                         "image=abc&language_type=CHN_ENG", "application/x-www-form-urlencoded");
         }},
        {"redirect to an error",
         [&] { client.get(fake.address() + "/redirected?access_token=24.token-xyz"); }},
        {"no server",
         [&] {
             HttpClient(access).get(
                 "http://user:pw-secret@127.0.0.1:1/x?access_token=24.token-xyz");
         }},
    };
    for (const Case& c : cases) {
        const HttpError e = failure(c.request);
        for (const QString& shown : {e.text(), e.body()}) {
            EXPECT_FALSE(shown.contains(u"?"_s)) << c.what << ": " << shown.toStdString();
            for (const char* secret : {"SECRET-32", "AK-24", "24.token-xyz", "pw-secret"})
                EXPECT_FALSE(shown.contains(QLatin1StringView(secret)))
                    << c.what << ": " << shown.toStdString();
        }
        EXPECT_FALSE(e.text().isEmpty()) << c.what;
    }
}

TEST_F(HttpClientTest, SocketLevelFailuresSayWhatHappened) {
    fake.on("/drop", {.body = "partial", .dropMidReply = true});
    const HttpError dropped = failure([&] { client.get(fake.address() + "/drop"); });
    EXPECT_TRUE(dropped.isSocketLevel());
    EXPECT_FALSE(dropped.text().isEmpty());

    QTcpServer closed;  // a port nobody listens on any more
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const HttpError refused = failure([&] { client.get(u"http://127.0.0.1:%1/"_s.arg(port)); });
    EXPECT_EQ(refused.kind(), HttpErrorKind::Refused);
    EXPECT_TRUE(refused.isSocketLevel());
}

TEST_F(HttpClientTest, EventsKeepFlowingWhileARequestWaitsAndProgressIsReported) {
    fake.on("/slow", {.body = QByteArray(100000, 'x'), .delayMs = 300});
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QStringList progress;
    client.onReceiveData = [&](qint64 read, qint64 total) {
        progress << transferProgressText(read, total);
    };
    EXPECT_EQ(client.get(fake.address() + "/slow").size(), 100000);
    EXPECT_GE(ticks, 5);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.constLast(), u"正在传输数据：100.00%"_s);
    EXPECT_EQ(transferProgressText(1, 3), u"正在传输数据：33.33%"_s);
    EXPECT_EQ(transferProgressText(5, 0), QString());
}

TEST_F(HttpClientTest, NothingReceivedForTheTimeOutIsATimeOut) {
    // The window's client waits 10 s; the same rule on a short time-out.
    HttpClient impatient(access, 300);
    fake.on("/stall", {.body = "late", .delayMs = 1500});
    const HttpError e = failure([&] { impatient.get(fake.address() + "/stall"); });
    EXPECT_EQ(e.kind(), HttpErrorKind::TimedOut);
    EXPECT_TRUE(e.isSocketLevel());
    EXPECT_TRUE(e.text().contains(u"超时"_s));
}

}  // namespace
}  // namespace moye
