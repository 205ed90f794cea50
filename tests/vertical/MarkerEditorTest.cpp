#include "vertical/MarkerEditor.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QTimerEvent>

namespace moye {
namespace {

// A picture where every pixel differs from its neighbours, so a strip copied from the
// wrong place shows.
QImage patterned(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    return picture;
}

// What the view must show in partial mode: darkened, the rectangle bright.
QImage expectedView(const QImage& working, const EdgeRect& r) {
    QImage view = buildDimmedImage(working);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            view.setPixel(x, y, working.pixel(x, y));
    return view;
}

class Editor : public ::testing::Test {
protected:
    QImage working = patterned({500, 400});
    QImage view = working;
    MarkerEditor editor;

    MarkerCanvas canvas(int zoom = 100) { return {view, working, zoom}; }
    PointerEffects drag(QPoint from, std::initializer_list<QPoint> path, bool columnMode = false) {
        editor.pointerMoved(from, false, columnMode, canvas());  // the hover test first
        editor.pointerPressed(from);
        for (QPoint at : path)
            editor.pointerMoved(at, true, columnMode, canvas());
        return editor.pointerReleased(*(path.end() - 1), true, canvas());
    }
    static QList<qint32> rect(const EdgeRect& r) { return {r.left, r.top, r.right, r.bottom}; }
    static qint64 area(const QRegion& region) {
        qint64 sum = 0;
        for (const QRect& r : region)
            sum += qint64(r.width()) * r.height();
        return sum;
    }
};

TEST_F(Editor, TheDefaultRectangleAndTheDarkenedView) {
    editor.enterPartialMode(canvas(), {2, 2});
    EXPECT_EQ(rect(editor.selection()), (QList<qint32>{62, 62, 222, 222}));
    EXPECT_EQ(view, expectedView(working, editor.selection()));
    EXPECT_EQ(editor.dimmedImage(), buildDimmedImage(working));
    editor.leavePartialMode();
    EXPECT_TRUE(editor.dimmedImage().isNull());

    // Scrolled: 60 pixels in from the visible corner. A rectangle that still fits stays.
    editor.enterPartialMode(canvas(), {-100, -40});
    EXPECT_EQ(rect(editor.selection()), (QList<qint32>{62, 62, 222, 222}));
    editor.leavePartialMode();
    QImage narrow = patterned({200, 400});
    MarkerCanvas small{narrow, working, 100};
    editor.enterPartialMode(small, {-100, -40});
    EXPECT_EQ(rect(editor.selection()), (QList<qint32>{160, 100, 320, 260}));
}

TEST_F(Editor, MovingAndResizingRepaintOnlyWhatChangesSides) {
    editor.enterPartialMode(canvas(), {2, 2});
    const PointerEffects moved = drag({100, 100}, {{130, 90}, {90, 140}, {95, 141}});
    EXPECT_EQ(rect(editor.selection()), (QList<qint32>{57, 103, 217, 263}));
    EXPECT_EQ(view, expectedView(working, editor.selection()));
    EXPECT_TRUE(moved.statusLine);

    // A drag step repaints strips, never the whole picture.
    editor.pointerMoved({100, 150}, false, false, canvas());
    editor.pointerPressed({100, 150});
    const PointerEffects step = editor.pointerMoved({103, 150}, true, false, canvas());
    EXPECT_LT(area(step.repaint), 2 * 3 * 160 + 1);  // 3 columns at each side
    editor.pointerReleased({103, 150}, true, canvas());

    drag({60, 150}, {{40, 150}});    // left edge out
    drag({162, 265}, {{162, 300}});  // bottom edge down
    drag({221, 301}, {{241, 316}});  // bottom-right corner
    EXPECT_EQ(rect(editor.selection()), (QList<qint32>{40, 103, 240, 315}));
    EXPECT_EQ(view, expectedView(working, editor.selection()));
}

TEST_F(Editor, AnEdgeSwapsWithTheOppositeOneACornerIsSetRightAtRelease) {
    editor.enterPartialMode(canvas(), {2, 2});
    drag({62, 150}, {{300, 150}});
    EXPECT_EQ(rect(editor.selection()), (QList<qint32>{222, 62, 300, 222}));
    EXPECT_EQ(view, expectedView(working, editor.selection()));

    drag({222, 62}, {{400, 300}});  // the top-left corner past the bottom-right one
    EXPECT_EQ(rect(editor.selection()), (QList<qint32>{300, 222, 400, 300}));
    EXPECT_EQ(view, expectedView(working, editor.selection()));
}

TEST_F(Editor, DraggingMarkerZeroMovesTheRestAndWritesTheUnzoomedStart) {
    editor.positions().current = {10, 40, 70, 100};
    editor.positions().base = {5, 20, 35, 50};
    editor.draw(view, working, false);
    editor.pointerMoved({11, 50}, false, true, canvas(200));
    EXPECT_EQ(editor.activeMarker(), 0);
    EXPECT_TRUE(editor.quiet());
    editor.pointerPressed({11, 50});
    const PointerEffects fx = editor.pointerMoved({17, 60}, true, true, canvas(200));
    EXPECT_EQ(fx.start, 8);  // 16 at 200 %
    EXPECT_EQ(editor.start(), 8);
    EXPECT_EQ(editor.markers(), (QList<qint32>{17, 47, 77, 107}));
    EXPECT_EQ(editor.baseMarkers(), (QList<qint32>{8, 24, 38, 54}));  // halves to even
    // The old lines are gone, the new ones drawn.
    EXPECT_EQ(view.pixel(40, 0), working.pixel(40, 0));
    EXPECT_EQ(view.pixel(47, 0), qRgb(255, 0, 0));
    EXPECT_EQ(view.pixel(17, 200), qRgb(0, 0, 255));
    EXPECT_LE(area(fx.repaint), 10 * 400);  // the two lines of each marker only
    const PointerEffects up = editor.pointerReleased({17, 60}, true, canvas(200));
    EXPECT_TRUE(up.redraw);

    // Any other marker moves alone, and the list is sorted at the release.
    editor.draw(view, working, false);
    drag({77, 10}, {{120, 10}}, true);
    EXPECT_EQ(editor.markers(), (QList<qint32>{17, 47, 107, 120}));
}

TEST_F(Editor, APartialReleaseSortsMarkersDraggedPastANeighbour) {
    editor.positions().current = {0, 40, 80, 120};
    editor.enterPartialMode(canvas(), {2, 2});  // markers are offsets from 62
    editor.draw(view, working, false);
    drag({142, 150}, {{200, 150}}, true);  // marker 2 (at 62 + 80) past marker 3
    EXPECT_EQ(editor.markers(), (QList<qint32>{0, 40, 120, 138}));
}

TEST_F(Editor, TheHoverTestArmsTheDeleteItem) {
    editor.positions().current = {0, 100, 200, 300};
    editor.pointerMoved({150, 10}, false, true, canvas());  // between markers: disarmed
    EXPECT_FALSE(editor.deleteItem().enabled);
    editor.pointerMoved({301, 10}, false, true, canvas());
    EXPECT_TRUE(editor.deleteItem().enabled);
    EXPECT_EQ(editor.deleteItem().caption, QStringLiteral("删除0号标线"));
    editor.deleteArmed();
    EXPECT_EQ(editor.markers(), (QList<qint32>{0, 100, 200}));
    editor.pointerLeft();

    // Without column mode nothing is armed and a held button pans.
    editor.pointerMoved({100, 10}, false, false, canvas());
    EXPECT_EQ(editor.activeMarker(), -1);
    editor.pointerPressed({100, 10});
    EXPECT_EQ(editor.pointerMoved({90, 25}, true, false, canvas()).pan, QPoint(-10, 15));
}

TEST_F(Editor, AHeldIntervalButtonRepeatsFromTheEleventhTick) {
    QList<bool> steps;
    QObject::connect(&editor, &MarkerEditor::intervalStep, [&](bool up) { steps << up; });
    auto* timer = editor.findChild<QTimer*>(QStringLiteral("Timer2"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 100);
    editor.intervalButtonPressed(true);
    for (int tick = 0; tick < 20; ++tick) {
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }
    EXPECT_EQ(steps, QList<bool>(10, true));
    editor.intervalButtonReleased();
    EXPECT_FALSE(timer->isActive());
}

}  // namespace
}  // namespace moye
