// Translation in the real window against the loopback fake translation service.
#include "fakes/FakeService.h"
#include "support/ShellFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QTcpServer>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

// Canned answers are registered under this path, so a request sent to another path would not
// receive them.
const QString kPath = u"/api/trans/vip/translate"_s;

class Translation : public ShellFixture {
protected:
    FakeService service;

    // These values must be set before startWindow(). A test that needs others overwrites them in
    // its body, still ahead of that call.
    void SetUp() override {
        settings.TranslateServiceHost = service.address();
        settings.TranslateAppId = u"20260101000000001"_s;
        settings.TranslateKey = u"k3yK3yk3yK3yk3yK3yk3"_s;
    }
    void startWindow() {
        start();
        // Qt hands a widget the keyboard focus only while its window is active, and source() and
        // language() both call setFocus().
        QApplication::setActiveWindow(window.get());
    }
    // A later call replaces the answer for the next click. The body goes out as UTF-8, and delayMs
    // holds it back so that a client can time out.
    void reply(const QString& body, int delayMs = 0) {
        service.on(kPath, {.body = body.toUtf8(), .delayMs = delayMs});
    }
    // The upper pane emptied and the text pasted into it.
    void source(const QString& text) {
        auto* memo = find<QPlainTextEdit>("Memo1");
        memo->setFocus();
        // Selecting everything and deleting it first makes a second call in the same test replace
        // the text instead of adding to it.
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Delete);
        clipboard.content = text;
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    }
    void language(const char* list, int item) {
        auto* box = find<QComboBox>(list);
        box->setFocus();
        // Home makes the result independent of the earlier choice, so item is a zero-based index:
        // 1 means Home and one Down, the second entry. Key presses also raise the combo box's
        // user-choice signal, which setCurrentIndex() would not.
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < item; ++i)
            QTest::keyClick(box, Qt::Key_Down);
    }
    // The fields of the one request, in order, after checking its signature.
    QList<QPair<QString, QString>> sentFields(const QString& method) {
        const auto requests = service.requests();
        // Exactly one request may have been recorded, so a test that translates twice calls
        // clearRequests() in between. EXPECT does not stop the function, hence the separate exit
        // before front().
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty())
            return {};
        const FakeService::Request& r = requests.front();
        EXPECT_EQ(r.method, method);
        // A GET carries the fields behind the question mark of the target, a POST carries the same
        // encoded form in its body.
        const QString encoded = method == u"GET"_s ? r.target.mid(r.target.indexOf(u'?') + 1)
                                                   : QString::fromLatin1(r.body);
        // The form's "+" is a space.
        const QList<QPair<QString, QString>> fields =
            QUrlQuery(QString(encoded).replace(u'+', u"%20"_s)).queryItems(QUrl::FullyDecoded);
        QStringList names;
        for (const auto& f : fields)
            names << f.first;
        EXPECT_EQ(names, (QStringList{"q", "from", "to", "appid", "salt", "sign"}));
        // The indexes below follow the order of names just checked. That check lets the function
        // run on, so the size is tested before any index is used.
        if (fields.size() == 6) {
            // The signature covers appid, q, salt and the key, joined without separators. The
            // decoded q is used, so signing the percent-encoded text would fail here.
            const QByteArray signed_ =
                (fields[3].second + fields[0].second + fields[4].second + settings.TranslateKey)
                    .toUtf8();
            // toHex() gives lower-case digits, so the sent signature must be lower case too.
            EXPECT_EQ(fields[5].second,
                      QCryptographicHash::hash(signed_, QCryptographicHash::Md5).toHex());
            const int salt = fields[4].second.toInt();
            EXPECT_TRUE(salt >= 0 && salt <= 999998);
        }
        return fields;
    }
    QString lastLine() { return lines("Memo2").constLast(); }
};

TEST_F(Translation, OneCharacterIsRefusedTwoAreSent) {
    reply(uR"({"from":"zh","to":"en","trans_result":[{"src":"你好","dst":"Hello"}]})"_s);
    startWindow();
    language("ComboBox4", 1);  // 英语
    source(u"你"_s);
    click("Button39");
    EXPECT_EQ(dialogs.texts().constLast(), u"请先在上文本框输入要翻译的内容。"_s);
    EXPECT_TRUE(service.requests().empty());
    source(u"你好"_s);
    click("Button39");
    const auto fields = sentFields(u"GET"_s);
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0].second, u"你好"_s);
    EXPECT_EQ(fields[1].second, u"auto"_s);
    EXPECT_EQ(fields[2].second, u"en"_s);
    // The statistics take the last line, so the translation is the one before it.
    EXPECT_EQ(lines("Memo2").mid(lines("Memo2").size() - 2, 1), QStringList{u"Hello"_s});
    EXPECT_TRUE(lastLine().startsWith(u"翻译完毕，用时"_s));
    // 你好 counts as 2 characters and Hello as 5. The language named is the "from" of the answer,
    // since the source was left on automatic.
    EXPECT_TRUE(lastLine().endsWith(u"秒。原文字数2 译文字数5 原语言是中文"_s))
        << lastLine().toStdString();
    EXPECT_TRUE(find<QWidget>("Button39")->isEnabled());
}

TEST_F(Translation, From256CharactersTheTextGoesInAFormBody) {
    reply(uR"({"from":"en","to":"zh","trans_result":[{"src":"a","dst":"甲"}]})"_s);
    startWindow();
    // The two sizes sit on either side of the switch: 252 letters plus the three-character tail
    // make 255 and go by GET, 253 plus 3 make 256 and go by POST. A space, an ampersand and a plus
    // would each be misread if they were not escaped.
    for (const int size : {255, 256}) {
        service.clearRequests();
        source(QString(size - 3, u'a') + u" &+"_s);
        click("Button39");
        const auto fields = sentFields(size < 256 ? u"GET"_s : u"POST"_s);
        ASSERT_EQ(fields.size(), 6) << size;
        EXPECT_EQ(fields[0].second, QString(size - 3, u'a') + u" &+"_s);
    }
    EXPECT_TRUE(lastLine().endsWith(u"原文字数256 译文字数1 原语言是英语"_s))
        << lastLine().toStdString();
}

TEST_F(Translation, EqualLanguagesAreRefusedOnTheButtonAndOnChoosing) {
    reply(uR"({"from":"en","to":"zh","trans_result":[{"src":"a","dst":"甲"}]})"_s);
    startWindow();
    source(u"hello"_s);
    // Only the source is changed here. The target still stands on its initial 中文, so the choice
    // itself brings up the message.
    language("ComboBox3", 1);  // 中文 to 中文
    EXPECT_EQ(dialogs.texts().constLast(), u"原文语言与翻译后的目标语言不能相同。"_s);
    dialogs.clear();
    click("Button39");
    EXPECT_EQ(dialogs.texts(), QStringList{u"原文语言与翻译后的目标语言不能相同。"_s});
    EXPECT_TRUE(service.requests().empty());
    language("ComboBox4", 1);  // 中文 to 英语: accepted, no message
    EXPECT_EQ(dialogs.texts().size(), 1);
    click("Button39");
    // value() returns an empty pair when the field is absent, so a failed request is reported
    // without an invalid index.
    EXPECT_EQ(sentFields(u"GET"_s).value(1).second, u"zh"_s);
    // A source that is not detected automatically names no language.
    EXPECT_TRUE(lastLine().endsWith(u"译文字数1 "_s)) << lastLine().toStdString();
}

TEST_F(Translation, ParagraphsGiveLinesAndTheStatisticsCountTheWholeSource) {
    // The answer holds JSON escapes: \" must arrive in the pane as a plain quote and \/ as a plain
    // slash.
    reply(
        uR"({"from":"en","to":"zh","trans_result":[{"src":"One.","dst":"一。"},)"
        uR"({"src":"Two.","dst":"二\"二\"。"},{"src":"Three.","dst":"三\/三"}]})"_s);
    startWindow();
    source(u"One.\nTwo.\nThree."_s);
    click("Button39");
    const QStringList memo2 = lines("Memo2");
    EXPECT_EQ(memo2.mid(memo2.size() - 4, 3),
              (QStringList{u"一。"_s, u"二\"二\"。"_s, u"三/三"_s}));
    // 14 characters and two line breaks of two characters each; the last line has 3.
    EXPECT_TRUE(lastLine().endsWith(u"原文字数18 译文字数3 原语言是英语"_s))
        << lastLine().toStdString();
    // The pasted single line feeds are sent as carriage return plus line feed, which is why each
    // break counts as two characters above.
    EXPECT_EQ(sentFields(u"GET"_s).value(0).second, u"One.\r\nTwo.\r\nThree."_s);

    // With CheckBox3 checked no statistics follow.
    service.clearRequests();
    click("CheckBox3");
    click("Button39");
    EXPECT_EQ(lastLine(), u"三/三"_s);
}

TEST_F(Translation, RefusalsOfTheService) {
    startWindow();
    source(u"hello"_s);
    // This code is a JSON string, while the one further down is a number; both forms must be
    // recognised. 54003 has a message of its own, whereas 54001 is reported with the whole raw
    // answer.
    reply(uR"({"error_code":"54003","error_msg":"Invalid Access Limit"})"_s);
    click("Button39");
    const QStringList after54003 = lines("Memo2");
    EXPECT_EQ(after54003.at(after54003.size() - 2), u"服务器并发过多，请稍等几秒钟后重试。"_s);
    EXPECT_TRUE(lastLine().endsWith(u"原文字数5 译文字数0 "_s)) << lastLine().toStdString();

    const QString invalidSign = uR"({"error_code":54001,"error_msg":"Invalid Sign"})"_s;
    reply(invalidSign);
    click("Button39");
    const QStringList after54001 = lines("Memo2");
    EXPECT_EQ(after54001.at(after54001.size() - 2), u"发生错误，请看错误信息："_s + invalidSign);
}

TEST_F(Translation, NetworkFailuresSayWhatHappened) {
    // Listening briefly yields a port that was free. Once the server is closed nothing answers
    // there, so the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    settings.TranslateServiceHost = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();
    startWindow();
    source(u"hello"_s);
    click("Button39");
    EXPECT_TRUE(lines("Memo2").join(u'\n').contains(
        u"网络错误，翻译失败，请重试。如有百度网盘客户端开着请先退出百度网盘，有冲突。错误信息："_s));
    EXPECT_TRUE(dialogs.texts().constLast().startsWith(u"网络错误，如有百度网盘客户端开着"_s));
    EXPECT_FALSE(lastLine().startsWith(u"翻译完毕"_s));
    EXPECT_TRUE(find<QWidget>("Button39")->isEnabled());
}

TEST_F(Translation, ATimeOutInColumnModeSaysSoOnce) {
    httpTimeoutMs = 300;  // the window's client at 10 s, shortened for the test
    reply(uR"({"from":"en","to":"zh","trans_result":[{"src":"a","dst":"甲"}]})"_s, 800);
    startWindow();
    // With the statistics off, the two error lines are the last ones in the pane.
    click("CheckBox3");
    click("CheckBox4");
    source(u"hello"_s);
    // Messages raised during the preparation are dropped, so the count below covers the click
    // alone.
    dialogs.clear();
    click("Button39");
    const QStringList memo2 = lines("Memo2");
    EXPECT_TRUE(
        memo2.at(memo2.size() - 2).startsWith(u"链接超时，翻译不成功，请重试。错误信息："_s))
        << memo2.join(u'\n').toStdString();
    EXPECT_EQ(lastLine(), u"如果错误总是出现可加QQ群 12345 获取新版本。"_s);
    EXPECT_EQ(dialogs.texts().size(), 1);      // the socket-level message
    EXPECT_EQ(service.requests().size(), 1u);  // nothing resent
}

TEST_F(Translation, WithoutCredentialsNothingIsSent) {
    // The key stays set: one missing credential is enough to stop the request, and the message
    // names the setting to fill in.
    settings.TranslateAppId.clear();
    startWindow();
    source(u"hello"_s);
    click("Button39");
    EXPECT_TRUE(dialogs.texts().constLast().contains(u"TranslateAppId"_s));
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace moye::test
