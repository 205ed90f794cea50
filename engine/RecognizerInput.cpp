#include "engine/RecognizerInput.h"

#include "engine/ModelInput.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace moye {
namespace {

constexpr int kBatch = 6;
// Widths of the lines of one batch together, in pixels at the recognizer's height: the
// model's working memory grows with it (measured: six full A4 lines at once took the
// process past 500 MB).
constexpr int kBatchWidth = 3600;
// The recognizer was trained on lines at least 320 pixels wide at its height: a shorter
// line is padded to that, not stretched.
constexpr double kMinRatio = 320.0 / kRecognizerLineHeight;
// Printed rows are read narrowed to this share of their width: the recognizer's time
// grows with the width, and it was trained on long lines squeezed into 320 pixels.
// Measured on the corpus: 0.85 reads every horizontal page at least as well as the full
// width (0.75 and narrower misread 曰 as 日 and drop word spaces); columns set upright
// are already set close and stay as they are.
constexpr double kRowSqueeze = 0.85;

}  // namespace

double readingRatio(const QImage& line, bool printedRow) {
    return (printedRow ? kRowSqueeze : 1.0) * double(line.width()) / std::max(1, line.height());
}

std::vector<RecognizerBatch> planBatches(const std::vector<double>& ratios) {
    std::vector<size_t> order(ratios.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return ratios[a] < ratios[b]; });
    std::vector<RecognizerBatch> batches;
    for (size_t first = 0; first < order.size();) {
        // As many lines as fit the width budget, all as wide as the widest.
        size_t n = 0;
        double widest = kMinRatio;
        while (first + n < order.size() && n < size_t(kBatch)) {
            const double w = std::max(widest, ratios[order[first + n]]);
            if (n > 0 && w * kRecognizerLineHeight * double(n + 1) > kBatchWidth)
                break;
            widest = w;
            ++n;
        }
        RecognizerBatch batch;
        batch.lines.assign(order.begin() + std::ptrdiff_t(first),
                           order.begin() + std::ptrdiff_t(first + n));
        batch.width = int(std::ceil(kRecognizerLineHeight * widest));
        batches.push_back(std::move(batch));
        first += n;
    }
    return batches;
}

int lineInputWidth(double ratio, int batchWidth) {
    return std::clamp(int(std::ceil(kRecognizerLineHeight * ratio)), 1, batchWidth);
}

void writeLineInput(const QImage& line, int width, int batchWidth, float* slot) {
    const QImage rgb = rgb888(line);
    cv::Mat resized;
    cv::resize(matView(rgb), resized, cv::Size(width, kRecognizerLineHeight), 0, 0,
               cv::INTER_LINEAR);
    const size_t plane = size_t(kRecognizerLineHeight) * size_t(batchWidth);
    for (int y = 0; y < kRecognizerLineHeight; ++y) {
        const uchar* row = resized.ptr<uchar>(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                slot[size_t(c) * plane + size_t(y) * size_t(batchWidth) + size_t(x)] =
                    row[x * 3 + kModelPlaneChannel[c]] / 127.5f - 1.0f;
    }
}

}  // namespace moye
