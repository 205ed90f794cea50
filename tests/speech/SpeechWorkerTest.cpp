#include "fakes/FakeService.h"
#include "fakes/Mp3.h"
#include "speech/SpeechWorker.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

using test::FakeService;
using test::TempDir;

constexpr char TokenReply[] =
    R"({"access_token":"24.fresh","session_key":"s","expires_in":2592000})";

// The worker against the fake token and speech services, on SDL's dummy output; its
// statuses are collected on this thread as the window would receive them.
class SpeechWorkerTest : public ::testing::Test {
protected:
    FakeService service;
    TempDir dir;
    QByteArray mp3 = test::encodeToneMp3(16000, 1, 300);
    QList<SpeechStatus> statuses;
    std::unique_ptr<SpeechWorker> worker;

    void SetUp() override {
        service.on(u"/oauth/2.0/token"_s, {.body = TokenReply});
        service.on(u"/text2audio"_s, {.body = mp3, .contentType = "audio/mp3"});
        worker = std::make_unique<SpeechWorker>(SpeechSettings{service.address(), service.address(),
                                                               u"SPEECHAPI"_s, u"SPEECHSECRET"_s,
                                                               u"CUID"_s, 300});
        QObject::connect(worker.get(), &SpeechWorker::status, worker.get(),
                         [this](const SpeechStatus& s) { statuses << s; });
    }
    QList<int> codes() const {
        QList<int> list;
        for (const SpeechStatus& s : statuses)
            list << s.code;
        return list;
    }
    int speechRequests() const {
        int n = 0;
        for (const auto& r : service.requests())
            n += r.path == u"/text2audio"_s;
        return n;
    }
    // Runs the event loop until the condition holds (or 10 s pass).
    template <class Condition>
    static bool waitFor(Condition condition) {
        QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return condition();
    }
    // Waits until the worker has served `requests` speech requests and played them out.
    void waitForPasses(int requests, int statusCount) {
        ASSERT_TRUE(waitFor([&] { return speechRequests() >= requests; }));
        ASSERT_TRUE(waitFor([&] { return statuses.size() >= statusCount; }));
        QThread::msleep(600);  // a status that should not come has its chance to
        QCoreApplication::processEvents();
    }
};

TEST_F(SpeechWorkerTest, AFirstRequestFetchesTheTokenThenStreamsTheTextWithIt) {
    worker->request({u"中文"_s, 3, {}, {}});
    waitForPasses(1, 2);
    ASSERT_EQ(codes(), (QList<int>{1022, 1023}));
    EXPECT_EQ(statuses[1].value, 2592000);
    EXPECT_EQ(statuses[1].text, u"24.fresh"_s);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query,
              u"client_id=SPEECHAPI&client_secret=SPEECHSECRET&grant_type=client_credentials"_s);
    EXPECT_EQ(requests[1].query, u"ctp=1&cuid=CUID&lan=zh&per=3&tex=中文&tok=24.fresh"_s);

    // The token is kept for the next request.
    worker->request({u"好"_s, 4, {}, {}});
    waitForPasses(2, 2);
    EXPECT_EQ(codes(), (QList<int>{1022, 1023}));
    EXPECT_EQ(service.requests().back().query,
              u"ctp=1&cuid=CUID&lan=zh&per=4&tex=好&tok=24.fresh"_s);
}

TEST_F(SpeechWorkerTest, ATokenTheServiceRefusesIsDroppedAndTheNextRequestFetchesANewOne) {
    service.on(u"/text2audio"_s,
               {.body = R"({"err_no":502,"err_msg":"access token invalid or no longer valid"})"});
    worker->request({u"甲"_s, 4, {}, u"24.old"_s});
    waitForPasses(1, 1);
    ASSERT_EQ(codes(), QList<int>{SpeechStatus::Refused});
    EXPECT_EQ(statuses[0].value, 502);
    EXPECT_EQ(statuses[0].text, u"access token invalid or no longer valid"_s);
    EXPECT_TRUE(service.requests()[0].query.endsWith(u"tok=24.old"_s));

    // The window may still hand over the refused token; a new one is fetched.
    service.on(u"/text2audio"_s, {.body = mp3, .contentType = "audio/mp3"});
    worker->request({u"乙"_s, 4, {}, u"24.old"_s});
    waitForPasses(2, 3);
    EXPECT_EQ(codes(), (QList<int>{SpeechStatus::Refused, 1022, 1023}));
    EXPECT_TRUE(service.requests().back().query.endsWith(u"tok=24.fresh"_s));
}

TEST_F(SpeechWorkerTest, AFailedDownloadIsToldAndTheNextRequestIsServed) {
    // The folder of the save target is missing, then the service fails, then all is well.
    worker->request({u"甲"_s, 4, dir.path(u"missing/a.mp3"_s), u"24.tok"_s});
    waitForPasses(1, 1);
    service.on(u"/text2audio"_s, {.status = 500, .body = "busy"});
    worker->request({u"乙"_s, 4, dir.path(u"b.mp3"_s), u"24.tok"_s});
    waitForPasses(2, 2);
    service.on(u"/text2audio"_s, {.body = mp3, .contentType = "audio/mp3"});
    worker->request({u"丙"_s, 4, dir.path(u"c.mp3"_s), u"24.tok"_s});
    waitForPasses(3, 3);

    ASSERT_EQ(codes(), (QList<int>{SpeechStatus::DownloadFailed, SpeechStatus::DownloadFailed,
                                   SpeechStatus::FileSaved}));
    EXPECT_TRUE(statuses[0].text.contains(dir.path(u"missing/a.mp3"_s)));
    EXPECT_TRUE(statuses[1].text.contains(dir.path(u"b.mp3"_s)));
    EXPECT_FALSE(statuses[1].text.contains(u"24.tok"_s));  // no credential in a message
    EXPECT_FALSE(dir.exists(u"b.mp3"_s));
    EXPECT_TRUE(dir.read(u"c.mp3"_s) == mp3);
}

// A captive portal answers the speech request with 200 and its login page: no file is
// made of it, and the failure is told.
TEST_F(SpeechWorkerTest, APageInsteadOfAudioIsNotSaved) {
    service.on(u"/text2audio"_s,
               {.body = "<html><head><title>Login</title></head><body>portal</body></html>",
                .contentType = "text/html"});
    worker->request({u"甲"_s, 4, dir.path(u"a.mp3"_s), u"24.tok"_s});
    waitForPasses(1, 1);
    ASSERT_EQ(codes(), QList<int>{SpeechStatus::DownloadFailed});
    EXPECT_TRUE(statuses[0].text.contains(u"不是MP3音频"_s)) << statuses[0].text.toStdString();
    EXPECT_FALSE(dir.exists(u"a.mp3"_s));
}

// A refusal answers a request to save, as a reply or as an error status's body: it is
// told as a refusal, no file is made, and the refused token is dropped.
TEST_F(SpeechWorkerTest, ARefusalOfAFileToSaveIsToldAndNoFileIsMade) {
    const QByteArray refusal = R"({"err_no":502,"err_msg":"access token invalid"})";
    for (const auto& [status, token] : {std::pair{200, u"24.a"_s}, std::pair{500, u"24.b"_s}}) {
        SCOPED_TRACE(status);
        statuses.clear();
        service.clearRequests();
        service.on(u"/text2audio"_s, {.status = status, .body = refusal});
        worker->request({u"甲"_s, 4, dir.path(u"a.mp3"_s), token});
        waitForPasses(1, 1);
        ASSERT_EQ(codes(), QList<int>{SpeechStatus::Refused});
        EXPECT_TRUE(service.requests().back().query.endsWith(u"tok="_s + token));
        EXPECT_EQ(statuses[0].value, 502);
        EXPECT_EQ(statuses[0].text, u"access token invalid"_s);
        EXPECT_FALSE(dir.exists(u"a.mp3"_s));
    }
    // The refused token was dropped: the next request fetches a new one.
    statuses.clear();
    service.clearRequests();
    service.on(u"/text2audio"_s, {.body = mp3, .contentType = "audio/mp3"});
    worker->request({u"乙"_s, 4, dir.path(u"b.mp3"_s), u"24.b"_s});
    waitForPasses(1, 3);
    EXPECT_EQ(codes(), (QList<int>{1022, 1023, SpeechStatus::FileSaved}));
    EXPECT_TRUE(service.requests().back().query.endsWith(u"tok=24.fresh"_s));
    EXPECT_TRUE(dir.read(u"b.mp3"_s) == mp3);
}

TEST_F(SpeechWorkerTest, ARequestMadeWhilePlayingIsServedWhenThePassEnds) {
    service.on(u"/text2audio"_s,
               {.body = test::encodeToneMp3(16000, 1, 1500), .contentType = "audio/mp3"});
    worker->request({u"甲"_s, 4, {}, u"24.tok"_s});
    ASSERT_TRUE(waitFor([&] { return speechRequests() == 1; }));
    worker->request({u"乙"_s, 4, dir.path(u"saved.mp3"_s), u"24.tok"_s});
    worker->request({u"丙"_s, 1, {}, u"24.tok"_s});  // replaces text and voice, keeps the file
    EXPECT_TRUE(worker->saveTargetWaiting());
    waitForPasses(2, 1);
    EXPECT_EQ(speechRequests(), 2);
    EXPECT_EQ(codes(), QList<int>{SpeechStatus::FileSaved});
    EXPECT_TRUE(service.requests().back().query.contains(u"per=1&tex=丙"_s));
    EXPECT_TRUE(dir.exists(u"saved.mp3"_s));
}

TEST_F(SpeechWorkerTest, ATokenServiceThatFailsIsToldAndNoSpeechIsAskedFor) {
    service.on(u"/oauth/2.0/token"_s, {.status = 401, .body = R"({"error":"invalid_client"})"});
    worker->request({u"甲"_s, 4, {}, {}});
    ASSERT_TRUE(waitFor([&] { return statuses.size() >= 2; }));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(codes(), (QList<int>{1022, 1024}));
    EXPECT_EQ(speechRequests(), 0);
}

TEST_F(SpeechWorkerTest, EndingWhilePlayingStopsAtOnce) {
    service.on(u"/text2audio"_s,
               {.body = test::encodeToneMp3(16000, 1, 20000), .contentType = "audio/mp3"});
    worker->request({u"甲"_s, 4, {}, u"24.tok"_s});
    ASSERT_TRUE(waitFor([&] { return speechRequests() == 1; }));
    QThread::msleep(200);
    QDeadlineTimer deadline(3000);
    worker.reset();
    EXPECT_FALSE(deadline.hasExpired());
}

}  // namespace
}  // namespace moye
