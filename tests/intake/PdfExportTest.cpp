/*
 * Checks the size that exported PDF pages get from scale, zoom and limit, and that writeJpeg
 * throws FileError without leaving a file behind.
 */
#include "intake/PdfExport.h"
#include "platform/Error.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace moye {
namespace {

TEST(PdfExport, OneSizeFromTheFirstPage) {
    struct Case {
        float scale;
        int zoom;
        bool noDpiScaling, limit;
        int percent;
        QSize expected;
    };
    const QSizeF a4(595, 842);
    // The limit cuts the size after it was rounded to whole pixels: half of 793 is 396.5 and
    // becomes 396, while half of the unrounded 793.33 would become 397. The percentage is 0 in the
    // rows where the limit is off.
    const Case cases[] = {
        {1.0f, 100, false, false, 0, {793, 1123}},
        {1.0f, 150, false, false, 0, {1190, 1684}},
        {1.5f, 100, false, false, 0, {1190, 1684}},
        {1.5f, 100, true, false, 0, {793, 1123}},    // Round(1190 / 1.5), Round(1684 / 1.5)
        {1.5f, 400, false, false, 0, {3173, 4491}},  // 4760 × 6736 is too tall: no screen scale
        {1.0f, 100, false, true, 50, {396, 562}},    // 396.5 and 561.5 go to the even side
    };
    for (const Case& c : cases) {
        const PdfExportSettings s{c.scale, c.zoom, c.noDpiScaling, c.limit, c.percent};
        EXPECT_EQ(pdfExportSize(a4, s), c.expected) << c.scale << " " << c.zoom;
    }
}

TEST(PdfExport, AJpegThatCannotBeWrittenLeavesNothing) {
    QTemporaryDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    EXPECT_THROW(writeJpeg(picture, dir.filePath("no/such/folder/a.jpg")), FileError);
    EXPECT_THROW(writeJpeg(QImage(), dir.filePath("empty.jpg")), FileError);
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.jpg")));
    // A good picture in the same folder must succeed, which shows that the refusals above came
    // from the missing folder and the null image.
    writeJpeg(picture, dir.filePath("a.jpg"));
    EXPECT_EQ(QImage(dir.filePath("a.jpg")).size(), QSize(8, 8));
}

}  // namespace
}  // namespace moye
