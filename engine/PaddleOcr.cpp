/*
 * Finds the text on a page picture and reads it with two ONNX models that share one runtime.
 * detect() runs the first model and turns its map of probabilities into boxes; crop() cuts a box
 * out of the picture as a level line; recognize() takes such lines in batches through the second
 * model and decodes its output with the keys file. The constructor loads both models and the keys,
 * and throws rather than leave a set that does not fit together. The models' working memory is
 * handed back around each detection and after each recognition.
 */
#include "engine/PaddleOcr.h"

#include "engine/ColumnLine.h"
#include "engine/CtcDecoder.h"
#include "engine/ModelInput.h"
#include "engine/OnnxRuntime.h"
#include "engine/RecognizerInput.h"
#include "engine/TextDetection.h"
#include "platform/Error.h"

#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <future>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cmath>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Gives one key for each line of the file. A blank line in the middle stays as an empty key, so
// that the keys after it keep their index; only the empty piece after the final line break goes:
// "a\nb\n" splits into three pieces and gives two keys.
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
    // The fused models (scripts/fuse-model.py) give the same results in about half the
    // time; a folder laid out before them still works with the models as published.
    auto model = [&](const QString& name) {
        // Chosen for each model on its own, so one may be fused and the other not. The second path
        // is returned unchecked: when that file is missing too, loading the session throws with
        // its name.
        const QString fused = dir.filePath(u"models/ch_PP-OCRv4_"_s + name + u"_fused.onnx"_s);
        return QFileInfo::exists(fused)
                   ? fused
                   : dir.filePath(u"models/ch_PP-OCRv4_"_s + name + u"_infer.onnx"_s);
    };
    return {dir.filePath(u"libonnxruntime.so.1"_s), model(u"det"_s), model(u"rec"_s),
            dir.filePath(u"models/ppocr_keys_v1.txt"_s)};
}

namespace {

// The models' working buffers are large, short-lived and of a new size with every
// picture; glibc keeps freed ones in its heaps, so the process would stay at its largest
// size after one page (measured: 300 MB resident after a page, 150 MB when handed back).
void returnFreedMemory(onnx::Runtime& runtime) {
    runtime.handBackMemory();
#ifdef __GLIBC__
    // The call above unmaps the runtime's large blocks; this one covers what malloc holds, such as
    // that allocator's blocks under 1 MB.
    malloc_trim(0);
#endif
}

}  // namespace

PaddleOcr::PaddleOcr(const Files& files, int threads)
    : runtime_(onnx::Runtime::load(files.library)) {
    // A model's load is one thread's work (a quarter of a second each): the two load side
    // by side. Should the detector fail, the recognizer's load is waited for and dropped.
    std::future<std::unique_ptr<onnx::Session>> recognizer = std::async(std::launch::async, [&] {
        // Uses this object and files by reference from another thread, which holds because the
        // future's destructor waits for the thread even when the constructor throws.
        return std::make_unique<onnx::Session>(runtime_, files.recognizer, threads);
    });
    detector_ = std::make_unique<onnx::Session>(runtime_, files.detector, threads);
    // An error thrown while the recognizer loaded comes out here.
    recognizer_ = recognizer.get();
    keys_ = readKeys(files.keys);
    for (const QString& key : keys_)
        for (char32_t c : key.toUcs4())
            known_.insert(c);
    // A keys file of another model would give wrong characters everywhere: check it
    // against the model once, on a tiny picture.
    std::vector<float> input(size_t(3 * kRecognizerLineHeight * kRecognizerLineHeight), 1.0f);
    const int64_t shape[] = {1, 3, kRecognizerLineHeight, kRecognizerLineHeight};
    const onnx::Tensor out = recognizer_->run(input, shape);
    if (out.shape.size() != 3 || out.shape[2] != classCount())
        throw Error(u"识别字表文件与识别模型不符："_s + QFileInfo(files.keys).fileName());
}

PaddleOcr::~PaddleOcr() = default;

std::vector<TextBox> PaddleOcr::detect(const QImage& picture, int maxSide) const {
    // The constructor's trial run, or a recognize() that threw, leaves freed blocks with the
    // runtime; they go before the detector asks for its own.
    returnFreedMemory(*runtime_);
    DetectorInput in = detectorInput(picture, maxSide);
    const int64_t shape[] = {1, 3, in.height, in.width};
    onnx::Tensor out = detector_->run(in.tensor, shape);
    in.tensor = {};
    // The map below is a view with one float for each input pixel, so a shorter output would be
    // read past its end.
    if (out.data.size() != size_t(in.width) * size_t(in.height))
        throw Error(u"文字检测模型的输出不符。"_s);
    const cv::Mat probability(in.height, in.width, CV_32FC1, out.data.data());
    std::vector<TextBox> boxes = regionsOf(probability, picture.size());
    // Only now, since probability points into this data, and before the trim, so that its memory
    // can go too.
    out = {};
    returnFreedMemory(*runtime_);
    return boxes;
}

QImage PaddleOcr::crop(const QImage& picture, const TextBox& box) {
    const QImage straight = straightened(picture, box.corners);
    if (straight.height() < kColumnShape * straight.width())
        return straight;
    const cv::Mat line = uprightLine(matView(straight));
    // Copied because the QImage only borrows the Mat's pixels, which go when line does. The step
    // is passed because Mat rows need no padding: 10 pixels take 30 bytes, where QImage would
    // assume 32.
    return QImage(line.data, line.cols, line.rows, int(line.step), QImage::Format_RGB888).copy();
}

// The corners run clockwise from the top left. Each side takes the longer of its two opposite
// edges: (0,0), (100,0), (104,20), (0,22) gives 104 by 22.
QImage PaddleOcr::straightened(const QImage& picture, const QPolygonF& q) {
    const QImage source = rgb888(picture);
    auto length = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    const int w = std::max(1, int(std::lround(std::max(length(q[0], q[1]), length(q[3], q[2])))));
    const int h = std::max(1, int(std::lround(std::max(length(q[0], q[3]), length(q[1], q[2])))));
    const cv::Point2f from[4] = {{float(q[0].x()), float(q[0].y())},
                                 {float(q[1].x()), float(q[1].y())},
                                 {float(q[2].x()), float(q[2].y())},
                                 {float(q[3].x()), float(q[3].y())}};
    const cv::Point2f to[4] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    cv::Mat straight;
    // Where a corner lies outside the picture, the edge pixels are repeated instead of filling in
    // black, which could look like ink.
    cv::warpPerspective(matView(source), straight, cv::getPerspectiveTransform(from, to),
                        cv::Size(w, h), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    return QImage(straight.data, straight.cols, straight.rows, int(straight.step),
                  QImage::Format_RGB888)
        .copy();
}

// Results stand in the order of lines, whatever order the batches take them in; lines beyond the
// end of rows count as false.
std::vector<TextRead> PaddleOcr::recognize(const std::vector<QImage>& lines,
                                           const std::vector<bool>& rows,
                                           const LineRead& lineRead) const {
    std::vector<double> ratio(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        ratio[i] = readingRatio(lines[i], i < rows.size() && rows[i]);
    std::vector<TextRead> results(lines.size());
    for (const RecognizerBatch& batch : planBatches(ratio)) {
        const size_t n = batch.lines.size();
        const size_t plane = size_t(kRecognizerLineHeight) * size_t(batch.width);
        std::vector<float> input(n * 3 * plane, 0.0f);
        std::vector<int> widths(n);
        for (size_t k = 0; k < n; ++k) {
            widths[k] = lineInputWidth(ratio[batch.lines[k]], batch.width);
            writeLineInput(lines[batch.lines[k]], widths[k], batch.width,
                           input.data() + k * 3 * plane);
        }
        const int64_t shape[] = {int64_t(n), 3, kRecognizerLineHeight, batch.width};
        const onnx::Tensor out = recognizer_->run(input, shape);
        if (out.shape.size() != 3 || out.shape[0] != int64_t(n) || out.shape[2] != classCount())
            throw Error(u"文字识别模型的输出不符。"_s);
        const size_t steps = size_t(out.shape[1]), classes = size_t(out.shape[2]);
        for (size_t k = 0; k < n; ++k) {
            // The steps span the whole batch width, so a narrower line owns only its share: 160 of
            // 320 pixels with 40 steps gives 20.
            const CtcSteps line{out.data.data() + k * steps * classes, steps, classes,
                                double(steps) * widths[k] / batch.width};
            TextRead& read = results[batch.lines[k]];
            read.characters = decodeCtc(line, keys_);
            read.text = textOf(read.characters);
            read.confidence = meanConfidence(read.characters);
        }
        // Called on this thread after each batch, so lines are reported in batch order, and those
        // already reported stay so if a later batch throws.
        if (lineRead)
            for (size_t line : batch.lines)
                lineRead(line, results[line]);
    }
    returnFreedMemory(*runtime_);
    return results;
}

}  // namespace moye
