/*
 * Opens pictures and PDF pages in the real window and compares the size of the shown picture, the
 * status line and the messages with worked-out values. The fixture starts the window before each
 * test, so a test that needs other screen metrics stops it and starts it again. Zoom and check
 * boxes carry over from step to step, which makes the order of clicks within a test matter.
 */
#include "intake/Entries.h"
#include "intake/TestFiles.h"
#include "support/ShellFixture.h"
#include "view/ImageView.h"
#include "view/Zoom.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

class View : public ShellFixture {
protected:
    void SetUp() override { start(); }

    QString status() const { return find<QGroupBox>("GroupBox1")->title(); }
    QSize shown() const { return find<ImageView>("Image1")->picture().size(); }
    // Writes a single-coloured file and returns its path, so calls can stand directly in the list
    // given to open().
    QString picture(const QString& name, QSize size, const char* format = "JPG") {
        const QString path = dir.path(name);
        writeImage(path, solidPicture(size, QImage::Format_RGB32, QColor(90, 120, 200)), format);
        return path;
    }
    void wheel(QWidget* target, int notches) {
        // Qt counts 120 units of angle for one wheel notch; a negative number turns the wheel
        // towards the user.
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), {}, {0, 120 * notches},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(View, OpenedPicturesShowWithTheStatusLine) {
    open({picture("a.jpg", {800, 600}), picture("b.png", {30, 20}, "PNG"),
          picture("c.jpg", {800, 600})});
    EXPECT_EQ(find<QListWidget>("ListBox1")->count(), 3);
    // The entry opened last is selected, and rows count from zero.
    EXPECT_EQ(find<QListWidget>("ListBox1")->currentRow(), 2);
    EXPECT_EQ(status(), u"图片数量3 图片信息：宽800 高600 pf24bit 缩放：100%"_s);
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"总计图片：3张"_s);
    EXPECT_EQ(shown(), QSize(800, 600));
    EXPECT_EQ(find<ImageView>("Image1")->pos(), QPoint(2, 2));
    clickEntry(1);
    EXPECT_EQ(shown(), QSize(30, 20));

    // A file of another kind: the message, and the picture before it stays.
    dir.write("scan.tif", "II*");
    open({dir.path("scan.tif")});
    EXPECT_EQ(dialogs.texts().constLast(),
              u"不支持的文件格式，目前仅支持jpg,png,gif,bmp,pdf格式"_s);
    EXPECT_EQ(shown(), QSize(30, 20));

    // A damaged file: its reason through the error report, the picture stays.
    dir.write("bad.jpg", "broken");
    open({dir.path("bad.jpg")});
    EXPECT_TRUE(dialogs.texts().constLast().contains(u"已损坏或不完整"_s));
    EXPECT_EQ(shown(), QSize(30, 20));
}

TEST_F(View, ZoomButtonsWheelAndCancel) {
    click("Button31");
    EXPECT_EQ(dialogs.texts(), QStringList{u"请先粘贴或者载入一张图片"_s});

    open({picture("a.jpg", {1000, 800})});
    // Each click adds 10 percentage points, so ten lead from 100 % to 200 % and 1000 x 800 becomes
    // 2000 x 1600.
    for (int i = 0; i < 10; ++i)
        click("Button31");
    EXPECT_EQ(shown(), QSize(2000, 1600));
    EXPECT_TRUE(status().endsWith(u"宽2000 高1600 pf32bit 缩放：200%"_s));

    auto* image = find<ImageView>("Image1");
    // The wheel zooms only between the Enter and the Leave event of the picture, so both are sent
    // by hand.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(image, &enter);
    wheel(image, -2);  // two notches towards the user: out twice
    EXPECT_TRUE(status().endsWith(u"缩放：180%"_s));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(image, &leave);
    auto* scroll = find<QScrollArea>("ScrollBox1");
    const int before = scroll->verticalScrollBar()->value();
    wheel(scroll->viewport(), -1);  // elsewhere: one line down, no zoom
    EXPECT_TRUE(status().endsWith(u"缩放：180%"_s));
    EXPECT_EQ(scroll->verticalScrollBar()->value(),
              before + scroll->verticalScrollBar()->singleStep());

    choose("N47");  // cancel zoom
    EXPECT_EQ(shown(), QSize(1000, 800));
    EXPECT_TRUE(status().endsWith(u"缩放：100%"_s));
    // Twelve steps down from 100 % would end below zero; the zoom stops at 10 % after nine.
    for (int i = 0; i < 12; ++i)
        click("Button32");
    EXPECT_TRUE(status().endsWith(u"缩放：10%"_s));
}

TEST_F(View, LargePicturesShrinkOrWarn) {
    open({picture("wide.jpg", {5000, 3000})});
    // At 90 % the width would be 4500, still above 4096. 80 % is the first step that fits, giving
    // 4000 x 2400.
    EXPECT_EQ(shown(), QSize(4000, 2400));
    EXPECT_TRUE(status().endsWith(u"缩放：80%"_s));

    click("CheckBox18");  // no automatic shrinking
    // One pixel over the limit is enough for the warning, and the picture is then shown unshrunk.
    open({picture("tall.png", {100, 4097}, "PNG")});
    EXPECT_EQ(dialogs.texts().constLast(),
              u"图片的高大于4096像素，可能会识别失败，请滚动鼠标适当缩小。"_s);
    EXPECT_EQ(shown(), QSize(100, 4097));
}

TEST_F(View, PdfPagesOpenAsEntriesAndKeepTheZoom) {
    metrics.logicalDpi = 144;
    // The window is restarted so that it comes up with the changed DPI.
    stop();
    start();
    const QString book = dir.path("book.pdf");
    writePdf(
        book,
        {{QSizeF(595, 842), u"一"_s}, {QSizeF(595, 842), u"二"_s}, {QSizeF(595, 842), u"三"_s}});
    open({picture("a.jpg", {50, 50}), book});
    auto* list = find<QListWidget>("ListBox1");
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(1)->text(), pageEntry(book, 1));
    EXPECT_EQ(list->currentRow(), 1);  // the first page of the last PDF
    // A page is measured in points of 1/72 inch, so 144 DPI doubles 595 x 842. Against the usual
    // 96 DPI that is the 150 % in the status line.
    EXPECT_EQ(shown(), QSize(1190, 1684));
    EXPECT_TRUE(status().endsWith(u"缩放：100% DPI缩放150%"_s));

    for (int i = 0; i < 3; ++i)
        click("Button31");
    clickEntry(2);  // the next page keeps 130 %
    // 1190 x 1.3 is 1547, and 1684 x 1.3 is 2189.2, shown as 2189.
    EXPECT_EQ(shown(), QSize(1547, 2189));
    EXPECT_TRUE(status().endsWith(u"缩放：130% DPI缩放150%"_s));

    click("CheckBox17");  // reloads without the screen scale, still at 130 %
    // Without the screen scale the page is laid out at 96 DPI: 595 x 96 / 72 is about 793 and 842
    // x 96 / 72 about 1123.
    EXPECT_EQ(shown(), zoomedSize({793, 1123}, 130));
    EXPECT_TRUE(status().endsWith(u"缩放：130% DPI缩放被禁用"_s));

    type("Edit6", u""_s);
    click("CheckBox16");  // the size limit, 50 % when the field is empty
    EXPECT_EQ(find<QLineEdit>("Edit6")->text(), u"50"_s);
    // Half of the unrounded page size is about 397 x 561. The zoom of 130 % still applies on top,
    // and the status line gives the product, 65 %.
    EXPECT_EQ(shown(), zoomedSize({397, 561}, 130));
    EXPECT_TRUE(status().endsWith(u"缩放：65% DPI缩放被禁用 限制PDF宽高启用"_s));
}

}  // namespace
}  // namespace moye::test
