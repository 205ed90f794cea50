#include "engine/PaddleOcr.h"

#include "engine/ColumnLine.h"
#include "engine/OnnxRuntime.h"
#include "platform/Error.h"

#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cmath>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Figures of PaddleOCR's own inference defaults for these models.
constexpr float kPixelThreshold = 0.3f;  // probability that makes a pixel text
constexpr float kBoxThreshold = 0.6f;    // mean probability that makes a region text
constexpr double kUnclipRatio = 1.5;     // the detector marks shrunk text; grow it back
constexpr int kMaxRegions = 1000;
// Runners-up of a recognized character worth keeping, and how likely they must be.
constexpr size_t kAlternatives = 4;
constexpr float kAlternativeFloor = 0.01f;
constexpr int kLineHeight = 48;  // the recognizer's input height
constexpr int kBatch = 6;
// Widths of the lines of one batch together, in pixels at the recognizer's height: the
// model's working memory grows with it (measured: six full A4 lines at once took the
// process past 500 MB).
constexpr int kBatchWidth = 3600;
// Printed rows are read narrowed to this share of their width: the recognizer's time
// grows with the width, and it was trained on long lines squeezed into 320 pixels.
// Measured on the corpus: 0.85 reads every horizontal page at least as well as the full
// width (0.75 and narrower misread 曰 as 日 and drop word spaces); columns set upright
// are already set close and stay as they are.
constexpr double kRowSqueeze = 0.85;

// The models were trained on pictures read in B, G, R channel order.
constexpr int kSourceChannel[3] = {2, 1, 0};  // model plane -> channel of an RGB888 pixel

QImage rgb(const QImage& picture) {
    return picture.format() == QImage::Format_RGB888
               ? picture
               : picture.convertToFormat(QImage::Format_RGB888);
}

// A view of an RGB888 picture (no copy; the picture must outlive it).
cv::Mat view(const QImage& rgbPicture) {
    return cv::Mat(rgbPicture.height(), rgbPicture.width(), CV_8UC3,
                   const_cast<uchar*>(rgbPicture.constBits()), size_t(rgbPicture.bytesPerLine()));
}

// The four corners of a rectangle clockwise from the top left (PaddleOCR's order).
std::array<cv::Point2f, 4> orderedCorners(const cv::RotatedRect& rect) {
    cv::Point2f p[4];
    rect.points(p);
    std::sort(p, p + 4, [](auto a, auto b) { return a.x < b.x; });
    const auto [tl, bl] = p[0].y <= p[1].y ? std::pair{p[0], p[1]} : std::pair{p[1], p[0]};
    const auto [tr, br] = p[2].y <= p[3].y ? std::pair{p[2], p[3]} : std::pair{p[3], p[2]};
    return {tl, tr, br, bl};
}

// Mean probability inside the polygon.
float regionScore(const cv::Mat& probability, const std::array<cv::Point2f, 4>& corners) {
    std::vector<cv::Point> points;
    for (const cv::Point2f& c : corners)
        points.emplace_back(int(std::lround(c.x)), int(std::lround(c.y)));
    const cv::Rect bounds =
        cv::boundingRect(points) & cv::Rect(0, 0, probability.cols, probability.rows);
    if (bounds.empty())
        return 0;
    cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8UC1);
    for (cv::Point& p : points)
        p -= bounds.tl();
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(1));
    return float(cv::mean(probability(bounds), mask)[0]);
}

QStringList readKeys(const QString& path) {
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.exists())
        throw Error(u"找不到识别字表文件："_s + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"识别字表文件无法读取："_s + name);
    QStringList keys;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        keys << QString::fromUtf8(line);
    }
    if (!keys.isEmpty() && keys.last().isEmpty())
        keys.removeLast();
    return keys;
}

}  // namespace

PaddleOcr::Files PaddleOcr::Files::in(const QString& folder) {
    const QDir dir(folder);
    return {dir.filePath(u"libonnxruntime.so.1"_s),
            dir.filePath(u"models/ch_PP-OCRv4_det_infer.onnx"_s),
            dir.filePath(u"models/ch_PP-OCRv4_rec_infer.onnx"_s),
            dir.filePath(u"models/ppocr_keys_v1.txt"_s)};
}

namespace {

// The models' working buffers are large, short-lived and of a new size with every
// picture; glibc keeps freed ones in its heaps, so the process would stay at its largest
// size after one page (measured: 300 MB resident after a page, 150 MB when handed back).
void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

PaddleOcr::PaddleOcr(const Files& files, int threads)
    : runtime_(onnx::Runtime::load(files.library)),
      detector_(std::make_unique<onnx::Session>(runtime_, files.detector, threads)),
      recognizer_(std::make_unique<onnx::Session>(runtime_, files.recognizer, threads)),
      keys_(readKeys(files.keys)) {
    for (const QString& key : keys_)
        for (char32_t c : key.toUcs4())
            known_.insert(c);
    // A keys file of another model would give wrong characters everywhere: check it
    // against the model once, on a tiny picture.
    std::vector<float> input(size_t(3 * kLineHeight * kLineHeight), 1.0f);
    const int64_t shape[] = {1, 3, kLineHeight, kLineHeight};
    const onnx::Tensor out = recognizer_->run(input, shape);
    if (out.shape.size() != 3 || out.shape[2] != classCount())
        throw Error(u"识别字表文件与识别模型不符："_s + QFileInfo(files.keys).fileName());
}

PaddleOcr::~PaddleOcr() = default;

std::vector<TextBox> PaddleOcr::detect(const QImage& picture, int maxSide) const {
    returnFreedMemory();
    const QImage source = rgb(picture);
    const int w = source.width(), h = source.height();
    const double scale = std::max(w, h) > maxSide ? double(maxSide) / std::max(w, h) : 1.0;
    const int dw = std::max(32, int(std::lround(w * scale / 32)) * 32);
    const int dh = std::max(32, int(std::lround(h * scale / 32)) * 32);
    cv::Mat resized;
    cv::resize(view(source), resized, cv::Size(dw, dh), 0, 0, cv::INTER_LINEAR);

    static constexpr float mean[3] = {0.485f, 0.456f, 0.406f};
    static constexpr float stdev[3] = {0.229f, 0.224f, 0.225f};
    const size_t plane = size_t(dw) * size_t(dh);
    std::vector<float> input(3 * plane);
    for (int y = 0; y < dh; ++y) {
        const uchar* row = resized.ptr<uchar>(y);
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < 3; ++c)
                input[size_t(c) * plane + size_t(y) * size_t(dw) + size_t(x)] =
                    (row[x * 3 + kSourceChannel[c]] / 255.0f - mean[c]) / stdev[c];
    }
    resized.release();
    const int64_t shape[] = {1, 3, dh, dw};
    onnx::Tensor out = detector_->run(input, shape);
    input = {};
    if (out.data.size() != plane)
        throw Error(u"文字检测模型的输出不符。"_s);
    const cv::Mat probability(dh, dw, CV_32FC1, out.data.data());
    cv::Mat text = probability > kPixelThreshold;

    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(text, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    std::vector<TextBox> boxes;
    const double sx = double(w) / dw, sy = double(h) / dh;
    for (size_t i = 0; i < contours.size() && i < size_t(kMaxRegions); ++i) {
        const cv::RotatedRect shrunk = cv::minAreaRect(contours[i]);
        if (std::min(shrunk.size.width, shrunk.size.height) < 3)
            continue;
        const float score = regionScore(probability, orderedCorners(shrunk));
        if (score < kBoxThreshold)
            continue;
        // Grow the region by area * ratio / perimeter on every side.
        const double area = double(shrunk.size.width) * shrunk.size.height;
        const double perimeter = 2.0 * (shrunk.size.width + shrunk.size.height);
        const float grow = float(2 * area * kUnclipRatio / perimeter);
        const cv::RotatedRect grown(shrunk.center,
                                    cv::Size2f(shrunk.size.width + grow, shrunk.size.height + grow),
                                    shrunk.angle);
        if (std::min(grown.size.width, grown.size.height) < 5)
            continue;
        TextBox box;
        box.score = score;
        for (const cv::Point2f& c : orderedCorners(grown))
            box.corners << QPointF(std::clamp(c.x * sx, 0.0, double(w)),
                                   std::clamp(c.y * sy, 0.0, double(h)));
        boxes.push_back(box);
    }
    out = {};
    returnFreedMemory();
    return boxes;
}

QImage PaddleOcr::crop(const QImage& picture, const TextBox& box) {
    const QImage source = rgb(picture);
    const QPolygonF& q = box.corners;
    auto length = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    const int w = std::max(1, int(std::lround(std::max(length(q[0], q[1]), length(q[3], q[2])))));
    const int h = std::max(1, int(std::lround(std::max(length(q[0], q[3]), length(q[1], q[2])))));
    const cv::Point2f from[4] = {{float(q[0].x()), float(q[0].y())},
                                 {float(q[1].x()), float(q[1].y())},
                                 {float(q[2].x()), float(q[2].y())},
                                 {float(q[3].x()), float(q[3].y())}};
    const cv::Point2f to[4] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    cv::Mat straight;
    cv::warpPerspective(view(source), straight, cv::getPerspectiveTransform(from, to),
                        cv::Size(w, h), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    if (h >= 1.5 * w)
        straight = uprightLine(straight);
    return QImage(straight.data, straight.cols, straight.rows, int(straight.step),
                  QImage::Format_RGB888)
        .copy();
}

std::vector<TextRead> PaddleOcr::recognize(const std::vector<QImage>& lines,
                                           const std::vector<bool>& rows) const {
    std::vector<TextRead> results(lines.size());
    std::vector<double> ratio(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        ratio[i] = (i < rows.size() && rows[i] ? kRowSqueeze : 1.0) * double(lines[i].width()) /
                   std::max(1, lines[i].height());
    // Lines of like shape share a batch, so little of a batch is padding.
    std::vector<size_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ratio[a] < ratio[b]; });

    for (size_t first = 0; first < order.size();) {
        // As many lines as fit the batch's width budget (all as wide as the widest).
        size_t n = 0;
        double widest = 320.0 / kLineHeight;
        while (first + n < order.size() && n < size_t(kBatch)) {
            const double w = std::max(widest, ratio[order[first + n]]);
            if (n > 0 && w * kLineHeight * double(n + 1) > kBatchWidth)
                break;
            widest = w;
            ++n;
        }
        const int batchWidth = int(std::ceil(kLineHeight * widest));
        const size_t plane = size_t(kLineHeight) * size_t(batchWidth);
        std::vector<float> input(n * 3 * plane, 0.0f);
        for (size_t k = 0; k < n; ++k) {
            const QImage line = rgb(lines[order[first + k]]);
            const int width =
                std::clamp(int(std::ceil(kLineHeight * ratio[order[first + k]])), 1, batchWidth);
            cv::Mat resized;
            cv::resize(view(line), resized, cv::Size(width, kLineHeight), 0, 0, cv::INTER_LINEAR);
            float* base = input.data() + k * 3 * plane;
            for (int y = 0; y < kLineHeight; ++y) {
                const uchar* row = resized.ptr<uchar>(y);
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        base[size_t(c) * plane + size_t(y) * size_t(batchWidth) + size_t(x)] =
                            row[x * 3 + kSourceChannel[c]] / 127.5f - 1.0f;
            }
        }
        const int64_t shape[] = {int64_t(n), 3, kLineHeight, batchWidth};
        const onnx::Tensor out = recognizer_->run(input, shape);
        if (out.shape.size() != 3 || out.shape[0] != int64_t(n) || out.shape[2] != classCount())
            throw Error(u"文字识别模型的输出不符。"_s);
        const size_t steps = size_t(out.shape[1]), classes = size_t(out.shape[2]);
        // Greedy CTC: the most likely class per step; repeats and blanks dropped.
        for (size_t k = 0; k < n; ++k) {
            TextRead& read = results[order[first + k]];
            size_t previous = 0;
            for (size_t t = 0; t < steps; ++t) {
                const float* p = out.data.data() + (k * steps + t) * classes;
                const size_t best = size_t(std::max_element(p, p + classes) - p);
                if (best != 0 && best != previous) {
                    const QString key =
                        best - 1 < size_t(keys_.size()) ? keys_[qsizetype(best - 1)] : u" "_s;
                    // The runners-up this step, if likely at all.
                    QList<char32_t> alternatives;
                    std::array<size_t, kAlternatives> top{};  // class 0 (blank) marks none
                    for (size_t c = 1; c + 1 < classes; ++c) {
                        if (c == best || p[c] < kAlternativeFloor || p[c] <= p[top.back()])
                            continue;
                        size_t slot = top.size() - 1;
                        for (; slot > 0 && p[c] > p[top[slot - 1]]; --slot)
                            top[slot] = top[slot - 1];
                        top[slot] = c;
                    }
                    for (size_t c : top)
                        if (c != 0 && c - 1 < size_t(keys_.size()))
                            alternatives << keys_[qsizetype(c - 1)].toUcs4().value(0);
                    for (char32_t c : key.toUcs4())
                        read.characters << ReadChar{c, p[best], alternatives};
                }
                previous = best;
            }
            while (!read.characters.isEmpty() && QChar::isSpace(read.characters.first().c))
                read.characters.removeFirst();
            while (!read.characters.isEmpty() && QChar::isSpace(read.characters.last().c))
                read.characters.removeLast();
            read.text = textOf(read.characters);
            double sum = 0;
            for (const ReadChar& c : read.characters)
                sum += c.confidence;
            read.confidence =
                read.characters.isEmpty() ? 0.0f : float(sum / double(read.characters.size()));
        }
        first += n;
    }
    returnFreedMemory();
    return results;
}

}  // namespace moye
