/*
 * Drives the main window through a scripted clipboard, synthetic key, drag and drop events, and a
 * replaceable screen capture, then checks the picture in the view, the log pane and the dialogs.
 * Most tests put something on the fixture's clipboard, press a button or send a key, and compare
 * picture sizes, so each source has a size of its own. Tests about start-up change the
 * surroundings first and then call stop() and start(). The last test leaves the window out and
 * drags on the real capture overlay.
 */
#include "intake/Entries.h"
#include "intake/TestFiles.h"
#include "ocr/TForm2.h"
#include "platform/ScreenCapture.h"
#include "support/ShellFixture.h"
#include "view/ImageView.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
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
    // Only the lines about a busy clipboard, so other log output does not disturb the counts.
    QStringList busyLines() const { return lines("Memo2").filter(u"剪贴板繁忙"_s); }
    QSize shown() const { return find<ImageView>("Image1")->picture().size(); }
};

TEST_F(Clipboard, ALockedClipboardIsReadTenTimesThenLeftAlone) {
    clipboard.picture = picture();
    // Busy for all ten readings. The first three retries stay silent, so the log has seven lines,
    // numbered 4 to 10, and the view stays empty although the clipboard holds a picture.
    clipboard.busyReads = 10;
    click("Button1");
    QStringList expected;
    for (int n = 4; n <= 10; ++n)
        expected << u"剪贴板繁忙，正在第%1次重新读取。"_s.arg(n);
    EXPECT_EQ(busyLines(), expected);
    EXPECT_TRUE(find<ImageView>("Image1")->picture().isNull());
}

TEST_F(Clipboard, AClipboardFreeAtTheFifthReadingGivesThePicture) {
    clipboard.picture = picture();
    // Four failed readings, then success. Two notices fit a notice written before the fourth and
    // the fifth reading; the success line must come last.
    clipboard.busyReads = 4;
    click("Button1");
    EXPECT_EQ(busyLines().size(), 2);
    EXPECT_EQ(lines("Memo2").constLast(), u"读取成功。"_s);
    EXPECT_EQ(shown(), QSize(120, 80));
    EXPECT_TRUE(find<QGroupBox>("GroupBox1")->title().contains(u"宽120 高80"_s));
}

TEST_F(Clipboard, CtrlVPastesTextIntoTheFocusedFieldAndPicturesIntoTheView) {
    // A widget gets the keyboard focus only in the active window, so the window is activated
    // before setFocus().
    QApplication::setActiveWindow(window.get());
    auto* memo = find<QPlainTextEdit>("Memo1");
    memo->setFocus();
    memo->clear();
    clipboard.content = u"粘贴的文字"_s;
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), u"粘贴的文字"_s);

    // The text content is not reset, so an unchanged memo shows that the second Ctrl+V took the
    // picture and did not paste the text again.
    clipboard.picture = picture({50, 40});
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shown(), QSize(50, 40));
    EXPECT_EQ(memo->toPlainText(), u"粘贴的文字"_s);

    // With text but no picture, the button must report the missing picture instead of pasting the
    // text somewhere.
    clipboard.picture.reset();
    find<QWidget>("ListBox1")->setFocus();
    click("Button1");
    EXPECT_EQ(dialogs.texts().constLast(), u"剪贴板中没有图片!"_s);
}

TEST_F(Clipboard, CtrlVPastesAKeyIntoTheCredentialsDialog) {
    click("Button16");
    auto* dialog = window->findChild<TForm2*>();
    ASSERT_TRUE(dialog->isVisible());
    QApplication::setActiveWindow(dialog);
    auto* secretKey = dialog->findChild<QLineEdit*>("Edit2");
    secretKey->setFocus();
    clipboard.content = u"pasted-secret"_s;
    QTest::keyClick(secretKey, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(secretKey->text(), u"pasted-secret"_s);
    // No dialog at all: the shortcut pressed here must not also reach the main window's picture
    // paste, which would complain that there is no picture.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Clipboard, APictureOnTheClipboardAtStartIsPasted) {
    clipboard.picture = picture({33, 22});
    // The window has to be started again, because the fixture already started it with no picture
    // on the clipboard.
    stop();
    start();
    EXPECT_EQ(shown(), QSize(33, 22));
}

TEST_F(Clipboard, TheMonitorPastesNewPicturesOnly) {
    clipboard.copyText(u"text"_s);
    EXPECT_TRUE(find<ImageView>("Image1")->picture().isNull());
    clipboard.copyImage(picture({64, 48}));
    EXPECT_EQ(shown(), QSize(64, 48));

    click("CheckBox13");  // monitoring off
    clipboard.copyImage(picture({30, 30}));
    EXPECT_EQ(shown(), QSize(64, 48));
    click("CheckBox13");

    // During a capture with the window hidden the capture pastes by itself.
    std::optional<QSize> duringCapture;
    // The callback copies a 30x30 picture in the middle of the capture. The view must still show
    // 64x48 at that moment and the returned 90x60 afterwards. duringCapture is optional, so the
    // comparison also fails if the callback never ran.
    services().captureScreenArea = [&] {
        clipboard.copyImage(picture({30, 30}));
        duringCapture = shown();
        return std::optional<QImage>(QImage(90, 60, QImage::Format_RGB32));
    };
    choose("N26");
    EXPECT_EQ(duringCapture, QSize(64, 48));
    EXPECT_EQ(shown(), QSize(90, 60));
    clipboard.copyImage(picture({20, 10}));  // monitoring again afterwards
    EXPECT_EQ(shown(), QSize(20, 10));
}

// A desktop may announce an unchanged clipboard again (Wayland: whenever the window gets
// the focus back); only a picture other than the one pasted last is pasted.
TEST_F(Clipboard, TheMonitorPastesOnlyARealChange) {
    const QImage first = picture({64, 48});
    clipboard.copyImage(first);
    EXPECT_EQ(shown(), QSize(64, 48));
    // Clearing the view makes a wrong second paste visible; otherwise the same picture would
    // simply replace itself.
    choose("N39");               // the picture cleared
    Q_EMIT clipboard.changed();  // announced again, unchanged
    EXPECT_TRUE(find<ImageView>("Image1")->picture().isNull());

    // Only the colour differs from the first picture, so a monitor that compared sizes alone would
    // miss this change.
    const QImage sameSize = solidPicture({64, 48}, QImage::Format_RGB32, Qt::darkRed);
    clipboard.copyImage(sameSize);  // a new picture of the same size is a change
    EXPECT_EQ(find<ImageView>("Image1")->picture().pixelColor(0, 0), QColor(Qt::darkRed));

    click("Button1");  // pasting by hand always pastes, the monitor then holds still
    choose("N39");
    Q_EMIT clipboard.changed();
    EXPECT_TRUE(find<ImageView>("Image1")->picture().isNull());
    // Only the last pasted picture counts, not all earlier ones: first was pasted before, but
    // sameSize came after it.
    clipboard.copyImage(first);  // back to the earlier picture: a change again
    EXPECT_EQ(shown(), QSize(64, 48));
}

TEST_F(Clipboard, DroppedFilesEnterTheListInDropOrder) {
    writeImage(dir.path("a.png"), picture(), "PNG");
    writeImage(dir.path("c.png"), picture({20, 20}), "PNG");
    // The PDF has two pages and becomes two entries, so three files give four rows: a.png, b.pdf
    // page 1, b.pdf page 2, c.png. The last row is selected and its 20x20 picture shown.
    writePdf(dir.path("b.pdf"), {{QSizeF(100, 100), u"一"_s}, {QSizeF(100, 100), u"二"_s}});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.path("a.png")), QUrl::fromLocalFile(dir.path("b.pdf")),
                  QUrl::fromLocalFile(dir.path("c.png"))});
    auto* memo = find<QPlainTextEdit>("Memo2");  // dropped anywhere on the window
    // Qt passes a drop on to the widget that accepted the drag enter event, so the enter event has
    // to be sent first, for the second drop as well.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &drop);
    EXPECT_FALSE(memo->toPlainText().contains(u"file:"_s));  // the pane took nothing
    auto* list = find<QListWidget>("ListBox1");
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(1)->text(), pageEntry(dir.path("b.pdf"), 1));
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(shown(), QSize(20, 20));
    EXPECT_TRUE(dialogs.shown().isEmpty());  // no file dialog

    // A second drop adds only its own files.
    QMimeData again;
    again.setUrls({QUrl::fromLocalFile(dir.path("a.png"))});
    QDragEnterEvent enterAgain(QPoint(5, 5), Qt::CopyAction, &again, Qt::LeftButton,
                               Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &enterAgain);
    QDropEvent second(QPointF(5, 5), Qt::CopyAction, &again, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &second);
    // a.png is already in the list and is added again: 4 + 1 = 5, duplicates are kept.
    EXPECT_EQ(list->count(), 5);
}

TEST_F(Clipboard, ACaptureLandsOnTheClipboardAndInTheView) {
    services().captureScreenArea = [] {
        return std::optional<QImage>(QImage(90, 60, QImage::Format_RGB32));
    };
    click("Button23");  // hidden during the capture, back afterwards
    EXPECT_EQ(shown(), QSize(90, 60));
    EXPECT_TRUE(window->isVisible());

    // Cancelled: the picture shown stays, the clipboard's older picture is not pasted.
    clipboard.picture = picture({10, 10});
    // The optional tells two outcomes apart: one holding a null image means the user cancelled and
    // stays silent, while an empty one means the capture failed and brings up the error dialog.
    services().captureScreenArea = [] { return std::optional<QImage>(QImage()); };
    click("Button23");
    EXPECT_EQ(shown(), QSize(90, 60));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(dialogs.shown().isEmpty());

    services().captureScreenArea = [] { return std::optional<QImage>(); };  // nothing to grab
    choose("CTRLALTA1");
    ASSERT_FALSE(dialogs.shown().isEmpty());
    EXPECT_EQ(dialogs.shown().constLast().title, u"错误"_s);
    EXPECT_EQ(dialogs.shown().constLast().text, u"加载截图模块失败。"_s);
}

TEST_F(Clipboard, TheCaptureCommandCapturesOnceAtATime) {
    TempDir socketDir;
    CaptureChannel channel(socketDir.path("capture.socket"));
    // Set before the restart, so that the new window starts with the channel in place.
    captureChannel = &channel;
    stop();
    start();
    int captures = 0;
    services().captureScreenArea = [&] {
        ++captures;
        // The request is made inside the running capture, and the wait processes events so that it
        // can arrive there. It must be dropped, neither nested nor kept for later.
        channel.request();  // asked again while the user still chooses
        QTest::qWait(20);
        return std::optional<QImage>(QImage(70, 50, QImage::Format_RGB32));
    };
    window->showMinimized();
    channel.request();
    QTRY_COMPARE(shown(), QSize(70, 50));
    // Leaves time for a wrongly queued second capture to run before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(captures, 1);
    EXPECT_FALSE(window->isMinimized());
}

TEST(ScreenCapture, TheDraggedRectangleIsTheArea) {
    // captureScreenArea() returns only when the choice is made, so the mouse steps are put on a
    // timer beforehand and run while the overlay waits. The overlay is found by its object name
    // among the top-level widgets.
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
    // From the press at (10, 20) to the release at (110, 70) is 100x50; the move to (60, 50) on
    // the way does not count.
    EXPECT_EQ(area->size(), QSize(100, 50));

    QTimer::singleShot(200, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"CaptureOverlay"_s && w->isVisible())
                QTest::keyClick(w, Qt::Key_Escape);
    });
    const std::optional<QImage> cancelled = captureScreenArea();
    // Escape gives an optional holding a null image, not an empty optional, the same distinction
    // the window relies on.
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isNull());
}

}  // namespace
}  // namespace moye::test
