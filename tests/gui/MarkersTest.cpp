/*
 * Tests the marker lines that split a page into columns, and the rectangle for recognising part of
 * a picture. Input arrives through the edit fields, the buttons and mouse events sent straight to
 * the image view. Results are mostly read back from the pixels of the drawn picture, where the
 * first marker is blue, the others are red and the area outside the rectangle is darkened. The
 * pages are drawn in plain black and white, so these colours cannot be confused with content.
 */
#include "fakes/FakeService.h"
#include "support/ShellFixture.h"
#include "view/ImageView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

// A new QImage has undefined pixels, so it must be filled before its colours can be compared.
QImage whitePage(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// Black text columns 30 pixels wide every 40 pixels from x = 20.
QImage columnsPage(QSize size = {500, 400}) {
    QImage page = whitePage(size);
    QPainter painter(&page);
    // Columns cover x = 20 to 49, 60 to 89 and so on, with 10 white pixels between them.
    for (int x = 20; x < size.width(); x += 40)
        painter.fillRect(x, 0, 30, size.height(), Qt::black);
    return page;
}

class Markers : public ShellFixture {
protected:
    ImageView* view() const { return find<ImageView>("Image1"); }
    QString text(const char* edit) const { return find<QLineEdit>(edit)->text(); }
    QString label(const char* name) const { return find<QLabel>(name)->text(); }
    bool checked(const char* box) const { return find<QCheckBox>(box)->isChecked(); }

    // Pixels of one view column that are pure red, of the given height from the top.
    int redIn(int x, int height = -1) const {
        // Lines are drawn into the view's own picture, so that one is read. A negative height
        // means all rows, and the mask drops the alpha byte. The caller keeps x inside the
        // picture.
        const QImage& picture = view()->picture();
        int n = 0;
        for (int y = 0; y < (height < 0 ? picture.height() : height); ++y)
            n += (picture.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
        return n;
    }
    // Samples row 50 only, so the picture must be more than 50 pixels high.
    bool blueAt(int x) const { return (view()->picture().pixel(x, 50) & 0xFFFFFF) == 0x0000FF; }

    // Sends the event directly to the view, without the window system. The button is the one that
    // changed, and held is the state after the event, which is why a release passes no held
    // button.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view()->mapToGlobal(at), button, held, {});
        QCoreApplication::sendEvent(view(), &event);
    }
    void hover(QPoint at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    // Plays the sequence of a real drag: a move with nothing pressed, the press, a stop halfway,
    // the target and the release. Moves name no changed button, only the one held down.
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        hover(from);
        mouse(QEvent::MouseButtonPress, from, button, button);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
        mouse(QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    void clickAt(QPoint at, Qt::MouseButton button) {
        hover(at);
        mouse(QEvent::MouseButtonPress, at, button, button);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    // Fills in the start before the interval, through the same fields a user types in, so the grid
    // is built by the program's own change handling.
    void grid(int start, int interval) {
        type("Edit4", QString::number(start));
        type("Edit5", QString::number(interval));
    }
};

TEST_F(Markers, AddingToAnEmptyListWritesTheIntervalQuietly) {
    start();
    click("Button4");  // no picture yet
    // value(0) gives an empty text when no dialog came, so the check fails instead of reading past
    // the list.
    EXPECT_EQ(dialogs.texts().value(0), u"请点击“图片来源”按钮来获取一个需要识别文字的图片。"_s);
    dialogs.clear();

    paste(whitePage({300, 200}));
    click("Button4");
    EXPECT_EQ(text("Edit5"), u"32"_s);
    // Markers 0 and 32 only: a grid from the written interval would draw up to 288.
    EXPECT_EQ(label("Label9"), u"1"_s);
    EXPECT_GT(redIn(32), 0);
    EXPECT_EQ(redIn(64), 0);
    // Adding a marker also switches column mode on; no test step ticked this box.
    EXPECT_TRUE(checked("CheckBox3"));
    click("Button4");
    EXPECT_GT(redIn(64), 0);
    EXPECT_EQ(label("Label9"), u"2"_s);

    // The first click takes away 64 and leaves 0 and 32. The second then clears both, since a
    // single marker encloses no column.
    click("Button6");
    click("Button6");  // two markers left: all go, and their lines with them
    EXPECT_EQ(redIn(32), 0);
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(Markers, TheGridFollowsStartAndInterval) {
    start();
    paste(whitePage({100, 120}));
    grid(10, 30);  // markers 10, 40, 70, 100: the last column ends on the edge
    // The label is one less than the lines inside the 100 pixels: 10, 40 and 70 give 2. With
    // interval 9 below, 10 to 91 are ten lines and give 9.
    EXPECT_EQ(label("Label9"), u"2"_s);
    // The start line is two pixels wide, covering the start itself and the pixel to its left.
    EXPECT_TRUE(blueAt(9) && blueAt(10));
    EXPECT_GT(redIn(40), 0);
    EXPECT_GT(redIn(70), 0);
    // Fewer red pixels than the height of 120 means that the line has gaps.
    EXPECT_LT(redIn(40), 120);  // dash-dot
    EXPECT_TRUE(checked("CheckBox3"));

    type("Edit5", u"9"_s);
    EXPECT_EQ(label("Label9"), u"9"_s);
    type("Edit5", u"8"_s);  // too fine: the markers stay
    EXPECT_EQ(label("Label9"), u"9"_s);
    // 19 is 10 + 9, so the lines of the last accepted interval are still drawn.
    EXPECT_GT(redIn(19), 0);

    // A double click on the picture draws the lines solid.
    type("Edit5", u"30"_s);
    mouse(QEvent::MouseButtonDblClick, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton);
    // A solid line colours every one of the 120 rows.
    EXPECT_EQ(redIn(40), 120);
}

TEST_F(Markers, HeldButtonsRepeatFromTheEleventhTick) {
    start();
    paste(whitePage({600, 100}));
    type("Edit5", u"30"_s);
    auto* plus = find<QPushButton>("Button8");
    QTest::mousePress(plus, Qt::LeftButton);
    // The first ten ticks are only a delay; ticks 11 to 20 add one each, from 30 to 40.
    for (int i = 0; i < 20; ++i)
        tick("Timer2");
    EXPECT_EQ(text("Edit5"), u"40"_s);
    QTest::mouseRelease(plus, Qt::LeftButton);
    EXPECT_EQ(text("Edit5"), u"41"_s);  // the click on release adds one
    EXPECT_FALSE(find<QTimer>("Timer2")->isActive());

    type("Edit5", u"3"_s);
    auto* minus = find<QPushButton>("Button9");
    QTest::mousePress(minus, Qt::LeftButton);
    for (int i = 0; i < 20; ++i)
        tick("Timer2");
    QTest::mouseRelease(minus, Qt::LeftButton);
    // Ten repeats and the click would pass below zero from 3, so the value has to stop at 0.
    EXPECT_EQ(text("Edit5"), u"0"_s);

    click("Button8");
    // From 0 the plus button jumps to a usable interval instead of counting up from 1.
    EXPECT_EQ(text("Edit5"), u"25"_s);
}

TEST_F(Markers, ArrowKeysAndLeavingAnEmptyInterval) {
    start();
    paste(whitePage({300, 100}));
    auto* edit4 = find<QLineEdit>("Edit4");
    edit4->setFocus();
    QTest::keyClick(edit4, Qt::Key_Down);  // not below 0
    EXPECT_EQ(text("Edit4"), u"0"_s);
    // The key in Edit4 also leaves 26 in Edit5. The next key there does not raise it again, as Up
    // in Edit5 gives 27 below.
    EXPECT_EQ(text("Edit5"), u"26"_s);
    QTest::keyClick(edit4, Qt::Key_Up);
    EXPECT_EQ(text("Edit4"), u"1"_s);

    auto* edit5 = find<QLineEdit>("Edit5");
    edit5->setFocus();
    QTest::keyClick(edit5, Qt::Key_Up);
    EXPECT_EQ(text("Edit5"), u"27"_s);
    QTest::keyClick(edit5, Qt::Key_Down);
    QTest::keyClick(edit5, Qt::Key_Down);
    EXPECT_EQ(text("Edit5"), u"25"_s);
    type("Edit5", QString());
    // Moving the focus away is what completes the field; while Edit5 has the focus it may stay
    // empty.
    edit4->setFocus();
    EXPECT_EQ(text("Edit5"), u"0"_s);
}

TEST_F(Markers, CancellingKeepsTheStart) {
    start();
    paste(whitePage({300, 100}));
    click("Button34");
    EXPECT_EQ(dialogs.texts(), QStringList{u"当前没有标线"_s});
    grid(10, 30);
    dialogs.queueYesNo(false);
    // Answered with No, everything stays; the line at 40 is 10 + 30.
    click("Button34");
    EXPECT_GT(redIn(40), 0);
    dialogs.queueYesNo(true);
    click("Button34");
    EXPECT_EQ(dialogs.shown().last().text, u"确定要取消标线吗？"_s);
    EXPECT_EQ(dialogs.shown().last().title, u"提示"_s);
    EXPECT_EQ(text("Edit4"), u"10"_s);
    // The interval drops to 0 and column mode goes off, but the start of 10 is kept for the next
    // grid.
    EXPECT_EQ(text("Edit5"), u"0"_s);
    EXPECT_EQ(redIn(40), 0);
    EXPECT_FALSE(blueAt(10));
    EXPECT_FALSE(checked("CheckBox3"));
}

TEST_F(Markers, DraggingMarkersWithTheMouse) {
    start();
    paste(whitePage({300, 100}));
    grid(10, 30);  // 10, 40, ... 280

    drag({70, 50}, {85, 50});  // one marker moves alone
    EXPECT_EQ(redIn(70), 0);
    EXPECT_GT(redIn(85), 0);
    // Marker 0 takes the others along and writes the start without a new grid, which
    // would put marker 2 back to 70.
    drag({10, 50}, {14, 60});
    EXPECT_EQ(text("Edit4"), u"14"_s);
    EXPECT_TRUE(blueAt(14));
    EXPECT_GT(redIn(44), 0);
    EXPECT_GT(redIn(89), 0);
    EXPECT_EQ(redIn(74), 0);
    EXPECT_EQ(view()->cursor().shape(), Qt::ArrowCursor);  // the redraw at the release

    // Dragged past a neighbour, the list is sorted: columns are still numbered.
    drag({89, 50}, {110, 50});
    EXPECT_EQ(label("Label9"), u"9"_s);

    // The delete item names the marker under the pointer, the rightmost being 0.
    hover({284, 50});
    EXPECT_EQ(view()->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(find<QAction>("N53")->text(), u"删除0号标线"_s);
    choose("N53");
    EXPECT_EQ(redIn(284), 0);
    // The nearest marker is at 194, and six pixels away is too far to pick it.
    hover({200, 50});
    EXPECT_FALSE(find<QAction>("N53")->isEnabled());
    EXPECT_EQ(find<QAction>("N53")->text(), u"删除标线"_s);
}

TEST_F(Markers, WithoutColumnModeTheMouseLeavesAMarkOrPans) {
    start();
    paste(whitePage({300, 200}));
    clickAt({150, 100}, Qt::RightButton);
    // The right button leaves the page untouched, so the red found below comes from the left
    // click.
    EXPECT_EQ(view()->picture().pixel(150, 100), qRgb(255, 255, 255));
    clickAt({150, 100}, Qt::LeftButton);
    const QImage& picture = view()->picture();
    // Looks for reddish pixels in a small area around the click instead of exact ones, so
    // smoothing at the edges of the mark does not matter.
    int red = 0;
    for (int y = 90; y < 110; ++y)
        for (int x = 145; x < 165; ++x)
            red += qRed(picture.pixel(x, y)) > 200 && qGreen(picture.pixel(x, y)) < 100;
    EXPECT_GT(red, 5);
}

TEST_F(Markers, PartialRecognitionRectangleWithTheMouse) {
    start();
    click("Button36");
    EXPECT_EQ(dialogs.texts(), QStringList{u"请先载入图片。"_s});
    dialogs.clear();
    paste(whitePage({400, 300}));
    click("Button36");
    EXPECT_FALSE(find<QPushButton>("Button36")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("Button37")->isEnabled());
    EXPECT_TRUE(find<QAction>("N56")->isEnabled());
    EXPECT_FALSE(find<QAction>("N55")->isEnabled());
    const QImage& v = view()->picture();
    // The first rectangle covers 62 to 221 both ways, 160 pixels each. Outside it white is
    // darkened to a quarter, 255 / 4 cut to 63. The pixels on either side of each border pin down
    // its place.
    EXPECT_EQ(v.pixel(61, 100), qRgb(63, 63, 63));
    EXPECT_EQ(v.pixel(62, 62), qRgb(255, 255, 255));
    EXPECT_EQ(v.pixel(221, 221), qRgb(255, 255, 255));
    EXPECT_EQ(v.pixel(222, 221), qRgb(63, 63, 63));

    hover({62, 62});
    EXPECT_EQ(view()->cursor().shape(), Qt::SizeFDiagCursor);
    // Four pixels below the corner the pointer takes hold of the left edge alone, so the cursor
    // changes from diagonal to horizontal.
    hover({62, 66});
    EXPECT_EQ(view()->cursor().shape(), Qt::SizeHorCursor);
    drag({100, 100}, {120, 110});  // moved by (20, 10)
    // The rectangle keeps its size and now runs from 82 to 241 across and from 72 to 231 down.
    EXPECT_EQ(view()->picture().pixel(81, 100), qRgb(63, 63, 63));
    EXPECT_EQ(view()->picture().pixel(82, 72), qRgb(255, 255, 255));
    EXPECT_EQ(view()->picture().pixel(241, 231), qRgb(255, 255, 255));
    EXPECT_TRUE(find<QGroupBox>("GroupBox1")->title().contains(u"局部图片信息：宽"_s));

    choose("N56");
    EXPECT_EQ(view()->picture().pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_TRUE(find<QPushButton>("Button36")->isEnabled());
}

TEST_F(Markers, AnInvertedRectangleIsNormalisedAtRelease) {
    FakeService cloud;
    settings.OcrServiceHost = cloud.address();
    cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
    cloud.on("/rest/2.0/ocr/v1/general_basic", {.body = R"({"words_result":[{"words":"字"}]})"});
    start();
    paste(whitePage({400, 300}));
    click("Button36");
    drag({62, 62}, {300, 250});  // the top-left corner past the bottom-right one
    const QString title = find<QGroupBox>("GroupBox1")->title();
    // The moved corner at (300, 250) and the fixed one at (222, 222) leave 300 - 222 = 78 by 250 -
    // 222 = 28.
    EXPECT_TRUE(title.contains(u"局部图片信息：宽78 高28"_s)) << title.toStdString();
    EXPECT_EQ(view()->picture().pixel(250, 240), qRgb(255, 255, 255));  // inside, bright
    // This point was inside the first rectangle, so it must have turned dark.
    EXPECT_EQ(view()->picture().pixel(100, 100), qRgb(63, 63, 63));     // outside, dark

    click("Button2");
    EXPECT_EQ(lines("Memo1"), QStringList{u"字"_s});
    const auto requests = cloud.requests();
    ASSERT_FALSE(requests.empty());
    // What is sent is the selected part alone, in the size shown in the title, not the 400 by 300
    // page.
    EXPECT_EQ(requests.back().picture().size(), QSize(78, 28));

    // An edge laid on the opposite one leaves nothing to send: said, and nothing sent.
    const size_t sent = cloud.requests().size();
    // Both vertical edges then lie at x = 222, so the width is 0.
    drag({300, 240}, {222, 240});  // the left edge onto the right one
    click("Button2");
    EXPECT_EQ(cloud.requests().size(), sent);
    EXPECT_EQ(lines("Memo2").constLast(), u"识别区域为空（宽或高为0），请重新框选要识别的区域。"_s);
}

TEST_F(Markers, AutomaticMarkersOnAColumnPage) {
    start();
    paste(columnsPage());
    click("Button10");
    EXPECT_EQ(text("Edit4"), u"23"_s);
    EXPECT_EQ(text("Edit5"), u"39"_s);
    EXPECT_TRUE(checked("CheckBox3"));
    EXPECT_TRUE(blueAt(23));
    // The lines continue the grid from the detected values: 23 + 39 = 62 and 62 + 39 = 101.
    EXPECT_GT(redIn(62, 50), 0);
    EXPECT_GT(redIn(101, 50), 0);
    EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(Markers, AutomaticMarkersOnAWhitePage) {
    start();
    paste(whitePage({300, 200}));
    click("Button10");
    EXPECT_EQ(
        dialogs.texts(),
        QStringList{
            u"自动标线识别不成功，请手工设置水平间隔或者修改打标阈值或者放大缩小图片或者对图片二值化后在试试。"_s});
    // The label turns red together with the message, and column mode stays off because nothing was
    // found.
    EXPECT_TRUE(find<QLabel>("Label5")->styleSheet().contains(u"red"_s));
    EXPECT_FALSE(checked("CheckBox3"));
    type("Edit4", u"5"_s);  // the next change turns it black
    EXPECT_FALSE(find<QLabel>("Label5")->styleSheet().contains(u"red"_s));

    // An interval already in the field is taken as found: the grid comes from it.
    dialogs.clear();
    type("Edit5", u"30"_s);
    // Switched off by hand, so that the tick found afterwards must come from the button.
    find<QCheckBox>("CheckBox3")->setChecked(false);
    click("Button10");
    EXPECT_TRUE(dialogs.texts().isEmpty());
    EXPECT_TRUE(checked("CheckBox3"));
    // The start of 5 typed earlier plus the interval of 30 puts the second line at 35.
    EXPECT_GT(redIn(35), 0);
}

TEST_F(Markers, AnEightBitPageIsDetectedAndDimmedInColour) {
    const QString file = dir.path(u"page.png"_s);
    // An indexed picture cannot be painted on by QPainter, unlike the 32-bit pages of the other
    // tests. Detection must still give the same 23 and 39.
    ASSERT_TRUE(columnsPage().convertToFormat(QImage::Format_Indexed8).save(file));
    start();
    open({file});
    click("Button10");
    EXPECT_EQ(text("Edit4"), u"23"_s);
    EXPECT_EQ(text("Edit5"), u"39"_s);
    click("Button36");
    EXPECT_EQ(view()->picture().pixel(10, 10), qRgb(63, 63, 63));
    // x = 95 lies in the white gap between the columns at 60 and 100, so the undimmed page is
    // white there.
    EXPECT_EQ(view()->picture().pixel(95, 100), qRgb(255, 255, 255));  // the selection
}

TEST_F(Markers, ColumnLabelsComeOff) {
    start();
    auto* memo = find<QPlainTextEdit>("Memo1");
    memo->setPlainText(u"列3 甲乙\n列2 丙丁\n列1 戊\n列没有空格"_s);
    click("Button7");
    // The column word, its number and the space go; a line without a space is left as it is.
    EXPECT_EQ(lines("Memo1"), (QStringList{u"甲乙"_s, u"丙丁"_s, u"戊"_s, u"列没有空格"_s}));

    memo->setPlainText(u"列2 甲\n列表 乙\n列1 丙"_s);
    click("Button7");
    // A word where the number should be ends the run: the line above has already lost its label,
    // and the one below keeps it. One message names the line.
    EXPECT_EQ(lines("Memo1"), (QStringList{u"甲"_s, u"列表 乙"_s, u"列1 丙"_s}));
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].contains(u"列表 乙"_s));
}

TEST_F(Markers, TheVerticalStartResetsAColumnBeyondTheLast) {
    start();
    click("Button29");
    dialogs.clear();
    paste(whitePage({400, 100}));
    // Two clicks bring the box back to its first state, so it cannot satisfy the condition checked
    // next.
    click("CheckBox14");
    click("CheckBox14");
    click("Button29");
    EXPECT_EQ(dialogs.texts(),
              QStringList{u"请先勾选“竖排按列提交”或者“带位置识别”或者“高精度带位置识别”"_s});
    // isVisibleTo asks whether the label would show along with the window, so the result does not
    // depend on the window being on screen.
    EXPECT_TRUE(find<QLabel>("Label17")->isVisibleTo(window.get()));
    click("CheckBox20");
    EXPECT_FALSE(find<QLabel>("Label17")->isVisibleTo(window.get()));
    click("CheckBox3");
    // The two modes exclude each other: ticking CheckBox3 takes the tick off CheckBox20 and leaves
    // Edit7 usable.
    EXPECT_FALSE(checked("CheckBox20"));
    EXPECT_TRUE(find<QLineEdit>("Edit7")->isEnabled());
}

}  // namespace
}  // namespace moye::test
