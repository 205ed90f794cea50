#include "gui/ShellFixture.h"
#include "intake/Entries.h"
#include "intake/TestFiles.h"
#include "view/ImageView.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
    QString picture(const QString& name, QSize size, const char* format = "JPG") {
        const QString path = dir.path(name);
        writeImage(path, solidPicture(size, QImage::Format_RGB32, QColor(90, 120, 200)), format);
        return path;
    }
    void open(const QStringList& files) {
        dialogs.queueFiles(files);
        window->Button5Click();
    }
    void wheel(QWidget* target, int notches) {
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), {}, {0, 120 * notches},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(View, OpenedPicturesShowWithTheStatusLine) {
    open({picture("a.jpg", {800, 600}), picture("b.png", {30, 20}, "PNG"),
          picture("c.jpg", {800, 600})});
    EXPECT_EQ(find<QListWidget>("ListBox1")->count(), 3);
    EXPECT_EQ(find<QListWidget>("ListBox1")->currentRow(), 2);
    EXPECT_EQ(status(), u"图片数量3 图片信息：宽800 高600 pf24bit 缩放：100%"_s);
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"总计图片：3张"_s);
    EXPECT_EQ(find<ImageView>("Image1")->picture().size(), QSize(800, 600));
    EXPECT_EQ(find<ImageView>("Image1")->pos(), QPoint(2, 2));

    // An entry of another kind: the message, and the picture before it stays.
    window->LoadEntry(dir.path("scan.tif"));
    EXPECT_EQ(dialogs.texts().constLast(),
              u"不支持的文件格式，目前仅支持jpg,png,gif,bmp,pdf格式"_s);
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(800, 600));

    // A damaged file: its reason through the error report, the picture stays.
    dir.write("bad.jpg", "broken");
    find<QListWidget>("ListBox1")->addItem(dir.path("bad.jpg"));
    find<QListWidget>("ListBox1")->setCurrentRow(3);  // as a click on it
    EXPECT_TRUE(dialogs.texts().constLast().contains(u"已损坏或不完整"_s));
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(800, 600));
}

TEST_F(View, ZoomButtonsWheelAndCancel) {
    window->Button31Click();
    EXPECT_EQ(dialogs.texts(), QStringList{u"请先粘贴或者载入一张图片"_s});

    open({picture("a.jpg", {1000, 800})});
    for (int i = 0; i < 10; ++i)
        window->Button31Click();
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(2000, 1600));
    EXPECT_EQ(window->state().WorkingImage.depth(), 32);
    EXPECT_TRUE(status().endsWith(u"宽2000 高1600 pf32bit 缩放：200%"_s));

    auto* image = find<ImageView>("Image1");
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(image, &enter);
    wheel(image, -2);  // two notches towards the user: out twice
    EXPECT_EQ(window->state().ZoomPercent, 180);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(image, &leave);
    auto* scroll = find<QScrollArea>("ScrollBox1");
    window->show();
    const int before = scroll->verticalScrollBar()->value();
    wheel(scroll->viewport(), -1);  // elsewhere: one line down, no zoom
    EXPECT_EQ(window->state().ZoomPercent, 180);
    EXPECT_EQ(scroll->verticalScrollBar()->value(),
              before + scroll->verticalScrollBar()->singleStep());

    window->N47Click();
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(1000, 800));
    EXPECT_TRUE(status().endsWith(u"缩放：100%"_s));
    for (int i = 0; i < 12; ++i)
        window->Button32Click();
    EXPECT_EQ(window->state().ZoomPercent, 10);
}

TEST_F(View, LargePicturesShrinkOrWarn) {
    open({picture("wide.jpg", {5000, 3000})});
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(4000, 2400));
    EXPECT_TRUE(status().endsWith(u"缩放：80%"_s));

    find<QCheckBox>("CheckBox18")->setChecked(false);
    open({picture("tall.png", {100, 4097}, "PNG")});
    EXPECT_EQ(dialogs.texts().constLast(),
              u"图片的高大于4096像素，可能会识别失败，请滚动鼠标适当缩小。"_s);
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(100, 4097));
}

TEST_F(View, PdfPagesOpenAsEntriesAndKeepTheZoom) {
    metrics.logicalDpi = 144;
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
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(1190, 1684));
    EXPECT_TRUE(status().endsWith(u"缩放：100% DPI缩放150%"_s));

    window->Button31Click();
    window->Button31Click();
    window->Button31Click();
    list->setCurrentRow(2);  // the next page keeps 130 %
    EXPECT_EQ(window->state().ZoomPercent, 130);
    EXPECT_EQ(window->state().WorkingImage.size(), QSize(1547, 2189));

    find<QCheckBox>("CheckBox17")->setChecked(true);  // reloads without the screen scale
    EXPECT_EQ(window->state().ZoomPercent, 130);
    EXPECT_TRUE(status().endsWith(u" DPI缩放被禁用"_s));
    EXPECT_EQ(window->state().OriginalImage.size(), QSize(793, 1123));

    find<QLineEdit>("Edit6")->clear();
    find<QCheckBox>("CheckBox16")->setChecked(true);
    EXPECT_EQ(find<QLineEdit>("Edit6")->text(), u"50"_s);
    EXPECT_EQ(window->state().OriginalImage.size(), QSize(397, 561));  // 50 %, then unscaled
    EXPECT_TRUE(status().endsWith(u"缩放：65% DPI缩放被禁用 限制PDF宽高启用"_s));
    EXPECT_EQ(window->state().pdf_filename, u"book.pdf"_s);
}

}  // namespace
}  // namespace moye::test
