/*
 * Checks the black-and-white conversion, the rotation and the number fields that feed them. A
 * threshold field value becomes a grey level, and a pixel turns white when its rounded grey
 * reaches that level, so the rounding, the level and the pixel loops are tested apart. Input
 * pictures are drawn in a simple format and then converted, and results are read back through
 * pixel(), so one expectation serves several storage formats. Rotation is checked first as plain
 * geometry, then on pixels.
 */
#include "platform/Numbers.h"
#include "view/Rotation.h"
#include "view/Threshold.h"

#include <gtest/gtest.h>
#include <QColor>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The expected levels follow 255 × (1 − value), rounded half to even and held between 0 and 256:
// 0.31 gives 175.95, so 176, and -0.1 gives 280.5, so 256. No grey exceeds 255, so level 256
// leaves nothing white.
TEST(Threshold, LevelFromTheFieldValue) {
    struct Case {
        double value;
        int level;
    };
    // The limits have to act while the number is still a double: 255 × 1e300 fits no integer type.
    const Case cases[] = {
        {0.31, 176},  // Round(175.95)
        {0.5, 128},   // the tie 127.5 goes to the even 128
        {0.7, 76},    // the tie 76.5 of the written number, whatever binary makes of it
        {0.1, 230},   // 229.5
        {1.0, 0},    {1.5, 0},      {1e300, 0},  // everything white
        {0.0, 255},                              // only pure white stays white
        {-0.1, 256}, {-1e300, 256},              // everything black
    };
    for (const Case& c : cases)
        EXPECT_EQ(thresholdLevel(c.value), c.level) << c.value;
}

// Colours whose grey Round(0.30 R + 0.59 G + 0.11 B) is known, with the exact tie cases.
struct Sample {
    QRgb colour;
    int grey;
};
const Sample kSamples[] = {
    {qRgb(175, 175, 175), 175}, {qRgb(176, 176, 176), 176},
    {qRgb(143, 180, 240), 176},  // 175.5: the tie goes to the even 176
    {qRgb(144, 181, 241), 176},  // 176.5: to 176 as well
    {qRgb(145, 182, 242), 178},  // 177.5: to 178
    {qRgb(255, 0, 0), 76},       // 76.5
    {qRgb(255, 255, 255), 255}, {qRgb(0, 0, 0), 0},
    {qRgb(254, 255, 255), 255},  // 254.7
};

// The samples over and over, in a row long enough for the vector loops and their ends.
QImage sampleRow(QImage::Format format) {
    // Nine samples times 37 make 333 pixels, an odd width that leaves a remainder after blocks of
    // 4, 8 or 16. Nine shares no factor with those sizes, so each colour meets each position in a
    // block.
    QImage row(int(std::size(kSamples)) * 37, 1, QImage::Format_RGB32);
    for (int x = 0; x < row.width(); ++x)
        row.setPixel(x, 0, kSamples[x % std::size(kSamples)].colour);
    return row.convertToFormat(format);
}

TEST(Threshold, WhiteFromTheLevelInEveryPictureFormat) {
    // Swapping red and blue would show: (143, 180, 240) has grey 176, but read backwards it gives
    // 193.93, which is white at level 177 instead of black.
    const QImage::Format formats[] = {QImage::Format_RGB888,   QImage::Format_BGR888,
                                      QImage::Format_RGB32,    QImage::Format_ARGB32,
                                      QImage::Format_Indexed8, QImage::Format_RGBX8888};
    for (QImage::Format format : formats) {
        const QImage source = sampleRow(format);
        ASSERT_EQ(source.format(), format);
        // Neighbouring levels pin the comparison as "at least": pure red, grey 76, is white at 76
        // and black at 77.
        for (int level : {0, 76, 77, 176, 177, 178, 255, 256}) {
            const QImage out = applyThreshold(source, level);
            ASSERT_EQ(out.size(), source.size());
            for (int x = 0; x < out.width(); ++x) {
                const QRgb expected = kSamples[x % std::size(kSamples)].grey >= level
                                          ? qRgb(255, 255, 255)
                                          : qRgb(0, 0, 0);
                EXPECT_EQ(out.pixel(x, 0), expected)
                    << "format " << format << " level " << level << " sample " << x;
            }
        }
    }
}

TEST(Threshold, PalettePicturesComeBackIn32BitsAndAlphaStays) {
    // A palette picture holds one byte a pixel: three colour bytes read from it would
    // mix neighbours.
    const QImage palette = sampleRow(QImage::Format_Indexed8);
    EXPECT_EQ(applyThreshold(palette, 176).format(), QImage::Format_RGB32);

    // Channels of five or six bits cannot be read as whole colour bytes. 0 and 255 survive the
    // packing, so the greys below are still known.
    QImage sixteen(4, 1, QImage::Format_RGB16);
    sixteen.setPixel(0, 0, qRgb(255, 0, 0));  // grey 76
    sixteen.setPixel(1, 0, qRgb(0, 255, 0));  // 150
    sixteen.setPixel(2, 0, qRgb(0, 0, 255));  // 28
    sixteen.setPixel(3, 0, qRgb(255, 255, 255));
    const QImage out = applyThreshold(sixteen, 100);
    EXPECT_EQ(out.format(), QImage::Format_RGB32);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(2, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(3, 0), qRgb(255, 255, 255));

    // Alpha must not weigh into the grey: 250 scaled by 40 / 255 is about 39, which would turn the
    // first pixel black at level 128.
    QImage glass(2, 1, QImage::Format_ARGB32);
    glass.setPixel(0, 0, qRgba(250, 250, 250, 40));
    glass.setPixel(1, 0, qRgba(10, 10, 10, 200));
    const QImage kept = applyThreshold(glass, 128);
    EXPECT_EQ(kept.pixel(0, 0), qRgba(255, 255, 255, 40));
    EXPECT_EQ(kept.pixel(1, 0), qRgba(0, 0, 0, 200));
}

TEST(Threshold, EveryRowOfAPaddedPicture) {
    // 1001 pixels of 3 bytes: each row padded to 3004 bytes.
    QImage source(1001, 7, QImage::Format_RGB888);
    ASSERT_EQ(source.bytesPerLine(), 3004);
    source.fill(Qt::white);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, (x + y) % 3 == 0 ? qRgb(175, 175, 175) : qRgb(176, 176, 176));
    // The two greys lie on either side of the level, and the stripes shift by one pixel a row, so
    // a row read from the wrong offset shows.
    const QImage out = applyThreshold(source, 176);
    // Mismatches are counted so that a broken loop gives one failure, not up to 7007.
    int wrong = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            wrong += out.pixel(x, y) != ((x + y) % 3 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    EXPECT_EQ(wrong, 0);
}

// Sums such as 0.95 + 0.1 are not exact in binary, so the text must be rounded. It keeps at least
// one decimal ("1.0"), where an angle drops it ("3").
TEST(Threshold, FieldText) {
    EXPECT_EQ(thresholdText(0.31 - 0.1), u"0.21"_s);
    EXPECT_EQ(thresholdText(0.95 + 0.1), u"1.05"_s);
    EXPECT_EQ(thresholdText(0.9 + 0.1), u"1.0"_s);
    EXPECT_EQ(thresholdText(0.5 + 0.1), u"0.6"_s);
    EXPECT_EQ(thresholdText(0.01 - 0.1), u"-0.09"_s);
    EXPECT_EQ(thresholdText(0.1 - 0.1), u"0.0"_s);
}

// The rectangle turns about its top-left corner at the origin, with y pointing down, so positive
// angles are clockwise. At 90° the point (0, 50) goes to (-50, 0) and (100, 0) to (0, 100), which
// gives the bounds below.
TEST(Rotation, BoundsOfTheTurnedRectangle) {
    const auto turned = [](double w, double h, float degrees) {
        // In float the cosine of 90° is not exactly 0, hence the tolerances.
        const float r = 3.14159265f * degrees / 180.0f;
        return rotatedBounds(w, h, std::cos(r), std::sin(r));
    };
    const QRectF quarter = turned(100, 50, 90);
    EXPECT_NEAR(quarter.left(), -50, 1e-4);
    EXPECT_NEAR(quarter.top(), 0, 1e-4);
    EXPECT_NEAR(quarter.width(), 50, 1e-4);
    EXPECT_NEAR(quarter.height(), 100, 1e-4);
    const QRectF two = turned(100, 50, 2);
    EXPECT_NEAR(two.left(), -50 * std::sin(2 * M_PI / 180), 1e-4);
    EXPECT_NEAR(two.width(), 100 * std::cos(2 * M_PI / 180) + 50 * std::sin(2 * M_PI / 180), 1e-4);
    const QRectF back = turned(100, 50, -2);
    EXPECT_NEAR(back.top(), -100 * std::sin(2 * M_PI / 180), 1e-4);
}

// At 100 × 50 each pixel has its own colour, far more than a palette holds. Converting to Indexed8
// therefore loses colours, and callers must compare with the converted picture, not with the
// formula.
QImage pattern(QSize size, QImage::Format format) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2 % 256, y * 5 % 256, (x * y) % 256));
    return image.convertToFormat(format);
}

TEST(Rotation, AQuarterTurnMovesEveryPixel) {
    for (QImage::Format format :
         {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_Indexed8}) {
        const QImage source = pattern({100, 50}, format);
        const QImage out = rotateBitmap(source, 90);
        ASSERT_EQ(out.size(), QSize(50, 100));
        EXPECT_EQ(out.format(), QImage::Format_RGB888);
        int wrong = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)  // clockwise: the top row becomes the right column
                wrong += out.pixel(49 - y, x) != source.pixel(x, y);
        EXPECT_EQ(wrong, 0) << format;
        // The other way round, the top-left pixel ends at the bottom left.
        const QImage back = rotateBitmap(source, -90);
        EXPECT_EQ(back.pixel(0, 99), source.pixel(0, 0));
        EXPECT_EQ(rotateBitmap(source, 0), source.convertToFormat(QImage::Format_RGB888));
    }
}

TEST(Rotation, ASmallTurnFitsTheCanvasWithBlackCorners) {
    QImage source(100, 50, QImage::Format_RGB888);
    source.fill(qRgb(240, 200, 100));
    const QImage out = rotateBitmap(source, 2);
    // The exact bounds are 100 cos 2° + 50 sin 2° = 101.68 wide and 100 sin 2° + 50 cos 2° = 53.46
    // high; the canvas takes the nearest whole numbers.
    ASSERT_EQ(out.size(), QSize(102, 53));
    for (QPoint corner : {QPoint(0, 0), QPoint(101, 52)})
        EXPECT_EQ(out.pixel(corner), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(51, 26), qRgb(240, 200, 100));
    // The turned picture touches every edge of the canvas.
    const auto anyLit = [&](QPoint from, QPoint step, int n) {
        for (int i = 0; i < n; ++i)
            if (out.pixel(from + i * step) != qRgb(0, 0, 0))
                return true;
        return false;
    };
    EXPECT_TRUE(anyLit({0, 0}, {1, 0}, 102));
    EXPECT_TRUE(anyLit({0, 52}, {1, 0}, 102));
    EXPECT_TRUE(anyLit({0, 0}, {0, 1}, 53));
    EXPECT_TRUE(anyLit({101, 0}, {0, 1}, 53));
    // Only pure black counts; a pixel mixed with the picture's colour along a slanted edge does
    // not.
    int black = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            black += out.pixel(x, y) == qRgb(0, 0, 0);
    // Four wedges of about 0.5 × 100 × 3.5 + 0.5 × 50 × 1.7 pixels each pair.
    EXPECT_GT(black, 150);
    EXPECT_LT(black, 300);
}

TEST(Rotation, TransparencyLiesOverBlack) {
    QImage source(4, 4, QImage::Format_ARGB32);
    source.fill(qRgba(255, 255, 255, 128));
    const QImage out = rotateBitmap(source, 0);
    EXPECT_EQ(out.format(), QImage::Format_RGB888);
    // White at alpha 128 over black is 255 × 128 / 255 = 128, give or take one for rounding.
    EXPECT_NEAR(qRed(out.pixel(1, 1)), 128, 1);
}

TEST(Rotation, AngleText) {
    EXPECT_EQ(angleText(2 + 1), u"3"_s);
    EXPECT_EQ(angleText(1.5 + 1), u"2.5"_s);
    EXPECT_EQ(angleText(0 - 1), u"-1"_s);
    EXPECT_EQ(angleText(2.1 + 1), u"3.1"_s);
    EXPECT_EQ(angleText(1234.5), u"1234.5"_s);
}

TEST(Numbers, RealFieldValues) {
    EXPECT_EQ(parseReal(u" 2.5 "_s), 2.5);
    EXPECT_EQ(parseReal(u"-3"_s), -3.0);
    // "nan" and "inf" are refused although they name doubles, and 1e999 because it overflows one.
    for (const QString& bad : {u""_s, u"abc"_s, u"1.2.3"_s, u"nan"_s, u"inf"_s, u"1e999"_s})
        EXPECT_THROW(parseReal(bad), Error) << bad.toStdString();
}

}  // namespace
}  // namespace moye
