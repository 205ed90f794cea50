#include "gui/ShellFixture.h"
#include "intake/Entries.h"
#include "intake/TestFiles.h"
#include "platform/ScreenCapture.h"
#include "view/ImageView.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

class Clipboard : public ShellFixture {
protected:
    void SetUp() override { start(); }
    QImage picture(QSize size = {120, 80}) {
        return solidPicture(size, QImage::Format_RGB32, Qt::darkGreen);
    }
    QStringList busyLines() const { return lines("Memo2").filter(u"剪贴板繁忙"_s); }
};

TEST_F(Clipboard, ALockedClipboardIsReadTenTimesThenLeftAlone) {
    clipboard.picture = picture();
    clipboard.busyReads = 10;
    window->Button1Click();
    QStringList expected;
    for (int n = 4; n <= 10; ++n)
        expected << u"剪贴板繁忙，正在第%1次重新读取。"_s.arg(n);
    EXPECT_EQ(busyLines(), expected);
    EXPECT_TRUE(window->state().WorkingImage.isNull());
}

TEST_F(Clipboard, AClipboardFreeAtTheFifthReadingGivesThePicture) {
    clipboard.picture = picture();
    clipboard.busyReads = 4;
    window->state().HiddenCaptureActive = true;
    window->Button1Click();
    EXPECT_EQ(busyLines().size(), 2);
    EXPECT_EQ(lines("Memo2").constLast(), u"读取成功。"_s);
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(120, 80));
    EXPECT_EQ(window->findChild<ImageView*>("Image1")->picture().size(), QSize(120, 80));
    EXPECT_FALSE(window->state().HiddenCaptureActive);
}

TEST_F(Clipboard, CtrlVPastesTextIntoTheFocusedPaneAndPicturesIntoTheView) {
    window->show();
    QApplication::setActiveWindow(window.get());
    auto* memo = find<QPlainTextEdit>("Memo1");
    memo->setFocus();
    memo->clear();
    clipboard.content = u"粘贴的文字"_s;
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), u"粘贴的文字"_s);

    clipboard.picture = picture({50, 40});
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(50, 40));
    EXPECT_EQ(memo->toPlainText(), u"粘贴的文字"_s);

    clipboard.picture.reset();
    find<QWidget>("ListBox1")->setFocus();
    window->Button1Click();
    EXPECT_EQ(dialogs.texts().constLast(), u"剪贴板中没有图片!"_s);
}

TEST_F(Clipboard, APictureOnTheClipboardAtStartIsPasted) {
    clipboard.picture = picture({33, 22});
    stop();
    start();
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(33, 22));
}

TEST_F(Clipboard, TheMonitorPastesNewPicturesOnly) {
    clipboard.copyText(u"text"_s);
    EXPECT_TRUE(window->state().WorkingImage.isNull());
    clipboard.copyImage(picture({64, 48}));
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(64, 48));

    find<QCheckBox>("CheckBox13")->setChecked(false);
    clipboard.copyImage(picture({30, 30}));
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(64, 48));

    find<QCheckBox>("CheckBox13")->setChecked(true);
    window->state().HiddenCaptureActive = true;  // the capture pastes by itself
    clipboard.copyImage(picture({30, 30}));
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(64, 48));
}

TEST_F(Clipboard, DroppedFilesEnterTheListInDropOrder) {
    writeImage(dir.path("a.png"), picture(), "PNG");
    writeImage(dir.path("c.png"), picture({20, 20}), "PNG");
    writePdf(dir.path("b.pdf"), {{QSizeF(100, 100), u"一"_s}, {QSizeF(100, 100), u"二"_s}});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.path("a.png")), QUrl::fromLocalFile(dir.path("b.pdf")),
                  QUrl::fromLocalFile(dir.path("c.png"))});
    auto* memo = find<QPlainTextEdit>("Memo2");  // dropped anywhere on the window
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &drop);
    EXPECT_FALSE(memo->toPlainText().contains(u"file:"_s));  // the pane took nothing
    auto* list = find<QListWidget>("ListBox1");
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(1)->text(), pageEntry(dir.path("b.pdf"), 1));
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_TRUE(window->state().PendingFiles.isEmpty());
    EXPECT_TRUE(dialogs.shown().isEmpty());  // no file dialog
}

}  // namespace
}  // namespace moye::test

namespace moye::test {
namespace {

TEST_F(Clipboard, ACaptureLandsOnTheClipboardAndInTheView) {
    services().captureScreenArea = [] {
        return std::optional<QImage>(QImage(90, 60, QImage::Format_RGB32));
    };
    window->show();
    window->N26Click();  // hidden during the capture, back afterwards
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(90, 60));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->state().HiddenCaptureActive);

    services().captureScreenArea = [] { return std::optional<QImage>(); };  // nothing to grab
    window->CTRLALTA1Click();
    ASSERT_FALSE(dialogs.shown().isEmpty());
    EXPECT_EQ(dialogs.shown().constLast().title, u"错误"_s);
    EXPECT_EQ(dialogs.shown().constLast().text, u"加载截图模块失败。"_s);
}

TEST(ScreenCapture, TheDraggedRectangleIsTheArea) {
    QTimer::singleShot(200, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != u"CaptureOverlay"_s || !w->isVisible())
                continue;
            QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 20));
            QTest::mouseMove(w, QPoint(60, 50));
            QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(110, 70));
        }
    });
    const std::optional<QImage> area = captureScreenArea();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->size(), QSize(100, 50));

    QTimer::singleShot(200, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"CaptureOverlay"_s && w->isVisible())
                QTest::keyClick(w, Qt::Key_Escape);
    });
    const std::optional<QImage> cancelled = captureScreenArea();
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isNull());
}

}  // namespace
}  // namespace moye::test
