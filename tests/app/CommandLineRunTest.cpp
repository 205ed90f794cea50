/*
 * Runs recognizeWithSettings end to end against a fake HTTP service and checks its exit status,
 * its two output streams, the requests sent and the set.dat left behind. The fixture installs good
 * replies for the token and recognition paths; a test overrides one of them, writes a starting
 * set.dat where it needs one, and calls run(). State passes from one run to the next only through
 * set.dat and the clock, as between two starts of the program. Status 0 means recognised, 1 a
 * failure of the service or its token, 2 a refusal by the program itself.
 */
#include "app/CommandLineRun.h"
#include "app/SettingsStore.h"
#include "fakes/FakeService.h"
#include "net/HttpClient.h"
#include "net/LocalNetworkAccess.h"
#include "net/ModuleService.h"
#include "ocr/Recognition.h"
#include "platform/LocalTime.h"
#include "platform/SecretProtector.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QNetworkAccessManager>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The command line against a fake cloud with the shared pair: the caps, counters and
// token rules of the window, over a set.dat in a temp data folder.
class CommandLineRun : public ::testing::Test {
protected:
    // The order of the members matters, since they are built from top to bottom: the key file and
    // the store take their paths from dir, and the initialiser of settings asks cloud for its
    // address.
    test::TempDir dir;
    test::FakeService cloud;
    // The clock stands still unless a test moves it, so day numbers and expiry times can be
    // compared exactly.
    ManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0))};
    KeyFileMasterKey masterKey{dir.path("keys/master.key")};
    SecretProtector protector{masterKey};
    SettingsStore store{dir.path(), protector};
    QNetworkAccessManager network;
    HttpClient client{network};
    DeploySettings settings = [this] {
        DeploySettings s = DeploySettings::builtIn();
        s.OcrServiceHost = cloud.address();
        s.SharedApiKey = u"shared"_s;
        s.SharedSecretKey = u"secret"_s;
        return s;
    }();
    QString out, err;

    void SetUp() override {
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on("/rest/2.0/ocr/v1/general_basic",
                 {.body = u"{\"words_result\":[{\"words\":\"文字\"}]}"_s.toUtf8()});
    }
    // The picture is a real but blank image, because the fake service answers with fixed text
    // whatever it is sent.
    QString picture(const QString& name) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.save(dir.path(name));
        return dir.path(name);
    }
    // The date line carries the clock's own day. With another date the day counters would count as
    // used up on an earlier day and no cap would be reached.
    QByteArray counters(int count, int day, int batch) const {
        return "count=" + QByteArray::number(count) +
               "\r\ndate=" + QByteArray::number(dayNumber(clock.localNow().date())) +
               "\r\nday_count=" + QByteArray::number(day) +
               "\r\nday_count_piliang=" + QByteArray::number(batch) + "\r\n";
    }
    // Both strings are cleared first, so a test that runs several times sees the output of the
    // last run alone.
    int run(const QStringList& files, const QString& language = u"CHN_ENG"_s) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        CommandLineRequest request;
        request.files = files;
        request.language = language;
        return recognizeWithSettings(request, client, settings, store, clock, o, e);
    }
    // The prefix tells token requests ("/oauth/") from recognitions ("/rest/"); each match adds 1.
    int requests(const QString& prefix) const {
        int n = 0;
        for (const auto& r : cloud.requests())
            n += r.path.startsWith(prefix);
        return n;
    }
};

TEST_F(CommandLineRun, TheDailyCapRefusesWithStatusTwoAndLeavesSetDatAlone) {
    const QString a = picture("a.png");
    dir.write("set.dat", counters(900, 500, 0));
    // Repeating the run shows that a refusal does not move the counters: a refused run that
    // counted or reset anything would change the later ones or the file.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run({a}), 2);
        EXPECT_EQ(err.trimmed(),
                  u"今天识别已达500次，请明天再识别。或添加独立接口（免费5万次每天）"_s);
        EXPECT_TRUE(out.isEmpty());
    }
    // Not even a token is requested, so the cap is checked ahead of the network.
    EXPECT_TRUE(cloud.requests().empty());
    EXPECT_EQ(dir.read("set.dat"), counters(900, 500, 0));
}

TEST_F(CommandLineRun, AnsweredRequestsAreCountedAndTheTokenIsKept) {
    const QString a = picture("a.png");
    // One below the cap: this run takes day_count from 499 to 500 and count from 10 to 11.
    dir.write("set.dat", counters(10, 499, 0));
    EXPECT_EQ(run({a}), 0);
    EXPECT_EQ(out, u"文字\n"_s);
    const SettingsFile after = *store.read();
    EXPECT_EQ(after.integer("count"), 11);
    EXPECT_EQ(after.integer("day_count"), 500);
    EXPECT_EQ(after.value("token"), u"tok"_s);
    // The token reply names no lifetime, so the program sets its own: 2419200 seconds are 28 days
    // of 86400.
    EXPECT_EQ(after.integer("time"), localSeconds(clock.localNow()) + 2419200);

    EXPECT_EQ(run({a}), 2);  // the 500th was the last one today
    EXPECT_EQ(requests(u"/rest/"_s), 1);

    clock.setLocalNow(clock.localNow().addDays(1));  // a new day, the stored token still valid
    EXPECT_EQ(run({a}), 0);
    // One day of the 28 has passed, so the stored token serves again and the total stays at the
    // single token request from the first run.
    EXPECT_EQ(requests(u"/oauth/"_s), 1);
    // The counter restarts with the date: 500 belonged to yesterday, and this run is the first of
    // the new day.
    EXPECT_EQ(store.read()->integer("day_count"), 1);
}

TEST_F(CommandLineRun, ARunOverSeveralPicturesIsABatch) {
    // One batch recognition is left: the first picture takes the counter from 49 to 50 and the
    // second is refused. The text of the first has been printed by then, so out is filled although
    // the status is 2.
    dir.write("set.dat", counters(10, 10, 49));
    EXPECT_EQ(run({picture("a.png"), picture("b.png")}), 2);
    EXPECT_EQ(out, u"文字\n"_s);
    EXPECT_EQ(err.trimmed(),
              u"当天批量识别已达50次请明天再识别。或添加独立接口（免费5万次每天）"_s);
    EXPECT_EQ(store.read()->integer("day_count_piliang"), 50);
    EXPECT_EQ(run({picture("a.png")}), 0);  // one picture is not a batch
}

TEST_F(CommandLineRun, AnOwnApiKeyHasNoCaps) {
    // With the shared pair a day_count of 500 would refuse this run. An own key passes the cap but
    // is still counted, hence 501.
    dir.write("set.dat", counters(900, 500, 0) + "APIKey=own-api\r\n");
    EXPECT_EQ(run({picture("a.png")}), 0);
    EXPECT_EQ(store.read()->integer("day_count"), 501);
}

TEST_F(CommandLineRun, TokenRefusalsAndUnknownLanguagesAreClearErrors) {
    const QString a = picture("a.png");
    struct Case {
        test::FakeService::Reply token;
        QString error;
    };
    const QList<Case> cases = {
        {{.status = 401, .body = R"({"error":"invalid_client"})"}, u"取得的token为空"_s},
        {{.body = R"({"expires_in":2592000})"}, u"取得的token为空"_s},
        {{.body = R"({"access_token":"")"}, u"取得的token为空"_s},  // cut to an empty token
        {{.status = 503}, u"获取token出错，错误信息:"_s},
        // The embedded service that cannot run names its module.
        {{.body =
              u"{\"error_code\":216630,\"error_msg\":\"识别模块已损坏，未加载：/p/libmoye_engine.so\"}"_s
                  .toUtf8()},
         u"识别模块已损坏，未加载：/p/libmoye_engine.so\n"_s},
    };
    for (const Case& c : cases) {
        cloud.on("/oauth/2.0/token", c.token);
        // The new reply takes effect in the next run because no earlier case has left a token in
        // set.dat.
        EXPECT_EQ(run({a}), 1);
        EXPECT_TRUE(err.startsWith(c.error)) << err.toStdString();
    }
    // Without a token no picture is sent, and a failed run does not create a settings file.
    EXPECT_EQ(requests(u"/rest/"_s), 0);
    EXPECT_FALSE(dir.exists("set.dat"));

    // The token path still gives the last bad reply. That the error names the language shows that
    // the code is checked before a token is requested.
    EXPECT_EQ(run({a}, u"XYZ"_s), 2);
    EXPECT_TRUE(err.startsWith(u"未知的识别语言代码：XYZ"_s)) << err.toStdString();
    EXPECT_EQ(requests(u"/rest/"_s), 0);
}

// A captive portal or a proxy's login page answers the token request with 200 and repeats
// the address it was asked for: nothing of the key pair reaches stderr.
TEST_F(CommandLineRun, AnHtmlPageForATokenShowsNoKey) {
    // Long distinct values replace the fixture's pair, since its "secret" also occurs in the
    // parameter name client_secret and would match there.
    settings.SharedApiKey = u"AK-shared-0123456789abcdef"_s;
    settings.SharedSecretKey = u"SK-shared-9876543210fedcba"_s;
    const QString asked =
        cloud.address() + u"/oauth/2.0/token?grant_type=client_credentials&client_id="_s +
        settings.SharedApiKey + u"&amp;client_secret="_s + settings.SharedSecretKey;
    // The page must be handled alike whether it comes as a success or as an error status.
    for (const int status : {200, 403}) {
        SCOPED_TRACE(status);
        cloud.on("/oauth/2.0/token",
                 {.status = status,
                  .body = (u"<html><body><p>请先登录再访问 "_s + asked + u"</p><p>key "_s +
                           settings.SharedSecretKey + u"</p></body></html>"_s)
                              .toUtf8(),
                  .contentType = "text/html; charset=utf-8"});
        EXPECT_EQ(run({picture("a.png")}), 1);
        EXPECT_TRUE(err.startsWith(u"取得的token为空"_s)) << err.toStdString();
        // The readable part of the page still reaches the user, who learns from it that a login is
        // needed.
        EXPECT_TRUE(err.contains(u"请先登录再访问"_s)) << err.toStdString();
        EXPECT_FALSE(err.contains(settings.SharedSecretKey)) << err.toStdString();
        EXPECT_FALSE(err.contains(settings.SharedApiKey)) << err.toStdString();
    }
}

TEST_F(CommandLineRun, AnErrorStatusWithTheServicesRefusalIsShownAndARefusedTokenDropped) {
    const QString a = picture("a.png");
    cloud.on("/rest/2.0/ocr/v1/general_basic",
             {.status = 500, .body = R"({"error_code":282000,"error_msg":"internal error"})"});
    EXPECT_EQ(run({a}), 1);
    // The service's own JSON goes to the output stream even with status 500.
    EXPECT_TRUE(out.contains(u"\"error_msg\":\"internal error\""_s)) << out.toStdString();
    // read() has a file to return because the run stored its token before the recognition was
    // refused.
    EXPECT_FALSE(store.read()->value("count").has_value());  // a refusal recognised nothing

    cloud.on(
        "/rest/2.0/ocr/v1/general_basic",
        {.body = R"({"error_code":110,"error_msg":"Access token invalid or no longer valid"})"});
    // This run uses the token stored by the first one. Error 110 drops it, so the third run has to
    // fetch the second token.
    EXPECT_EQ(run({a}), 1);
    EXPECT_FALSE(store.read()->value("token").has_value());
    EXPECT_EQ(run({a}), 1);
    EXPECT_EQ(requests(u"/oauth/"_s), 2);  // a new token for the run after the refusal
}

TEST_F(CommandLineRun, APageInPlaceOfTheReplyFailsWithoutTheSecretOrACount) {
    // A proxy's login page answering with status 200, the request's address in it.
    cloud.on("/rest/2.0/ocr/v1/general_basic",
             {.body = "<html><body><a href=\"/login?url=/ocr?access_token=tok\">登录</a>"
                      "</body></html>",
              .contentType = "text/html"});
    EXPECT_EQ(run({picture("a.png")}), 1);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    // The whole error text is compared, so neither the page nor the token in its link can slip in.
    EXPECT_EQ(err.trimmed(), notServiceReplyText());
    EXPECT_FALSE(store.read()->value("count").has_value());
}

TEST_F(CommandLineRun, AMissingEngineModuleIsOneLineNamingIt) {
    // No file exists at this path. run() is not used here because it is tied to the client of the
    // fake service.
    ModuleService module(dir.path("program/libmoye_engine.so"), "moye_create_local_service");
    LocalNetworkAccess local(module);
    HttpClient localClient(local);
    settings.OcrServiceHost = u"local:"_s;
    QTextStream o(&out), e(&err);
    CommandLineRequest request;
    request.files = {picture("a.png")};
    EXPECT_EQ(recognizeWithSettings(request, localClient, settings, store, clock, o, e), 1);
    EXPECT_EQ(err.trimmed(), u"找不到识别模块文件："_s + dir.path("program/libmoye_engine.so"));
    EXPECT_TRUE(out.isEmpty());
}

}  // namespace
}  // namespace moye
