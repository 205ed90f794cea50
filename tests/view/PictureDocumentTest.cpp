#include "view/PictureDocument.h"
#include "view/Rotation.h"
#include "view/Threshold.h"
#include "view/Zoom.h"

#include <gtest/gtest.h>

namespace moye {
namespace {

using Op = ImageOperation;

// A picture whose every pixel differs, so that a turn, a level or a scale shows.
QImage gradient(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 90));
    return image;
}

class Document : public ::testing::Test {
protected:
    void SetUp() override {
        doc.load(page);
        doc.showAnew(markers);
    }
    // Asked before a cancel-zoom would throw away an edit; counts the questions.
    std::function<bool()> answer(bool yes) {
        return [this, yes] {
            ++asked;
            return yes;
        };
    }

    const QImage page = gradient({200, 100});
    PictureDocument doc;
    MarkerPositions markers;
    int asked = 0;
};

TEST_F(Document, EachEditStartsFromItsBase) {
    // Zoom steps scale the loaded picture, never the last step's result.
    ASSERT_TRUE(doc.zoom(true, markers));
    ASSERT_TRUE(doc.zoom(true, markers));
    EXPECT_EQ(doc.zoomPercent(), 120);
    EXPECT_EQ(doc.original(), page);
    EXPECT_EQ(doc.working(), resizeBicubic(page, {240, 120}));

    // The first turn after a zoom takes the zoomed picture as its base; more turns
    // start from that base again.
    const QImage zoomed = doc.working();
    ASSERT_TRUE(doc.rotate(5));
    ASSERT_TRUE(doc.rotate(3));
    EXPECT_EQ(doc.lastOperation(), Op::Rotate);
    EXPECT_EQ(doc.original(), zoomed);
    EXPECT_EQ(doc.working(), rotateBitmap(zoomed, 3));

    // A threshold after the turn bases on the turned picture; undo returns to it.
    const QImage turned = doc.working();
    ASSERT_TRUE(doc.threshold(176));
    ASSERT_TRUE(doc.threshold(128));
    EXPECT_EQ(doc.working(), applyThreshold(turned, 128));
    ASSERT_TRUE(doc.undoThreshold());
    EXPECT_EQ(doc.working(), turned);

    // A zoom after the threshold takes the working picture as its base again, at the
    // zoom already reached.
    const QImage before = doc.working();
    ASSERT_TRUE(doc.zoom(true, markers));
    EXPECT_EQ(doc.original(), before);
    EXPECT_EQ(doc.zoomPercent(), 130);
    EXPECT_EQ(doc.working().size(), zoomedSize(before.size(), 130));
}

TEST_F(Document, ZoomStaysAtTenAndNothingHappensWithoutAPicture) {
    for (int i = 0; i < 12; ++i)
        doc.zoom(false, markers);
    EXPECT_EQ(doc.zoomPercent(), 10);
    EXPECT_EQ(doc.working().size(), QSize(20, 10));

    PictureDocument empty;
    EXPECT_FALSE(empty.zoom(true, markers));
    EXPECT_FALSE(empty.rotate(2));
    EXPECT_FALSE(empty.threshold(128));
    EXPECT_FALSE(empty.undoThreshold());
    EXPECT_FALSE(empty.cancelZoom(markers, answer(true)));
    EXPECT_EQ(empty.zoomPercent(), 100);
    EXPECT_EQ(empty.lastOperation(), Op::None);
    EXPECT_EQ(asked, 0);
}

TEST_F(Document, CancelZoomAsksOnlyWhenItWouldLoseARotationOrThreshold) {
    struct Case {
        const char* name;
        std::function<void(PictureDocument&, MarkerPositions&)> edits;
        bool asks;
    };
    const Case cases[] = {
        {"zoom", [](PictureDocument& d, MarkerPositions& m) { d.zoom(true, m); }, false},
        {"zoom, rotate",
         [](PictureDocument& d, MarkerPositions& m) {
             d.zoom(true, m);
             d.rotate(2);
         },
         true},
        {"rotate", [](PictureDocument& d, MarkerPositions&) { d.rotate(2); }, true},
        {"threshold after a zoom",
         [](PictureDocument& d, MarkerPositions& m) {
             d.zoom(false, m);
             d.threshold(176);
         },
         true},
        {"rotate, then zoom",
         [](PictureDocument& d, MarkerPositions& m) {
             d.rotate(2);
             d.zoom(true, m);
         },
         false},
    };
    for (const Case& c : cases) {
        for (const bool yes : {false, true}) {
            PictureDocument d;
            MarkerPositions m;
            d.load(page);
            d.showAnew(m);
            c.edits(d, m);
            const QImage shown = d.working();
            const int zoom = d.zoomPercent();
            EXPECT_EQ(d.cancelZoomLosesEdits(), c.asks) << c.name;
            asked = 0;
            const bool changed = d.cancelZoom(m, answer(yes));
            EXPECT_EQ(asked, c.asks ? 1 : 0) << c.name;
            if (c.asks && !yes) {
                EXPECT_FALSE(changed) << c.name;
                EXPECT_EQ(d.working(), shown) << c.name;
                EXPECT_EQ(d.zoomPercent(), zoom) << c.name;
            } else {
                EXPECT_TRUE(changed) << c.name;
                EXPECT_EQ(d.working(), d.original()) << c.name;
                EXPECT_EQ(d.zoomPercent(), 100) << c.name;
            }
        }
    }
    // Straight after a load there is no zoom base: nothing to cancel, nothing asked.
    asked = 0;
    EXPECT_FALSE(doc.cancelZoom(markers, answer(true)));
    EXPECT_EQ(asked, 0);
}

TEST_F(Document, MarkersFollowTheZoomAndANewPicture) {
    markers.current = {10, 40, 70};
    doc.zoom(true, markers);  // 110 %: the base is taken from the markers
    EXPECT_EQ(markers.base, QList<qint32>({10, 40, 70}));
    EXPECT_EQ(markers.current, QList<qint32>({11, 44, 77}));

    // A marker added at 110 %: the base is rebuilt from the markers shown.
    markers.current << 110;
    doc.zoom(true, markers);  // 120 %
    EXPECT_EQ(markers.base, QList<qint32>({10, 40, 70, 100}));
    EXPECT_EQ(markers.current, QList<qint32>({12, 48, 84, 120}));

    // Cancelling puts the markers back on the base picture with it.
    EXPECT_TRUE(doc.cancelZoom(markers, answer(false)));
    EXPECT_EQ(markers.current, markers.base);
    EXPECT_EQ(doc.zoomPercent(), 100);

    // A new picture: the zoom before is remembered, the markers taken back to 100 %.
    doc.zoom(true, markers);
    doc.zoom(true, markers);
    doc.load(gradient({50, 50}));
    EXPECT_TRUE(doc.showAnew(markers));
    EXPECT_EQ(doc.previousZoom(), 120);
    EXPECT_EQ(doc.zoomPercent(), 100);
    EXPECT_EQ(markers.current, QList<qint32>({10, 40, 70, 100}));
    EXPECT_TRUE(doc.original().isNull());
    EXPECT_TRUE(doc.undoBase().isNull());

    // Without markers the caller rebuilds the grid.
    MarkerPositions none;
    EXPECT_FALSE(doc.showAnew(none));
}

TEST_F(Document, ANewPictureForgetsTheBases) {
    doc.threshold(128);
    doc.rotate(4);
    const QImage next = gradient({30, 60});
    doc.load(next);
    doc.showAnew(markers);
    EXPECT_FALSE(doc.undoThreshold());  // the old picture cannot come back
    EXPECT_FALSE(doc.cancelZoom(markers, answer(true)));
    EXPECT_EQ(doc.working(), next);

    // The first turn of the new picture turns the new picture.
    ASSERT_TRUE(doc.rotate(90));
    EXPECT_EQ(doc.working().size(), QSize(60, 30));
}

TEST_F(Document, ZoomOutToLandsOnThePercentage) {
    const QImage large = gradient({5000, 300});
    doc.load(large);
    doc.showAnew(markers);
    ASSERT_TRUE(doc.zoomOutTo(shrinkPercent(large.size()), markers));
    EXPECT_EQ(doc.zoomPercent(), 80);
    EXPECT_EQ(doc.working().size(), QSize(4000, 240));
    EXPECT_EQ(doc.original(), large);
}

}  // namespace
}  // namespace moye
