/*
 * Drives the rotation, threshold and undo controls of the real window and compares the picture on
 * show with what rotateBitmap and applyThreshold give for the same input. The tests paste or open
 * a picture, put an angle into Edit9 or a threshold into Edit10, trigger the operation and read
 * the result back from Image1. Much of the checking is about which picture an operation starts
 * from: a repeated turn goes back to the pasted one, a repeated threshold to the one shown before
 * the first threshold.
 */
#include "support/ShellFixture.h"
#include "view/ImageView.h"
#include "view/Rotation.h"
#include "view/Threshold.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

class Preparation : public ShellFixture {
protected:
    void SetUp() override { start(); }

    QImage shown() const { return find<ImageView>("Image1")->picture(); }
    QString text(const char* edit) const { return find<QLineEdit>(edit)->text(); }
    bool enabled(const char* button) const { return find<QPushButton>(button)->isEnabled(); }
    void key(const char* edit, Qt::Key k) {
        auto* field = find<QLineEdit>(edit);
        field->setFocus();
        QTest::keyClick(field, k);
    }
    // A picture with a gradient, so that a turn or a level shows in its pixels.
    static QImage scan(QSize size) {
        // Red grows with x and green with y, so a turn moves both. At width 100 the last column
        // has red 99 × 255 / 100 = 252 and blue stays 160, so the picture holds no pure white or
        // black of its own.
        QImage image(size, QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 160));
        return image;
    }
};

TEST_F(Preparation, RotationStartsFromTheBaseEachTime) {
    click("Button22");
    click("Button27");
    EXPECT_EQ(dialogs.texts(),
              QStringList({u"请先粘贴或者载入一张图片"_s, u"请先粘贴或者载入一张图片"_s}));

    const QImage page = scan({100, 50});
    paste(page);
    type("Edit9", u"90"_s);
    // The turn uses the typed 90, and the field then moves on by one, ready for the next click.
    click("Button22");
    EXPECT_EQ(shown().size(), QSize(50, 100));
    EXPECT_EQ(text("Edit9"), u"91"_s);

    type("Edit9", u"5"_s);
    click("Button22");
    type("Edit9", u"3"_s);
    click("Button22");
    EXPECT_EQ(shown(), rotateBitmap(page, 3));  // the pasted picture by 3, not by 8
    EXPECT_EQ(text("Edit9"), u"4"_s);

    // + and - write the angle and turn by it, without the extra degree.
    type("Edit9", u"2"_s);
    click("Button25");
    EXPECT_EQ(text("Edit9"), u"3"_s);
    EXPECT_EQ(shown(), rotateBitmap(page, 3));
    type("Edit9", u"1"_s);
    // Two steps take 1 through 0 to -1, so the angle may cross zero.
    click("Button26");
    click("Button26");
    EXPECT_EQ(text("Edit9"), u"-1"_s);
    EXPECT_EQ(shown(), rotateBitmap(page, -1));

    // An empty angle is refused and the last turn stays on view; an empty threshold is replaced by
    // 0.5 instead.
    type("Edit9", u""_s);
    click("Button22");
    EXPECT_EQ(dialogs.texts().constLast(), u"“”不是有效的数值。"_s);
    EXPECT_EQ(shown(), rotateBitmap(page, -1));
}

// The angle is typed as the hint says: a minus turns counter-clockwise, and fractions
// of a degree are kept. Whatever reaches the field is the angle turned by.
TEST_F(Preparation, TypedAnglesKeepTheirSignAndFraction) {
    const QImage page = scan({100, 50});
    paste(page);
    struct Case {
        QString typed;
        QString field;
        float angle;
    };
    // A minus after a digit, a second point and a letter never reach the field: 1-2 leaves 12,
    // 2.5.1 leaves 2.51 and a7 leaves 7.
    for (const Case& c : {Case{u"-3"_s, u"-3"_s, -3.0f}, Case{u"-1.5"_s, u"-1.5"_s, -1.5f},
                          Case{u"0.5"_s, u"0.5"_s, 0.5f}, Case{u"1-2"_s, u"12"_s, 12.0f},
                          Case{u"2.5.1"_s, u"2.51"_s, 2.51f}, Case{u"a7"_s, u"7"_s, 7.0f}}) {
        type("Edit9", c.typed);
        // Read before the click, because Button22 adds a degree and -3 would then read -2.
        EXPECT_EQ(text("Edit9"), c.field) << c.typed.toStdString();
        click("Button22");
        EXPECT_EQ(shown(), rotateBitmap(page, c.angle)) << c.typed.toStdString();
    }
}

TEST_F(Preparation, MarkersFollowTheTurnedPicture) {
    paste(scan({100, 50}));
    type("Edit4", u"0"_s);
    type("Edit5", u"20"_s);
    auto* columns = find<QLabel>("Label9");
    const QString wide = columns->text();
    type("Edit9", u"90"_s);
    click("Button22");
    // The grid rebuilt on the 50-wide picture (0, 20, 40) and drawn in red on the view.
    EXPECT_NE(columns->text(), wide);
    EXPECT_EQ(columns->text(), u"2"_s);
    const QImage bare = rotateBitmap(scan({100, 50}), 90);
    // Counts the rows of column 40 that differ from the bare turned picture. More than 30 of 100
    // proves a line there without asking for an unbroken one.
    int drawn = 0;
    for (int y = 0; y < 100; ++y)
        drawn += shown().pixel(40, y) != bare.pixel(40, y);
    EXPECT_GT(drawn, 30);
}

TEST_F(Preparation, ThresholdFromItsBaseAndUndo) {
    const QImage page = scan({120, 80});
    paste(page);
    EXPECT_FALSE(enabled("Button28"));
    type("Edit10", u"0.5"_s);
    click("Button27");
    const QImage alone = shown();
    // The level is Round((1 - value) × 255): 0.5 gives 127.5 and so 128, 0.31 gives 175.95 and so
    // 176.
    EXPECT_EQ(alone, applyThreshold(page, 128));

    paste(page);
    type("Edit10", u"0.31"_s);
    click("Button27");
    EXPECT_EQ(shown(), applyThreshold(page, 176));
    EXPECT_TRUE(enabled("Button28"));
    // Run on the 0.31 result, this would change nothing, since 0 and 255 keep their sides of 128.
    // Matching the picture kept in alone shows that it started from the page.
    type("Edit10", u"0.5"_s);
    click("Button27");
    EXPECT_EQ(shown(), alone);  // not 0.5 over 0.31

    click("Button28");
    EXPECT_EQ(shown(), page);
    EXPECT_FALSE(enabled("Button28"));
    EXPECT_TRUE(enabled("Button27"));

    // A threshold after a turn starts from the turned picture; undo goes back to it.
    click("Button22");
    const QImage turned = shown();
    click("Button27");
    click("Button28");
    EXPECT_EQ(shown(), turned);

    type("Edit10", u""_s);
    click("Button27");
    EXPECT_EQ(text("Edit10"), u"0.5"_s);
    EXPECT_EQ(shown(), applyThreshold(turned, 128));
}

TEST_F(Preparation, ArrowsStepTheThresholdAndApplyIt) {
    const QImage page = scan({60, 40});
    paste(page);
    type("Edit10", u"0.31"_s);
    key("Edit10", Qt::Key_Down);
    EXPECT_EQ(text("Edit10"), u"0.21"_s);
    EXPECT_EQ(shown(), applyThreshold(page, 201));  // Round(0.79 × 255)

    // The step of 0.1 does not stop at 1. A value of 1.05 gives the level Round(-0.05 × 255) =
    // -13, below every grey, so the whole picture turns white.
    type("Edit10", u"0.95"_s);
    key("Edit10", Qt::Key_Up);
    EXPECT_EQ(text("Edit10"), u"1.05"_s);
    QImage white(page.size(), page.format());
    white.fill(Qt::white);
    EXPECT_EQ(shown(), white);

    key("Edit10", Qt::Key_Left);  // other keys only move the caret
    EXPECT_EQ(text("Edit10"), u"1.05"_s);
}

TEST_F(Preparation, ABadThresholdLeavesTheButtonUsable) {
    const QImage page = scan({60, 40});
    paste(page);
    type("Edit10", u"0,3,1"_s);
    click("Button27");
    EXPECT_EQ(dialogs.texts().constLast(), u"“0,3,1”不是有效的数值。"_s);
    EXPECT_TRUE(enabled("Button27"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shown(), page);
}

// Records what a label showed, and the cursor, each time it was painted.
class PaintWatch : public QObject {
public:
    // Both lists gain one entry per paint, so an index found in one fits the other.
    QStringList texts;
    QList<bool> busy;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The cast is unchecked, so this filter may be installed on a QLabel only.
            texts << static_cast<QLabel*>(watched)->text();
            busy << (QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        }
        // False lets the label go on and paint itself.
        return false;
    }
};

TEST_F(Preparation, ThresholdShowsItsWorkAndAGifKeepsItsColours) {
    open({QStringLiteral(MOYE_TEST_DATA "/bands.gif")});
    const QImage gif = shown();
    ASSERT_EQ(gif.format(), QImage::Format_Indexed8);
    PaintWatch watch;
    auto* label = find<QLabel>("Label14");
    // The label is empty again once the click returns, so its working text can only be caught
    // while it is painted.
    label->installEventFilter(&watch);
    type("Edit10", u"0.31"_s);
    click("Button27");
    EXPECT_TRUE(watch.texts.contains(u"正在处理"_s));
    // For a missing text indexOf gives -1 and value() then returns false, so the check fails
    // without reading out of range.
    EXPECT_EQ(watch.busy.value(watch.texts.indexOf(u"正在处理"_s)), true);
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Greys 175, 176, 175.5 (the tie goes to 176), red 76.5, white, black, (200,100,50)
    // 124.5; the second row the other way round.
    const QImage out = shown();
    const QRgb w = qRgb(255, 255, 255), b = qRgb(0, 0, 0);
    const QRgb row[] = {b, w, w, b, w, b, b};
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(out.pixel(x, 0), row[x]) << x;
        EXPECT_EQ(out.pixel(6 - x, 1), row[x]) << x;
    }
    click("Button28");
    EXPECT_EQ(shown(), gif);
}

}  // namespace
}  // namespace moye::test
