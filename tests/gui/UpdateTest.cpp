/*
 * Runs the window's update check and self-update against a fake server whose canned reply decides
 * what the status label shows, what a click on it opens and whether a download begins. The check
 * runs as the window starts, so settings, queued yes/no answers and download replies must be in
 * place before startWithReply(), which returns once the check has ended. The second fixture builds
 * on the first with a fresh signing key pair, an installed program file and signed downloads. Its
 * tests then judge the program folder, the messages and the label.
 */
#include "fakes/FakeService.h"
#include "support/ShellFixture.h"
#include "update/SelfUpdate.h"
#include "update/UpdateCheck.h"

#include <sodium.h>
#include <QFile>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

class Update : public ShellFixture {
protected:
    FakeService service;
    // Members are initialised in the order of declaration, so this must stay below service, whose
    // address it uses.
    QString server = service.address() + u"/moye/"_s;

    // Starts the window with the update service answering `reply` and waits for the check.
    void startWithReply(const QByteArray& reply) {
        service.on(u"/moye/ver.php"_s, {.body = reply, .contentType = "text/html;charset=utf-8"});
        settings.UpdateServer = server;
        start();
        auto* check = window->findChild<UpdateCheck*>(u"UpdateCheck"_s);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(check, nullptr);
        // qWaitFor() keeps the event loop running, which the network exchange needs, and gives up
        // after 15 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return check->hasEnded(); }, 15000));
        // Lets events still queued when the check ended take effect before the test looks at the
        // window.
        QCoreApplication::processEvents();
    }
    QLabel* label() const { return find<QLabel>("Label11"); }
    void clickLabel() { QTest::mouseClick(label(), Qt::LeftButton, {}, label()->rect().center()); }
};

TEST_F(Update, OfferShowsItsTextAndTheDownloadAddressStaysAfterNo) {
    // A leftover under this name is removed during the start, as the exists() check below shows.
    dir.write(u"program/moye_ocr2"_s, "the previous version");
    // The question comes up while startWithReply() is still waiting, so its answer is queued
    // beforehand.
    dialogs.queueYesNo(false);
    startWithReply("<pop>墨叶OCR 3.1 已发布");
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].target, u"/moye/ver.php?p=5&v=41"_s);
    EXPECT_FALSE(dir.exists(u"program/moye_ocr2"_s));
    // The text behind <pop> is used twice: alone on the label, and with a question added in the
    // dialog.
    EXPECT_EQ(label()->text(), u"墨叶OCR 3.1 已发布"_s);
    EXPECT_EQ(label()->toolTip(), u"有新版本可以下载，点此立即下载。"_s);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, u"yesno"_s);
    EXPECT_EQ(dialogs.shown()[0].title, u"是否下载更新"_s);
    EXPECT_EQ(dialogs.shown()[0].text, u"墨叶OCR 3.1 已发布，是否下载新程序？"_s);
    EXPECT_TRUE(opened.isEmpty());
    // Declining opens nothing by itself, but the label keeps the download address for a later
    // click.
    clickLabel();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(server + u"dl2.php?p=5&v=305694"_s)});
}

TEST_F(Update, NewsPairsWinOverTheOffer) {
    dialogs.queueYesNo(false);
    // The msg, tip and url pairs replace the label text, the tooltip and the click address that
    // the <pop> offer would have set.
    startWithReply(
        "<pop>新版本<msg>识别更准了</msg><url>https://example.org/news</url><tip>看看新功能</tip>");
    EXPECT_EQ(label()->text(), u"识别更准了"_s);
    EXPECT_EQ(label()->toolTip(), u"看看新功能"_s);
    clickLabel();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://example.org/news"_s)});
}

TEST_F(Update, NewsAddressThatIsNoWebPageIsNotOpened) {
    // The text of the news is still shown; only the file address is kept from being opened.
    startWithReply("<msg>公告</msg><url>file:///usr/bin/xterm</url><tip>提示</tip>");
    EXPECT_EQ(label()->text(), u"公告"_s);
    clickLabel();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Update, FailedCheckLeavesTheStatusLine) {
    settings.UpdateServer = service.address() + u"/gone/"_s;  // answers 404
    start();
    // Taken before the wait, so that the text after the failed check can be compared with it.
    const QString before = label()->text();
    auto* check = window->findChild<UpdateCheck*>(u"UpdateCheck"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->hasEnded(); }, 15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(label()->text(), before);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

class SelfUpdate : public Update {
protected:
    // libsodium writes into these buffers through raw pointers, so they are created at their full
    // size.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    // The new version: a program that leaves a mark when it starts.
    QByteArray newProgram = "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n";

    void SetUp() override {
        // sodium_init() returns 0 the first time, 1 when it has already run and -1 on failure, and
        // it must come before the other libsodium calls.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
        // The window gets the public half as hex, so within a test only signatures made with
        // secretKey match.
        settings.UpdatePublicKey = QString::fromLatin1(publicKey.toHex());
        dir.write(u"program/moye_ocr"_s, "old version");
        QFile::setPermissions(dir.path(u"program/moye_ocr"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The signature file as the update server serves it, for a program of `version`.
    QByteArray sign(const QByteArray& data, const QByteArray& key,
                    const QByteArray& version = "99.1.0") const {
        const QByteArray firstLine = "moye_ocr " + version;
        // The signed message is built from the version line and the program together, so changing
        // either one invalidates the signature.
        const QByteArray message = signedUpdateMessage(firstLine, data);
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The length output is not wanted, as a detached signature has the fixed size
        // crypto_sign_BYTES.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(key.constData()));
        // The file has two lines, for example "moye_ocr 99.1.0" and then the signature in hex.
        return firstLine + "\n" + signature.toHex() + "\n";
    }
    // The signature is passed in separately so that a test can pair the good program with a wrong
    // one. Calling this again replaces both replies.
    void serveNewProgram(const QByteArray& signature) {
        service.on(u"/moye/dl2.php"_s,
                   {.body = newProgram, .contentType = "application/octet-stream"});
        service.on(u"/moye/sig.php"_s,
                   {.body = signature, .contentType = "application/octet-stream"});
    }
};

TEST_F(SelfUpdate, SignedProgramTakesThePlaceBesideAHeldOldOneAndStarts) {
    // The folder inside keeps the name moye_ocr2 occupied, so the replaced program has to move on
    // to moye_ocr3.
    dir.mkdir(u"program/moye_ocr2/in use"_s);  // an older version that cannot be deleted
    serveNewProgram(sign(newProgram, secretKey));
    dialogs.queueYesNo(true);
    startWithReply("<pop>新版本");
    EXPECT_EQ(dir.read(u"program/moye_ocr"_s), newProgram);
    EXPECT_EQ(dir.read(u"program/moye_ocr3"_s), "old version");
    EXPECT_FALSE(dir.exists(u"program/moye_ocr2X"_s));
    // The new program runs as a process of its own, so its mark may appear some time after the
    // update.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dir.exists(u"program/started"_s); }, 10000));
    EXPECT_TRUE(find<QLabel>("Label3")->text().startsWith(u"正在传输数据："_s));
    EXPECT_FALSE(window->isVisible());
    // The check, the program and the signature make three requests.
    ASSERT_EQ(service.requests().size(), 3u);
    EXPECT_EQ(service.requests()[1].target, u"/moye/dl2.php?p=8&v=524615"_s);
}

TEST_F(SelfUpdate, BadSignatureIsRefusedAndTheFileDeleted) {
    QByteArray otherPublic(crypto_sign_PUBLICKEYBYTES, '\0'),
        otherSecret(crypto_sign_SECRETKEYBYTES, '\0');
    // A second key pair gives a signature that is well formed but does not belong to the public
    // key in the settings.
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(otherPublic.data()),
                        reinterpret_cast<unsigned char*>(otherSecret.data()));
    serveNewProgram(sign(newProgram, otherSecret));
    dialogs.queueYesNo(true);
    startWithReply("<pop>新版本");
    EXPECT_EQ(dialogs.texts().last(),
              u"下载的程序文件没有通过发布者签名验证，已被删除，程序没有更新。"_s);
    EXPECT_EQ(dir.read(u"program/moye_ocr"_s), "old version");
    EXPECT_FALSE(dir.exists(u"program/moye_ocr2X"_s));
    EXPECT_FALSE(dir.exists(u"program/moye_ocr2"_s));
    EXPECT_TRUE(window->isVisible());
}

// A release signed by the same key but not newer (a replayed old file, a downgrade) is
// refused; so is a signature whose version line was changed.
TEST_F(SelfUpdate, AnOlderOrRelabelledReleaseIsNotInstalled) {
    const QByteArray older = sign(newProgram, secretKey, "2.9.1");
    QByteArray relabelled = older;
    // Only the version line changes here; the signature still belongs to the message with 2.9.1.
    relabelled.replace("2.9.1", "99.0.0");
    // The four cases are an older version, the running version itself, a changed version line, and
    // the raw signature bytes without any version line. The first two carry a valid signature and
    // are refused for their version, so their message names both versions.
    const struct {
        const char* name;
        QByteArray signature;
        QString told;
    } cases[] = {
        {"older", older,
         u"下载的程序文件是 2.9.1 版，不比当前的 "_s + programVersion() +
             u" 版新，已被删除，程序没有更新。"_s},
        {"the same", sign(newProgram, secretKey, programVersion().toLatin1()),
         u"下载的程序文件是 "_s + programVersion() + u" 版，不比当前的 "_s + programVersion() +
             u" 版新，已被删除，程序没有更新。"_s},
        {"relabelled", relabelled,
         u"下载的程序文件没有通过发布者签名验证，已被删除，程序没有更新。"_s},
        {"the bare signature of old", QByteArray::fromHex(older.split('\n')[1]),
         u"下载的程序文件没有通过发布者签名验证，已被删除，程序没有更新。"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveNewProgram(c.signature);
        dialogs.queueYesNo(true);
        startWithReply("<pop>新版本");
        ASSERT_FALSE(dialogs.texts().isEmpty());
        EXPECT_EQ(dialogs.texts().last(), c.told);
        EXPECT_EQ(dir.read(u"program/moye_ocr"_s), "old version");
        EXPECT_FALSE(dir.exists(u"program/moye_ocr2X"_s));
        // The label must be back to the offer after the refusal.
        EXPECT_EQ(label()->text(), u"新版本"_s);
        // The window is destroyed so that the next case starts its own and runs a new check.
        window.reset();
    }
}

// A download that fails or comes back empty says so, and the label stops saying that a
// download is under way.
TEST_F(SelfUpdate, AFailedOrEmptyDownloadIsToldAndTheLabelCleared) {
    const struct {
        const char* name;
        FakeService::Reply program;
        QString told;
    } cases[] = {
        {"empty",
         {.body = {}, .contentType = "application/octet-stream"},
         u"下载的更新文件是空的，程序没有更新。"_s},
        {"missing", {.status = 404, .body = "no"}, u"下载更新文件失败："_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.on(u"/moye/dl2.php"_s, c.program);
        dialogs.queueYesNo(true);
        startWithReply("<pop>新版本");
        ASSERT_FALSE(dialogs.texts().isEmpty());
        // Only the beginning is compared, because the failure message may go on with details of
        // the error.
        EXPECT_TRUE(dialogs.texts().last().startsWith(c.told))
            << dialogs.texts().last().toStdString();
        EXPECT_EQ(label()->text(), u"新版本"_s);
        EXPECT_EQ(dir.read(u"program/moye_ocr"_s), "old version");
        window.reset();
    }
}

TEST_F(SelfUpdate, ForcedUpdateInAFolderItCannotWriteTellsAndEnds) {
    serveNewProgram(sign(newProgram, secretKey));
    programFolder = dir.path(u"system/bin"_s);  // not there: nothing can be written
    // No yes/no answer is queued: the <low> reply leads to two messages and no question, and then
    // the window goes away.
    startWithReply("<low>此版本已停用");
    EXPECT_EQ(
        dialogs.texts(),
        (QStringList{
            u"此版本已停用"_s,
            u"程序安装在系统文件夹中，本程序不能自行更新。请通过系统的软件包管理器（软件更新）更新本程序。"_s}));
    EXPECT_EQ(service.requests().size(), 1u);  // no download
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Update, StatusLabelHighlightsUnderThePointer) {
    start();
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // Sending the events directly makes the result independent of where the real pointer is.
    QCoreApplication::sendEvent(label(), &enter);
    EXPECT_EQ(label()->foregroundRole(), QPalette::Highlight);
    QCoreApplication::sendEvent(label(), &leave);
    EXPECT_EQ(label()->foregroundRole(), QPalette::WindowText);
}

}  // namespace
}  // namespace moye::test
