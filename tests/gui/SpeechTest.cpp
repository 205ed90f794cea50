/*
 * Checks reading aloud and saving as MP3, from the selected text to the requests sent, the files
 * written and the messages shown. Unless a valid token is stored, a click first asks
 * /oauth/2.0/token for one and then sends the text to /text2audio. Work goes on after the click
 * returns, so the tests poll with waitFor while the event loop runs. Progress shows up as lines in
 * Memo2 and failures as dialogs. Stored tokens are read at start, so tests of them restart the
 * window.
 */
#include "fakes/FakeService.h"
#include "fakes/Mp3.h"
#include "platform/LocalTime.h"
#include "support/ShellFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

// The lifetime is in seconds: 2592000 is 30 days. It is added to the clock's time and stored as
// expires.
constexpr char TokenReply[] = R"({"access_token":"24.speech","expires_in":2592000})";
// These three are compared with whole lines of Memo2, so they must match the program's wording
// exactly.
const QString Downloading = u"选中朗读字数多于95个时会下载临时文件，正在下载"_s;
const QString Saved = u"MP3已经保存完成。"_s;
const QString FirstUse = u"初次朗读正在获取Tokey，请等待大概10秒。"_s;

// Reading aloud and saving as MP3 against the fake token and speech services, the audio
// going to SDL's dummy output.
class Speech : public ShellFixture {
protected:
    FakeService service;
    QByteArray mp3 = encodeToneMp3(16000, 1, 200);

    void SetUp() override {
        // One fake serves both hosts and tells the requests apart by path. The hosts and the
        // time-out of 300 ms have to be set before start() hands the settings to the window.
        settings.SpeechTokenHost = service.address();
        settings.SpeechServiceHost = service.address();
        settings.SpeechApiKey = "SPEECHAPI";
        settings.SpeechSecretKey = "SPEECHSECRET";
        settings.SpeechTimeoutMs = "300";
        service.on("/oauth/2.0/token", {.body = TokenReply});
        service.on("/text2audio", {.body = mp3, .contentType = "audio/mp3"});
        start();
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a test that names another driver would
        // otherwise spoil the ones after it.
        qputenv("SDL_AUDIODRIVER", "dummy");
        ShellFixture::TearDown();
    }
    // The text pasted into the upper pane and selected whole.
    void select(const QString& text) {
        // A widget gets the keyboard focus only in the active window, so this comes before
        // setFocus().
        QApplication::setActiveWindow(window.get());
        auto* memo = find<QPlainTextEdit>("Memo1");
        memo->setFocus();
        memo->clear();
        clipboard.content = text;
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    }
    // Token requests are left out. The list grows through the whole test, also across a restart of
    // the window, so expected counts are running totals.
    QList<FakeService::Request> speechRequests() const {
        QList<FakeService::Request> list;
        for (const auto& r : service.requests())
            if (r.path == u"/text2audio"_s)
                list << r;
        return list;
    }
    template <class Condition>
    static bool waitFor(Condition condition, int ms = 10000) {
        QDeadlineTimer deadline(ms);
        while (!condition() && !deadline.hasExpired()) {
            // Results reach the window through the event loop, so sleeping alone would never let
            // the condition come true.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        // Asked once more, so that a condition met in the last round still counts.
        return condition();
    }
    // Lets the worker finish what it does (a status may still be on its way).
    static void settle(int ms = 700) {
        // The condition is never true, so the full time passes with events handled. Use it before
        // checking that something did not happen; the default of 700 ms outlasts the 300 ms
        // time-out.
        waitFor([] { return false; }, ms);
    }
};

TEST_F(Speech, SelectionLimits) {
    click("Button18");
    click("Button19");
    EXPECT_EQ(dialogs.texts(), (QStringList{u"请用鼠标拖动选中要朗读的文本内容。"_s,
                                            u"请用鼠标拖动选中要保存为mp3音频文件的文本内容。"_s}));
    dialogs.clear();
    // One character over the limit: both actions refuse it before any speech request goes out.
    select(QString(1001, u'字'));
    click("Button18");
    click("Button19");
    EXPECT_EQ(dialogs.texts(),
              (QStringList{u"朗读字符数最多只能1000个"_s, u"朗读字符数最多只能1000个"_s}));
    EXPECT_TRUE(speechRequests().isEmpty());

    dialogs.clear();
    // Latin letters keep the address short. A Han character takes nine characters when
    // percent-encoded, so 1000 of them would need 9000, more than 8 KB.
    select(QString(1000, u'a'));  // the fake takes addresses of up to 8 KB
    click("Button18");
    ASSERT_TRUE(waitFor([&] { return speechRequests().size() == 1; }))
        << dialogs.texts().join('\n').toStdString() << lines("Memo2").join('\n').toStdString()
        << service.requests().size();
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(Speech, UpTo95CharactersAreStreamedAndMoreAreDownloadedToTmpMp3First) {
    // The token has 80000 seconds left, and the restart makes the window read it.
    writeSettings("mp3token=24.kept\r\nexpires=" +
                  QByteArray::number(localSeconds(clock.localNow()) + 80000) + "\r\n");
    stop();
    start();
    select(QString(95, u'甲'));
    click("Button18");
    ASSERT_TRUE(waitFor([&] { return speechRequests().size() == 1; }));
    settle();
    EXPECT_FALSE(lines("Memo2").contains(Downloading));
    EXPECT_FALSE(lines("Memo2").contains(FirstUse));  // the stored token is used
    EXPECT_FALSE(QFile::exists(dataFolder + u"tmp.mp3"_s));
    EXPECT_TRUE(
        speechRequests()[0].query.endsWith(u"tex="_s + QString(95, u'甲') + u"&tok=24.kept"_s));

    // One character more than the streaming limit, so the audio goes to tmp.mp3 before it is
    // played.
    select(QString(96, u'乙'));
    choose("N10");  // the menu item does the same
    ASSERT_TRUE(waitFor([&] { return lines("Memo2").contains(Saved); }));
    const QStringList memo2 = lines("Memo2");
    EXPECT_EQ(memo2.indexOf(Downloading) + 1, memo2.indexOf(Saved));
    QFile tmp(dataFolder + u"tmp.mp3"_s);
    ASSERT_TRUE(tmp.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so a mismatch does not print the audio bytes.
    EXPECT_TRUE(tmp.readAll() == mp3);
    settle();
    EXPECT_TRUE(dialogs.texts().isEmpty());
    // One request per reading: the 96 characters are played from the downloaded file, not asked
    // for again.
    EXPECT_EQ(speechRequests().size(), 2);
}

TEST_F(Speech, FirstUseFetchesTheTokenUnderTheBusyCursorAndKeepsItProtected) {
    // The delay keeps the token request open long enough for the busy cursor to be seen.
    service.on("/oauth/2.0/token", {.body = TokenReply, .delayMs = 400});
    select(u"你好"_s);
    click("Button18");
    EXPECT_EQ(lines("Memo2").constLast(), FirstUse);
    ASSERT_TRUE(waitFor([] {
        return QApplication::overrideCursor() &&
               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }));
    ASSERT_TRUE(waitFor([&] { return speechRequests().size() == 1; }));
    ASSERT_TRUE(waitFor([] { return !QApplication::overrideCursor(); }));
    EXPECT_TRUE(speechRequests()[0].query.endsWith(u"tok=24.speech"_s));

    const QString file = QString::fromUtf8(setDat());
    EXPECT_TRUE(
        file.contains(u"expires="_s + QString::number(localSeconds(clock.localNow()) + 2592000)));
    EXPECT_TRUE(file.contains(u"mp3token="_s));
    EXPECT_FALSE(file.contains(u"24.speech"_s));  // sealed, not in the clear
    stop();
    start();  // the next start reads it back and needs no token request
    select(u"再见"_s);
    click("Button18");
    ASSERT_TRUE(waitFor([&] { return speechRequests().size() == 2; }));
    EXPECT_TRUE(speechRequests()[1].query.endsWith(u"tok=24.speech"_s));
    EXPECT_FALSE(lines("Memo2").contains(FirstUse));
    settle();
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(Speech, SavingAsMp3WritesTheChosenFileAndPlaysIt) {
    const QString path = dir.path(u"声音.mp3"_s);
    select(QString(300, u'丙'));
    dialogs.queueText(path);
    click("Button19");
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, u"save"_s);
    EXPECT_EQ(dialogs.shown()[0].title, u"123.mp3"_s);
    ASSERT_TRUE(waitFor([&] { return lines("Memo2").contains(Saved); }));
    // 300 characters are well over 95, but saving writes straight to the chosen file, with neither
    // the download notice nor tmp.mp3.
    EXPECT_FALSE(lines("Memo2").contains(Downloading));
    EXPECT_TRUE(dir.read(u"声音.mp3"_s) == mp3);
    EXPECT_FALSE(QFile::exists(dataFolder + u"tmp.mp3"_s));

    // Cancelled: nothing is asked for.
    dialogs.queueText(std::nullopt);
    choose("MP31");
    settle();
    EXPECT_EQ(speechRequests().size(), 1);
    EXPECT_EQ(dialogs.shown().size(), 2);
}

TEST_F(Speech, TheVoiceComesFromGroupBox3AndABdVspTextBringsItsOwnQuery) {
    const struct {
        const char* radio;
        QString per;
    } cases[] = {{"RadioButton1", "per=3"},
                 {"RadioButton2", "per=4"},
                 {"RadioButton3", "per=1"},
                 {"RadioButton4", "per=0"}};
    for (const auto& c : cases) {
        click(c.radio);
        select(u"声"_s);
        // Requests add up over the loop, so each round waits for one more than it found.
        const qsizetype before = speechRequests().size();
        click("Button18");
        ASSERT_TRUE(waitFor([&] { return speechRequests().size() == before + 1; }));
        EXPECT_TRUE(speechRequests().back().query.contains(c.per)) << c.radio;
        settle(400);
    }
    // The part between the first & and the semicolon goes into the query, and only what follows
    // the semicolon is read. So per=106 takes the place of the per=0 that RadioButton4, still
    // chosen, would send.
    select(u"bd_vsp=&per=106&spd=2;只读这些"_s);
    click("Button18");
    ASSERT_TRUE(waitFor([&] { return speechRequests().size() == 5; }));
    EXPECT_EQ(speechRequests().back().query,
              u"ctp=1&cuid=4D4F59454F4352535045454348303031&lan=zh&per=106&spd=2&tex=只读这些&"
              "tok=24.speech"_s);
}

TEST_F(Speech, ATimeOutOrARefusalIsToldWithItsReason) {
    // 3000 ms is ten times the time-out set in SetUp, so the request is given up long before the
    // reply.
    service.on("/text2audio", {.body = mp3, .delayMs = 3000});
    select(u"慢"_s);
    click("Button18");
    ASSERT_TRUE(waitFor([&] { return !dialogs.texts().isEmpty(); }));
    EXPECT_EQ(
        dialogs.texts(),
        QStringList{
            u"网络连接超时，下载百度语音文件失败，如果经常出现这个错误请检查网络状况或重启游戏试试，错误代码：40"_s});

    // An expired token: the service's own words, and a new token with the next request.
    dialogs.clear();
    service.on("/text2audio",
               {.body = R"({"err_no":502,"err_msg":"access token invalid or no longer valid"})"});
    select(u"过期"_s);
    click("Button18");
    ASSERT_TRUE(waitFor([&] { return !dialogs.texts().isEmpty(); }));
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].contains(u"access token invalid or no longer valid"_s));
    EXPECT_TRUE(dialogs.texts()[0].contains(u"502"_s));
    // The refusal also removes the stored token; otherwise the next click would send the same one
    // again.
    EXPECT_FALSE(QString::fromUtf8(setDat()).contains(u"mp3token"_s));

    dialogs.clear();
    service.on("/text2audio", {.body = mp3, .contentType = "audio/mp3"});
    service.on("/oauth/2.0/token", {.body = R"({"access_token":"24.new","expires_in":2592000})"});
    // The text selected for the refused request is still selected, so a click is enough.
    click("Button18");
    ASSERT_TRUE(waitFor([&] {
        return !speechRequests().isEmpty() &&
               speechRequests().back().query.endsWith(u"tok=24.new"_s);
    }));
    settle();
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(Speech, WithoutAnAudioDeviceTheUserIsToldOnceAndSavingStillWorks) {
    // The window is already up at this point, and the setting still takes effect because the audio
    // device is opened later, for the reading.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    select(u"无声"_s);
    click("Button18");
    ASSERT_TRUE(waitFor([&] { return !dialogs.texts().isEmpty(); }));
    EXPECT_TRUE(dialogs.texts()[0].startsWith(u"没有可用的音频输出设备"_s));
    // The second reading fails in the same way but must not repeat the notice.
    click("Button18");
    dialogs.queueText(dir.path(u"x.mp3"_s));
    click("Button19");
    ASSERT_TRUE(waitFor([&] { return lines("Memo2").contains(Saved); }));
    settle();
    EXPECT_EQ(dialogs.texts().size(), 2);  // the one notice and the save dialog
    EXPECT_TRUE(dir.read(u"x.mp3"_s) == mp3);
}

TEST_F(Speech, ClosingTheWindowDuringATokenRequestEndsItAndGivesTheCursorBack) {
    service.on("/oauth/2.0/token", {.body = TokenReply, .delayMs = 5000});
    select(u"甲"_s);
    click("Button18");
    ASSERT_TRUE(waitFor([] { return QApplication::overrideCursor() != nullptr; }));
    // The reply is held back for 5000 ms, so stop() can return within 2000 ms only by ending the
    // request instead of waiting for it.
    QDeadlineTimer deadline(2000);
    stop();
    EXPECT_FALSE(deadline.hasExpired());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Speech, ATokenServiceFailureIsToldAndTheCursorComesBack) {
    service.on("/oauth/2.0/token", {.status = 500, .body = "down"});
    select(u"甲"_s);
    click("Button18");
    ASSERT_TRUE(waitFor([&] { return !dialogs.texts().isEmpty(); }));
    // Leaves time for a second message or a late speech request, either of which would fail the
    // checks below.
    settle();
    EXPECT_EQ(dialogs.texts(), QStringList{u"获取百度语音授权失败，请安装最新版程序试试"_s});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(speechRequests().isEmpty());
}

}  // namespace
}  // namespace moye::test
