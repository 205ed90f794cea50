#include "fakes/FakeService.h"
#include "support/ShellFixture.h"
#include "update/UpdateCheck.h"

#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

class Update : public ShellFixture {
protected:
    FakeService service;
    QString server = service.address() + u"/moye/"_s;

    // Starts the window with the update service answering `reply` and waits for the check.
    void startWithReply(const QByteArray& reply) {
        service.on(u"/moye/ver.php"_s, {.body = reply, .contentType = "text/html;charset=utf-8"});
        settings.UpdateServer = server;
        start();
        auto* check = window->findChild<UpdateCheck*>(u"UpdateCheck"_s);
        ASSERT_NE(check, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return check->hasEnded(); }, 15000));
        QCoreApplication::processEvents();
    }
    QLabel* label() const { return find<QLabel>("Label11"); }
    void clickLabel() { QTest::mouseClick(label(), Qt::LeftButton, {}, label()->rect().center()); }
};

TEST_F(Update, OfferShowsItsTextAndTheDownloadAddressStaysAfterNo) {
    const QUrl downloadPage(server + u"dl2.php?p=5&v=305694"_s);
    for (bool yes : {false, true}) {
        dir.write(u"program/moye_ocr2"_s, "the previous version");
        dialogs.queueYesNo(yes);
        startWithReply("<pop>墨叶OCR 3.1 已发布");
        ASSERT_EQ(service.requests().size(), 1u);
        EXPECT_EQ(service.requests()[0].target, u"/moye/ver.php?p=5&v=41"_s);
        EXPECT_FALSE(dir.exists(u"program/moye_ocr2"_s));
        EXPECT_EQ(label()->text(), u"墨叶OCR 3.1 已发布"_s);
        EXPECT_EQ(label()->toolTip(), u"有新版本可以下载，点此立即下载。"_s);
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown()[0].kind, u"yesno"_s);
        EXPECT_EQ(dialogs.shown()[0].title, u"是否下载更新"_s);
        EXPECT_EQ(dialogs.shown()[0].text, u"墨叶OCR 3.1 已发布，是否下载新程序？"_s);
        EXPECT_EQ(opened, yes ? QList<QUrl>{downloadPage} : QList<QUrl>{});
        opened.clear();
        clickLabel();
        EXPECT_EQ(opened, QList<QUrl>{downloadPage});
        stop();
        opened.clear();
        dialogs.clear();
        service.clearRequests();
    }
}

TEST_F(Update, NewsPairsWinOverTheOffer) {
    dialogs.queueYesNo(false);
    startWithReply(
        "<pop>新版本<msg>识别更准了</msg><url>https://example.org/news</url><tip>看看新功能</tip>");
    EXPECT_EQ(label()->text(), u"识别更准了"_s);
    EXPECT_EQ(label()->toolTip(), u"看看新功能"_s);
    clickLabel();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://example.org/news"_s)});
}

TEST_F(Update, NewsAddressThatIsNoWebPageIsNotOpened) {
    startWithReply("<msg>公告</msg><url>file:///usr/bin/xterm</url><tip>提示</tip>");
    EXPECT_EQ(label()->text(), u"公告"_s);
    clickLabel();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Update, ForcedUpdateTellsOpensTheDownloadAndEnds) {
    startWithReply("<low>此版本已停用，请下载新版本<msg>公告</msg>");
    EXPECT_EQ(dialogs.texts(), QStringList{u"此版本已停用，请下载新版本<msg>公告</msg>"_s});
    EXPECT_EQ(opened, QList<QUrl>{QUrl(server + u"dl2.php?p=5&v=305694"_s)});
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Update, FailedCheckLeavesTheStatusLine) {
    settings.UpdateServer = service.address() + u"/gone/"_s;  // answers 404
    start();
    const QString before = label()->text();
    auto* check = window->findChild<UpdateCheck*>(u"UpdateCheck"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->hasEnded(); }, 15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(label()->text(), before);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Update, StatusLabelHighlightsUnderThePointer) {
    start();
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(label(), &enter);
    EXPECT_EQ(label()->foregroundRole(), QPalette::Highlight);
    QCoreApplication::sendEvent(label(), &leave);
    EXPECT_EQ(label()->foregroundRole(), QPalette::WindowText);
}

}  // namespace
}  // namespace moye::test
