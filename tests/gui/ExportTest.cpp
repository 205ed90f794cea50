/*
 * Exports PDF pages and the shown picture to files, then loads the results and measures them. The
 * folder or file name is queued before the menu entry is chosen, because the scripted dialog
 * answers from that queue while the command runs. Contents are judged by pixel counts: the share
 * of dark pixels tells a photo from a text page, and a strip at the bottom left tells whether
 * there is a watermark.
 */
#include "intake/TestFiles.h"
#include "support/ShellFixture.h"
#include "view/ImageView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

class Export : public ShellFixture {
protected:
    void SetUp() override { start(); }

    // Three pages that differ in content and size, so a page drawn over the one before it or
    // exported at a size of its own shows up.
    QString book() {
        const QString path = dir.path(u"卷一.pdf"_s);
        writePdf(path, {{QSizeF(595, 842), {}, true},  // a full-page photo
                        {QSizeF(595, 842), u"第二页"_s},
                        {QSizeF(420, 595), u"三"_s}});  // A5
        return path;
    }
    QString folder() { return dir.mkdir(u"out"_s); }
    // The page number follows the full PDF name, extension included: page 2 becomes 卷一.pdf2.jpg.
    QImage exported(int page) const { return QImage(dir.path(u"out/卷一.pdf%1.jpg"_s.arg(page))); }
    // Grey text where the watermark goes: from (10, height − 30).
    static int greyPixels(const QImage& page) {
        // Counts the pixels darker than 200 in a strip 200 wide and 20 high, at most 4000. The
        // limit keeps slight JPEG noise on white out of the count.
        int n = 0;
        for (int y = page.height() - 30; y < page.height() - 10; ++y)
            for (int x = 10; x < 210; ++x)
                n += qGray(page.pixel(x, y)) < 200;
        return n;
    }
};

// Records the progress label each time it was painted.
class Progress : public QObject {
public:
    QStringList texts;

protected:
    // Records at paint time, so a text that was set but replaced before the label was redrawn is
    // not counted. Returning false lets the label paint as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            texts << static_cast<QLabel*>(watched)->text();
        return false;
    }
};

TEST_F(Export, EveryPageAsItsOwnFile) {
    choose("PDF1");
    EXPECT_EQ(dialogs.texts(), QStringList{u"请先打开pdf文件"_s});

    open({book()});
    Progress progress;
    find<QLabel>("Label3")->installEventFilter(&progress);
    const QString out = folder();
    dialogs.queueText(out);
    choose("PDF1");
    EXPECT_EQ(dialogs.texts().constLast(), u"保存完成。"_s);
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
    for (int page = 1; page <= 3; ++page) {
        // 595x842 points at 96 pixels per 72 points are 793.3x1122.7, rounded to 793x1123. The
        // smaller third page is exported at this size too.
        EXPECT_EQ(exported(page).size(), QSize(793, 1123)) << page;  // the first page's size
        EXPECT_TRUE(progress.texts.contains(u"正在处理第%1页，共3页"_s.arg(page))) << page;
    }
    EXPECT_TRUE(find<QLabel>("Label3")->text().isEmpty());
    EXPECT_GT(darkShare(exported(1)), 0.9);   // the photo
    EXPECT_LT(darkShare(exported(2)), 0.05);  // text on white, nothing of the photo
    EXPECT_GT(greyPixels(exported(2)), 20);   // the watermark
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Zoom 150: the pages at one and a half times the size; no watermark without text.
    for (int i = 0; i < 5; ++i)
        click("Button31");
    // Edit3 holds the watermark text. At 150 % the factor is 4/3 times 1.5 = 2, so 595x842 points
    // become 1190x1684 pixels.
    find<QLineEdit>("Edit3")->clear();
    dialogs.queueText(out);
    choose("PDF2");
    EXPECT_EQ(exported(2).size(), QSize(1190, 1684));
    EXPECT_EQ(greyPixels(exported(2)), 0);

    dialogs.queueText(std::nullopt);  // cancelled: nothing happens
    dialogs.clear();
    choose("PDF1");
    // The folder dialog is the only one shown: after a cancel there is no completion message and
    // no error.
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().constFirst().kind, u"folder"_s);
}

TEST_F(Export, AFolderThatCannotBeWrittenStopsWithItsReason) {
    open({book()});
    // The folder does not exist and is not created. The failure must still clear the progress text
    // and restore the cursor, as a finished export does.
    dialogs.queueText(dir.path(u"missing/folder"_s));
    choose("PDF1");
    EXPECT_TRUE(dialogs.texts().constLast().startsWith(u"无法保存文件"_s))
        << dialogs.texts().constLast().toStdString();
    EXPECT_TRUE(find<QLabel>("Label3")->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Export, TheMenusOfferTheExportOnlyWithAPdf) {
    auto* popup = find<QMenu>("PopupMenu2");
    // Opening the menu emits aboutToShow, so the entry is read after popup(), when an update made
    // at that moment has taken effect.
    popup->popup({0, 0});
    EXPECT_FALSE(find<QAction>("PDF1")->isEnabled());
    popup->close();
    open({book()});
    popup->popup({0, 0});
    EXPECT_TRUE(find<QAction>("PDF1")->isEnabled());
    popup->close();
}

TEST_F(Export, ThePictureAsShown) {
    choose("N37");
    EXPECT_EQ(dialogs.texts().constLast(), u"请先粘贴或者载入一张图片"_s);

    // The fill is almost white, so dark pixels in the saved file can come only from the markers.
    // One full column of 120 is about 0.8 %, so passing 1 % takes more than one column's worth.
    paste(solidPicture({120, 90}, QImage::Format_RGB32, QColor(250, 250, 250)));
    type("Edit4", u"0"_s);
    type("Edit5", u"30"_s);  // markers drawn on the view
    // A name without an extension gets .jpg added, while the .jpeg given further down is kept as
    // it is.
    dialogs.queueText(dir.path(u"shown"_s));
    choose("N37");
    const QImage saved(dir.path(u"shown.jpg"_s));
    ASSERT_EQ(saved.size(), QSize(120, 90));
    EXPECT_GT(darkShare(saved), 0.01);  // the marker lines are in it

    dialogs.queueText(dir.path(u"shown.jpeg"_s));
    choose("N58");
    EXPECT_TRUE(QFile::exists(dir.path(u"shown.jpeg"_s)));
}

}  // namespace
}  // namespace moye::test
