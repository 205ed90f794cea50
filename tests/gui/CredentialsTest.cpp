/*
 * Checks how the window gets an access token and how the user's own key pair is entered, stored
 * and used. Two local servers stand for the two hosts, so the one that recorded a request shows
 * which pair was in use. The other evidence is set.dat, read back as text to see which entries
 * were written, removed or sealed. Settings and set.dat are prepared before start(); a test that
 * changes them later restarts the window.
 */
#include "app/StartupSettings.h"
#include "fakes/FakeService.h"
#include "ocr/TForm2.h"
#include "platform/LocalTime.h"
#include "support/ShellFixture.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

// Starts with the shared pair configured and an empty set.dat, so there is no pair of the user's
// own until a test stores one.
class Credentials : public ShellFixture {
protected:
    FakeService shared;  // plays the service used with the shared pair
    FakeService cloud;   // plays the cloud, used with the user's own pair

    void SetUp() override {
        settings.SharedApiKey = "SHAREDAPI";
        settings.SharedSecretKey = "SHAREDSECRET";
        settings.OcrServiceHost = shared.address();
        settings.CloudServiceHost = cloud.address();
        dir.write("program/set.dat", "");  // the program folder is the data folder
        start();
    }
    void clickTokenButton() { click("Button3"); }
    QString setDat() const { return QString::fromUtf8(dir.read("program/set.dat")); }
};

TEST_F(Credentials, ATokenIsFetchedWithTheSharedPairAndStoredSealedFor28Days) {
    shared.on("/oauth/2.0/token",
              {.body = R"({"refresh_token":"r","access_token":"24.abc","expires_in":2592000})"});
    clickTokenButton();
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), u"24.abc"_s);
    ASSERT_EQ(shared.requests().size(), 1u);
    EXPECT_EQ(shared.requests()[0].query,
              u"client_id=SHAREDAPI&client_secret=SHAREDSECRET&grant_type=client_credentials"_s);
    // The expected time is counted from the test clock with TokenLifetime, not with the reply's
    // expires_in of 2592000 seconds, which would be 30 days.
    const qint64 expiry = localSeconds(clock.localNow()) + TokenLifetime;
    EXPECT_TRUE(setDat().contains(u"time="_s + QString::number(expiry)));
    // The file must not show the token in plain text.
    EXPECT_FALSE(setDat().contains(u"24.abc"_s));
    EXPECT_TRUE(find<QPushButton>("Button3")->isEnabled());

    // A token in the field: only the message, no request.
    clickTokenButton();
    EXPECT_EQ(shared.requests().size(), 1u);
    EXPECT_TRUE(dialogs.texts().constLast().startsWith(u"当前已经有token了"_s));
}

TEST_F(Credentials, ARefusalStoresNothing) {
    shared.on("/oauth/2.0/token",
              {.status = 401, .body = R"({"error":"invalid_client","error_description":"bad"})"});
    clickTokenButton();
    EXPECT_EQ(dialogs.texts(), QStringList{u"取得的token为空"_s});
    EXPECT_TRUE(find<QLineEdit>("Edit1")->text().isEmpty());
    EXPECT_TRUE(setDat().isEmpty());
}

TEST_F(Credentials, ATokenWithoutItsEndInTheWindowIsEmptyButTheTimeIsWritten) {
    dir.write("program/set.dat", "token=old\r\n");
    // The value is 300 characters long, so its closing quote lies too far away to be found and the
    // token counts as empty. The old token entry is removed all the same, and the time entry is
    // written.
    shared.on("/oauth/2.0/token", {.body = "{\"access_token\":\"" + QByteArray(300, 'x') + "\"}"});
    clickTokenButton();
    EXPECT_TRUE(find<QLineEdit>("Edit1")->text().isEmpty());
    EXPECT_FALSE(setDat().contains(u"token="_s));
    EXPECT_TRUE(setDat().contains(u"time="_s));
}

TEST_F(Credentials, AFailedRequestSaysWhyAndLeavesTheButtonAndCursorAsTheyWere) {
    // Listening for a moment yields a free port number. Once the socket is closed nothing answers
    // there, so the connection is refused at once instead of timing out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    settings.OcrServiceHost = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();
    stop();
    start();
    clickTokenButton();
    ASSERT_EQ(dialogs.texts().size(), 1);
    const QString message = dialogs.texts()[0];
    EXPECT_TRUE(message.startsWith(u"获取token出错，错误信息:"_s));
    EXPECT_TRUE(message.contains(u"refused"_s, Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_TRUE(message.endsWith(u" 如果错误总是出现可加QQ墨叶群 12345 获取新版本。"_s));
    EXPECT_TRUE(find<QPushButton>("Button3")->isEnabled());
    // A null override cursor means that a wait cursor set for the request was taken off again on
    // the error path too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Credentials, TheDialogChecksSavesAndTheNextTokenUsesTheNewPairAtTheCloud) {
    dir.write("program/set.dat", "APIKey=old-api\r\ntoken=t\r\ntime=99999999999\r\n");
    stop();
    start();
    click("Button16");
    auto* dialog = window->findChild<TForm2*>();
    ASSERT_TRUE(dialog->isVisible());
    auto* apiKey = dialog->findChild<QLineEdit*>("Edit1");
    auto* secretKey = dialog->findChild<QLineEdit*>("Edit2");
    EXPECT_EQ(apiKey->text(), u"old-api"_s);  // filled from set.dat on showing

    // Sends the focus-out event directly, so the check made on leaving a field runs whether or not
    // the test window really has the focus.
    const auto leave = [](QLineEdit* edit) {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit, &out);
    };
    const auto typeInto = [](QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    };
    auto* save = dialog->findChild<QPushButton*>("Button2");
    // The length check complains at 19 characters and accepts 20, and an empty secret key raises
    // nothing, so the three visits leave exactly one message.
    typeInto(apiKey, QString(19, u'a'));
    leave(apiKey);
    typeInto(apiKey, QString(20, u'a'));
    leave(apiKey);
    typeInto(secretKey, {});
    leave(secretKey);
    EXPECT_EQ(dialogs.texts(), QStringList{u"APIKey一般大于20位，请检查是否准确。"_s});

    typeInto(apiKey, u"   "_s);
    QTest::mouseClick(save, Qt::LeftButton);  // blank: nothing at all
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialogs.texts().size(), 1);

    // The spaces at both ends are deliberate: the key must be stored and later sent with them.
    typeInto(apiKey, u" my-api-key-0123456789 "_s);
    typeInto(secretKey, u"my-secret"_s);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts().constLast(), u"保存成功"_s);
    EXPECT_FALSE(dialog->isVisible());
    // A new pair drops the token from the field and from set.dat. Otherwise the next click would
    // only report that a token exists and not fetch one with the new pair.
    EXPECT_TRUE(find<QLineEdit>("Edit1")->text().isEmpty());
    EXPECT_TRUE(setDat().contains(u"APIKey= my-api-key-0123456789 \r\n"_s));  // untrimmed
    EXPECT_FALSE(setDat().contains(u"token="_s));
    EXPECT_FALSE(setDat().contains(u"my-secret"_s));  // sealed

    cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"cloud-token"})"});
    clickTokenButton();  // the own pair at the cloud
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), u"cloud-token"_s);
    ASSERT_EQ(cloud.requests().size(), 1u);
    EXPECT_TRUE(cloud.requests()[0].query.contains(u"client_id= my-api-key-0123456789 "_s));
    // The shared service must get no request once the user has a pair of their own.
    EXPECT_TRUE(shared.requests().empty());
}

TEST_F(Credentials, TheGuideOpensWithTheDesktopOrSaysItIsMissing) {
    click("Button16");
    auto* guide = window->findChild<TForm2*>()->findChild<QPushButton*>("Button3");
    QTest::mouseClick(guide, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(dialogs.texts().constLast().startsWith(u"无法打开使用说明文档："_s));
    // The document is created while the dialog stays open, so the second click succeeds only if
    // the file is looked for anew on each click.
    dir.mkdir(u"使用说明"_s);
    dir.write(u"使用说明/3百度独立接口免费申请教程.doc"_s, "doc");
    QTest::mouseClick(guide, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(u"使用说明/3百度独立接口免费申请教程.doc"_s));
}

}  // namespace
}  // namespace moye::test
