#include "view/Threshold.h"

#include "platform/Rounding.h"

#include <QLocale>
#include <cmath>

namespace moye {

int thresholdLevel(double value) {
    double t = (1.0 - value) * 255.0;
    if (!(t > 0.0))
        return 0;
    if (t >= 256.0)
        return 256;
    // The field's decimals are meant exactly: 0.7 gives the tie 76.5, not the 76.50000000000001
    // of binary arithmetic.
    t = std::round(t * 1e6) / 1e6;
    return roundToInt(t);
}

namespace {

// The grey Round((30 R + 59 G + 11 B) / 100) reaches the level exactly when the weighted
// sum reaches this bound; a sum ending in 50 is a tie that goes to the even grey.
int weightedBound(int level) {
    return level % 2 == 0 ? 100 * level - 50 : 100 * level - 49;
}

void thresholdRgb32(const QImage& source, QImage& target, int bound) {
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(source.constScanLine(y));
        auto* out = reinterpret_cast<quint32*>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 p = in[x];
            const int sum =
                30 * int((p >> 16) & 0xff) + 59 * int((p >> 8) & 0xff) + 11 * int(p & 0xff);
            out[x] = (p & 0xff000000u) | (sum >= bound ? 0x00ffffffu : 0u);
        }
    }
}

// Loads and stores three bytes apart vectorise only with the byte shuffles of AVX2; the
// baseline x86-64 build runs them one by one, at twice the time of a copy. This line
// loop is built twice and the processor picks its version when the program loads.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
#define MOYE_SHUFFLING_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define MOYE_SHUFFLING_CLONES
#endif

MOYE_SHUFFLING_CLONES
void thresholdLine24(const uchar* __restrict in, uchar* __restrict out, int width, int bound,
                     int wr, int wb) {
    // Sums fit in 16 bits (at most 100 × 255), bounds too (−50 to 25551): twice the
    // pixels a vector register holds in 32 bits.
    const short w0 = short(wr), w2 = short(wb), limit = short(bound);
    for (int x = 0; x < width; ++x) {
        const short sum = short(w0 * in[3 * x] + 59 * in[3 * x + 1] + w2 * in[3 * x + 2]);
        const uchar v = sum >= limit ? 255 : 0;
        out[3 * x] = v;
        out[3 * x + 1] = v;
        out[3 * x + 2] = v;
    }
}

// Three bytes a pixel; `red` is the offset of red within the pixel (0 or 2).
void thresholdRgb24(const QImage& source, QImage& target, int bound, int red) {
    const int wr = red == 0 ? 30 : 11;
    const int wb = red == 0 ? 11 : 30;
    for (int y = 0; y < source.height(); ++y)
        thresholdLine24(source.constScanLine(y), target.scanLine(y), source.width(), bound, wr, wb);
}

}  // namespace

QImage applyThreshold(const QImage& source, int level) {
    if (source.isNull())
        return source;
    QImage input = source;
    switch (source.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
            break;
        default:
            // Palette, 16-bit and 1-bit pixels hold no three colour bytes; premultiplied
            // colour would not stay valid under its alpha.
            input = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                    : QImage::Format_RGB32);
            break;
    }
    QImage target(input.size(), input.format());
    if (target.isNull())
        return target;
    const int bound = weightedBound(level);
    if (input.format() == QImage::Format_RGB888)
        thresholdRgb24(input, target, bound, 0);
    else if (input.format() == QImage::Format_BGR888)
        thresholdRgb24(input, target, bound, 2);
    else
        thresholdRgb32(input, target, bound);
    return target;
}

QString thresholdText(double value) {
    // Rounded to two decimals; a second decimal of 0 is left off.
    const double hundredths = std::round(value * 100.0);
    const int decimals = std::fmod(hundredths, 10.0) == 0.0 ? 1 : 2;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(hundredths == 0.0 ? 0.0 : hundredths / 100.0, 'f', decimals);
}

}  // namespace moye
