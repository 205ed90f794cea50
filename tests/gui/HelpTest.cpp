/*
 * Drives the help, layout, font and menu commands of the main window through the shell fixture and
 * checks what reaches the user. Each test sets metrics, settings or programFolder first, calls
 * start(), acts on widgets by object name and then reads the text panes, the dialogs shown and the
 * URLs opened. What the fixture records grows in the order of the actions, so the checks depend on
 * that order, and some tests clear the dialogs in between.
 */
#include "support/ShellFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

class Help : public ShellFixture {
protected:
    // Takes the last n lines, because a report is appended below whatever the pane already holds.
    QStringList memo2Tail(int n) const {
        const QStringList all = lines("Memo2");
        return all.mid(all.size() - n);
    }
};

// The scaling party follows from the two widths: 1920 real against 1536 logical pixels means the
// system scales, while equal widths leave it to the program. The percentage is the DPI over 96, so
// 144 gives 150% and 96 gives 100%, reported as no scaling.
TEST_F(Help, DpiReportTellsWhoScales) {
    struct Case {
        ScreenMetrics screen;
        QStringList expected;
    };
    const Case cases[] = {
        {{120, 1920, 1536},
         {u"屏幕实际像素：1920 屏幕逻辑像素：1536"_s, u"当前逻辑DPI(每英寸点数)是：120"_s,
          u"当前程序缩放由操作系统完成。"_s, u"当前DPI已经放大，值为：125%"_s}},
        {{144, 2880, 2880},
         {u"屏幕实际像素：2880 屏幕逻辑像素：2880"_s, u"当前逻辑DPI(每英寸点数)是：144"_s,
          u"当前程序缩放由程序自己完成。"_s, u"当前DPI已经放大，值为：150%"_s}},
        {{96, 1920, 1920},
         {u"屏幕实际像素：1920 屏幕逻辑像素：1920"_s, u"当前逻辑DPI(每英寸点数)是：96"_s,
          u"当前程序没有缩放。"_s, u"当前DPI没有放大，值为：100%"_s}},
    };
    for (const Case& c : cases) {
        metrics = c.screen;
        start();
        choose("DPI1");
        EXPECT_EQ(memo2Tail(4), c.expected);
        // Ends this run so that the next case starts a window with its own metrics.
        stop();
    }
}

TEST_F(Help, VerticalInstructionsOnceAndNotAfterARecognition) {
    start();
    auto* pages = find<QTabWidget>("PageControl1");
    pages->setCurrentIndex(2);
    EXPECT_NE(lines("Memo1").constFirst(), u"竖排繁体识别有两种方法："_s);
    pages->setCurrentIndex(1);
    const QStringList shown = lines("Memo1");
    // Stops the test here on a wrong count, since the lines below index up to element 7.
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown[1], u"1.\"竖排整体识别\"打钩，然后点“开始竖排识别”。如果"_s);
    EXPECT_EQ(shown[7], u"有不明白可访问论坛也可加Q群咨询：12345"_s);
    // Text put in by hand stands for a result; coming back to page 1 must not overwrite it with
    // the instructions.
    find<QPlainTextEdit>("Memo1")->setPlainText(u"我的文字"_s);
    pages->setCurrentIndex(0);
    pages->setCurrentIndex(1);  // once per run
    EXPECT_EQ(lines("Memo1"), QStringList{u"我的文字"_s});
}

TEST_F(Help, MenuCommands) {
    settings.AboutText = u"墨叶OCR 联系 maker@example.org"_s;
    settings.ForumAddress = u"https://example.org/forum.php?mod=forumdisplay&fid=38"_s;
    start();
    auto* bar = find<QMenuBar>("MainMenu1");
    EXPECT_FALSE(bar->isVisible());
    click("Button30");
    EXPECT_TRUE(bar->isVisible());
    click("Button30");
    EXPECT_FALSE(bar->isVisible());

    choose("N21");
    choose("N24");
    EXPECT_EQ(dialogs.texts(), QStringList({u"请查看文件夹内的使用说明文档"_s,
                                            u"墨叶OCR 联系 maker@example.org"_s}));
    choose("OCR1");
    // The list holds the forum address alone, which also shows that N21 opened no document in this
    // setup.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(settings.ForumAddress)});

    choose("N31");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(find<QAction>("N31")->text(), u"取消窗口固定"_s);
    // Changing window flags hides a Qt window, so it has to be shown again after the switch.
    EXPECT_TRUE(window->isVisible());
    choose("N31");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(find<QAction>("N31")->text(), u"固定窗口在前"_s);

    // The file menu offers the PDF export only with a PDF open.
    auto* file = find<QMenu>("N1");
    // The menu is never popped up here, so the signal that refreshes its items is sent by hand.
    Q_EMIT file->aboutToShow();
    EXPECT_FALSE(find<QAction>("PDF2")->isEnabled());
}

// The help material the build puts beside the program's folder, as the help commands
// find it: the illustrated steps for vertical text and the document that shows them.
TEST_F(Help, TheInstalledHelpMaterialIsFoundAndWhole) {
    programFolder = QStringLiteral(MOYE_BUILD_BIN);
    start();
    QTest::mouseClick(find<QLabel>("Label10"), Qt::LeftButton);
    choose("N21");
    // Both indexes below need two entries: the label click opened the picture first, then N21 the
    // document.
    ASSERT_EQ(opened.size(), 2) << dialogs.texts().join('\n').toStdString();
    const QString steps = opened[0].toLocalFile();
    EXPECT_TRUE(steps.endsWith(u"/使用说明/2竖排繁体使用步骤.jpg"_s)) << steps.toStdString();
    const QImage picture(steps);
    // A picture that cannot be decoded has width 0, so this also proves that the file is readable.
    EXPECT_GE(picture.width(), 600);
    EXPECT_EQ(dialogs.texts(), QStringList{u"请查看文件夹内的使用说明文档"_s});

    QFile document(opened[1].toLocalFile());
    ASSERT_TRUE(document.open(QIODevice::ReadOnly)) << opened[1].toString().toStdString();
    const QString html = QString::fromUtf8(document.readAll());
    EXPECT_TRUE(html.contains(u"竖排整体识别"_s));
    EXPECT_TRUE(html.contains(u"自动打标线"_s));
    const QRegularExpression image(u"<img src=\"([^\"]+)\""_s);
    int pictures = 0;
    for (const QRegularExpressionMatch& m : image.globalMatch(html)) {
        ++pictures;
        // Image sources are relative to the document, so they are resolved against its folder and
        // not the working directory.
        const QString file = QFileInfo(document).dir().filePath(m.captured(1));
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    }
    // Without this a page with no matching image tag would pass, as the loop would check nothing.
    EXPECT_GE(pictures, 1);
}

TEST_F(Help, TheGuideForVerticalTextAndTheFont) {
    start();
    auto* guide = find<QLabel>("Label10");
    dialogs.clear();
    QTest::mouseClick(guide, Qt::LeftButton);
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts().constFirst().startsWith(u"找不到使用说明文件："_s));

    dir.mkdir(u"使用说明"_s);
    // Four bytes that are no real picture are enough, because the guide is handed over by path
    // without being decoded.
    dir.write(u"使用说明/2竖排繁体使用步骤.jpg"_s, "jpeg");
    QTest::mouseClick(guide, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.constFirst().toLocalFile(), dir.path(u"使用说明/2竖排繁体使用步骤.jpg"_s));

    auto* fonts = find<QComboBox>("ComboBox1");
    // Remembered before the change: choosing a family must leave the pixel size alone in both
    // panes.
    const int size = find<QPlainTextEdit>("Memo1")->font().pixelSize();
    fonts->setCurrentText(u"楷体"_s);
    for (const char* pane : {"Memo1", "Memo2"}) {
        EXPECT_EQ(find<QPlainTextEdit>(pane)->font().family(), u"楷体"_s);
        EXPECT_EQ(find<QPlainTextEdit>(pane)->font().pixelSize(), size);
    }
}

TEST_F(Help, RestoringTheLayoutKeepsThePanesInSight) {
    start();
    window->resize(1283, 574);
    // Pulls both splitters out of place, so that the numbers below can only come from the restore
    // command.
    find<QSplitter>("Splitter1")->setSizes({300, 900});
    find<QSplitter>("Splitter2")->setSizes({100, 800});
    choose("N22");
    auto* scroll = find<QScrollArea>("ScrollBox1");
    EXPECT_EQ(scroll->width(), 667);
    EXPECT_EQ(scroll->mapTo(find<QSplitter>("Splitter1"), QPoint(0, 0)).x(), 83);
    auto* frame = find<QWidget>("GroupBox2");
    for (const char* pane : {"Memo1", "Memo2"}) {
        const QRect place = find<QWidget>(pane)->geometry();
        EXPECT_TRUE(frame->rect().contains(place)) << pane;
        // Being inside the frame is not enough, as a pane squeezed to nothing would be inside too.
        EXPECT_GT(place.width(), 400) << pane;
    }
}

}  // namespace
}  // namespace moye::test
