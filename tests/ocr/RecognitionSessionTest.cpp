// The recognition flow the window and the command line share.
#include "fakes/FakeService.h"
#include "net/HttpClient.h"
#include "net/LocalNetworkAccess.h"
#include "net/ModuleService.h"
#include "ocr/RecognitionSession.h"
#include "ocr/ResultAssembly.h"
#include "platform/LocalTime.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>
#include <QNetworkAccessManager>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QImage white(QSize size = {40, 30}) {
    QImage picture(size, QImage::Format_RGB32);
    // QImage leaves its pixels uninitialised on construction, so the fill is what makes the
    // picture the same on each run.
    picture.fill(Qt::white);
    return picture;
}

// Runs a RecognitionSession against a local fake service. Members are built in the order they are
// declared, and that order matters: settings reads cloud.address(), client needs network, and
// session needs client, settings and clock. Moving session or settings up would use members that
// do not exist yet.
class Session : public ::testing::Test {
protected:
    test::FakeService cloud;
    QNetworkAccessManager network;
    HttpClient client{network};
    ManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0))};
    // Both the recognition host and the token host point at the same fake, so one request list
    // records token fetches and recognitions in the order they were sent.
    DeploySettings settings = [this] {
        DeploySettings s = DeploySettings::builtIn();
        s.OcrServiceHost = cloud.address();
        s.CloudServiceHost = cloud.address();
        return s;
    }();
    RecognitionSession session{client, settings, clock};
    QStringList tokensSeen;
    const QString ocrPath = u"/rest/2.0/ocr/v1/general_basic"_s;

    void SetUp() override {
        // These are the default answers: a token and a one-word recognition. A test that needs
        // another reply calls on() again for the same path, which takes the place of the one set
        // here.
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on(ocrPath, {.body = R"({"words_result":[{"words":"字"}]})"});
        session.onTokenChanged = [this](const QString& token) { tokensSeen << token; };
    }
    SessionAnswer recognize(bool batch = false) {
        return session.recognize({.picture = white(), .batch = batch});
    }
};

TEST_F(Session, FetchesAMissingTokenAndSendsWithIt) {
    // The outer optional tells whether the token service was asked at all, and the inner one
    // whether it gave a token. Both must be checked before the values are used.
    const std::optional<TokenResult> got = session.ensureToken();
    ASSERT_TRUE(got && got->token);
    EXPECT_EQ(session.token(), u"tok"_s);
    EXPECT_EQ(tokensSeen, QStringList{u"tok"_s});
    EXPECT_EQ(session.ensureToken(), std::nullopt);  // held: nothing asked

    const SessionAnswer answer = recognize(true);
    ASSERT_TRUE(answer.reply);
    EXPECT_TRUE(answer.counted);
    // The fetched token travels in the query string of the recognition request; back() is that
    // request because it was sent last.
    EXPECT_EQ(cloud.requests().back().query, u"access_token=tok"_s);
    EXPECT_EQ(session.counters().count, 1);
    EXPECT_EQ(session.counters().day_count_piliang, 1);
}

TEST_F(Session, ARefusedTokenIsDropped) {
    for (const QByteArray code : {"110", "111"}) {
        session.setToken(u"old"_s);
        // Drops the empty token noted in the previous round, so that the comparison below sees
        // just the one notification from this recognition.
        tokensSeen.clear();
        // The code is spliced between two raw strings, giving for example
        // {"error_code":110,"error_msg":"x"}, with the code as a JSON number.
        cloud.on(ocrPath, {.body = R"({"error_code":)" + code + R"(,"error_msg":"x"})"});
        const SessionAnswer answer = recognize();
        EXPECT_TRUE(answer.tokenDropped) << code.constData();
        EXPECT_TRUE(session.token().isEmpty()) << code.constData();
        EXPECT_EQ(tokensSeen, QStringList{QString()}) << code.constData();
    }
    // A refusal for another reason, here code 18, must leave the token alone; otherwise a busy
    // service would force a new token fetch.
    cloud.on(ocrPath, {.body = R"({"error_code":18,"error_msg":"qps"})"});
    session.setToken(u"kept"_s);
    EXPECT_FALSE(recognize().tokenDropped);
    EXPECT_EQ(session.token(), u"kept"_s);
}

TEST_F(Session, OnlyARecognitionCounts) {
    session.setToken(u"tok"_s);
    struct Case {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        bool reply;  // an answer of the service, shown as such
    };
    // The first two bodies are refusals in the service's own JSON form, so they come back as a
    // reply. The other two are not such answers and must surface as an error, even though they
    // arrive without an error status being set here.
    const QList<Case> cases = {
        {"a refusal", R"({"error_code":18,"error_msg":"Open api qps request limit reached"})",
         "application/json", true},
        {"the service could not run",
         R"({"error_code":216630,"error_msg":"找不到识别模块文件：x"})", "application/json", true},
        {"a login page in its place",
         "<html><body><a href=\"/login?access_token=tok&amp;next=ocr\">登录</a></body></html>",
         "text/html", false},
        {"an empty reply", "", "application/json", false},
    };
    for (const Case& c : cases) {
        cloud.on(ocrPath, {.body = c.body, .contentType = c.contentType});
        const SessionAnswer answer = recognize();
        EXPECT_EQ(answer.reply.has_value(), c.reply) << c.name;
        EXPECT_FALSE(answer.counted) << c.name;
        if (!c.reply) {
            // The ASSERT guards the dereference on the next line. The expected text is fixed and
            // takes no part of the body, so the login page, whose link carries the token, is not
            // echoed to the user.
            ASSERT_TRUE(answer.error) << c.name;
            EXPECT_EQ(answer.error->text(), notServiceReplyText()) << c.name;
        }
    }
    EXPECT_EQ(session.counters().count, 0);
    EXPECT_EQ(session.token(), u"tok"_s);  // none of these says the token is bad
}

TEST_F(Session, TheCapsAndNoticesFollowTheService) {
    // The counters are stamped with the clock's own day. With an older stamp the 500 would roll
    // over and the daily cap would not be reached.
    session.start({}, true, {}, {500, 500, 0, dayNumber(clock.localNow().date())});
    EXPECT_EQ(session.checkCaps(false, false), CapRefusal::Daily);
    // Asking for the notices changes the session: this first call uses up the connection notice.
    // The token notice depends on whether a token is held, which is why setting one below leaves
    // the list empty.
    EXPECT_EQ(session.noticesBeforeRequest(),
              (QStringList{u"首次识别正在建立SSL链接大约需要几秒钟，请稍后。"_s,
                           u"首次使用或token过期，正在获取新授权码大约需要10秒钟，请稍后。"_s}));
    session.setToken(u"tok"_s);
    EXPECT_TRUE(session.noticesBeforeRequest().isEmpty());  // the first notice comes once

    // Saving an own key pair lifts the caps, even for a batch with rare characters, and drops the
    // token held so far. The single empty entry in tokensSeen also shows that start() and
    // setToken() do not report through onTokenChanged; only the drop does.
    session.ownPairSaved({u"own-api-key-0123456789"_s, u"own-secret-0123456789"_s});
    EXPECT_EQ(session.checkCaps(true, true), CapRefusal::None);
    EXPECT_TRUE(session.token().isEmpty());
    EXPECT_EQ(tokensSeen, QStringList{QString()});

    // The embedded service: no connection, no token service, no caps.
    settings.OcrServiceHost = u"local:"_s;
    RecognitionSession embedded(client, settings, clock);
    // These counters stand at both the daily and the batch cap for today, so the shared service
    // would refuse. The embedded one must ignore them.
    embedded.start({}, true, {}, {500, 500, 50, dayNumber(clock.localNow().date())});
    EXPECT_TRUE(embedded.embedded());
    EXPECT_EQ(embedded.checkCaps(true, true), CapRefusal::None);
    EXPECT_FALSE(embedded.batchCapReached());
    EXPECT_TRUE(embedded.noticesBeforeRequest().isEmpty());
}

TEST_F(Session, AMissingEngineModuleIsOneLineNamingTheFile) {
    ModuleService module(u"/nonexistent/libmoye_engine.so"_s, "moye_create_local_service");
    // The module is reached through a network access object, so HttpClient and the session run the
    // same code for the embedded service as for a remote one.
    LocalNetworkAccess local(module);
    HttpClient localClient(local);
    settings.OcrServiceHost = u"local:"_s;
    RecognitionSession embedded(localClient, settings, clock);
    const QString line = u"找不到识别模块文件：/nonexistent/libmoye_engine.so"_s;

    // The result is present but holds no token: a fetch was tried and failed, and its message is
    // the module's own line.
    const std::optional<TokenResult> got = embedded.ensureToken();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->token, std::nullopt);
    EXPECT_EQ(got->message, line);  // not "取得的token为空"

    const SessionAnswer answer = embedded.recognize({.picture = white()});
    ASSERT_TRUE(answer.reply);
    EXPECT_FALSE(answer.counted);
    // Both ways of showing a reply must reduce this one to the bare line. An ordinary refusal in a
    // column gets a numbered note around the raw reply instead, as SessionColumns checks.
    EXPECT_EQ(resultLines(answer.reply->text, false, true), QStringList{line});
    EXPECT_EQ(emptyColumnLines(answer.reply->text, 3, 1), QStringList{line});
}

TEST(SessionColumns, TheColumnsOfAPassAndTheirNumbers) {
    struct Case {
        const char* name;
        QList<qint32> markers;
        int span;
        int columns;
    };
    // A column lies between two neighbouring markers and counts when its right marker is not
    // beyond the span. With markers 60, 138, 216 and span 160, only 138 fits, giving one column; a
    // marker exactly at the span still counts.
    const QList<Case> cases = {
        {"every marker inside", {0, 100, 200, 300}, 310, 3},
        {"a marker on the edge", {0, 100, 200, 300}, 300, 3},
        {"markers past the rectangle", {60, 138, 216, 294, 372}, 160, 1},
        {"none fits", {60, 238}, 160, 0},
        {"one marker", {60}, 160, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passColumns(c.markers, c.span), c.columns) << c.name;

    // Labels and notes count from the right, the rightmost column being 1.
    EXPECT_EQ(columnLabelNumber(5, 5), 1);
    // The label is columns + 1 - column: column 1 of 5 gets 5 + 1 - 1 = 5, and column 2 gets 4, as
    // in the line expected below.
    EXPECT_EQ(columnLabelNumber(5, 1), 5);
    const RecognitionReply words{uR"({"words_result":[{"words":"天地"},{"words":"玄黄"}]})"_s, 2};
    EXPECT_EQ(columnWordsLine(words, 5, 2), u"列4 天地X玄黄"_s);
    const QString empty = uR"({"words_result":[]})"_s;
    // A negative wordsAt means the reply holds no words, so there is no line to show and the
    // caller falls back to emptyColumnLines.
    EXPECT_EQ(columnWordsLine({empty, -1}, 5, 2), std::nullopt);
    EXPECT_EQ(emptyColumnLines(empty, 11, 1),
              QStringList{u"第11列没有返回数据(已重复提交一次)："_s + empty});
    // Code 18 puts a hint about too many concurrent requests ahead of the note. Column 3 of 3 is
    // the rightmost, hence number 1.
    EXPECT_EQ(
        emptyColumnLines(uR"({"error_code":18,"error_msg":"qps"})"_s, 3, 3),
        (QStringList{
            u"可能是识别时并发数量过多，请稍后重试。"_s,
            u"第1列没有返回数据(已重复提交一次)：{\"error_code\":18,\"error_msg\":\"qps\"}"_s}));

    // Fifteen is the smallest interval accepted here; an empty field is refused as well, not read
    // as some default.
    for (const auto& [interval, refused] :
         QList<std::pair<QString, bool>>{{u""_s, true}, {u"14"_s, true}, {u"15"_s, false}})
        EXPECT_EQ(!columnIntervalRefusal(interval).isEmpty(), refused) << interval.toStdString();
}

}  // namespace
}  // namespace moye
