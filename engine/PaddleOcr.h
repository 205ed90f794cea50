#pragma once

#include "engine/CombineReadings.h"
#include "engine/TextLayout.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace moye {

namespace onnx {
class Runtime;
class Session;
}  // namespace onnx

struct TextRead {
    QString text;
    float confidence = 0;  // mean probability of the characters read, 0..1
    Reading characters;    // the text's characters with the probability of each
};

// PaddleOCR's PP-OCR pipeline: DB text detection and CTC text recognition over the
// character list of the recognition model. Models are loaded in the constructor; the
// object is then immutable and may be used from several threads at once.
class PaddleOcr {
public:
    struct Files {
        QString library;     // libonnxruntime.so.1
        QString detector;    // ch_PP-OCRv4_det_fused.onnx, else ch_PP-OCRv4_det_infer.onnx
        QString recognizer;  // ch_PP-OCRv4_rec_fused.onnx, else ch_PP-OCRv4_rec_infer.onnx
        QString keys;        // ppocr_keys_v1.txt
        // The standard names inside a folder (models in its models/ subfolder).
        static Files in(const QString& folder);
    };
    // threads: for one model run (0: all cores). Throws moye::Error naming the file
    // that is missing or damaged.
    PaddleOcr(const Files& files, int threads);
    ~PaddleOcr();

    // Text regions of a picture scaled so that its longer side is maxSide (a multiple
    // of 32), in pixels of the picture itself, in no particular order.
    std::vector<TextBox> detect(const QImage& picture, int maxSide = 960) const;
    // A box at least this many times as tall as wide is a column (the shape the layout
    // calls a column).
    static constexpr double kColumnShape = 1.5;

    // The box cut out of the picture and straightened; a column becomes a line of its
    // characters, upright, read left to right.
    static QImage crop(const QImage& picture, const TextBox& box);
    // The area inside four corners (clockwise from the top left) cut out and straightened,
    // whatever its shape.
    static QImage straightened(const QImage& picture, const QPolygonF& corners);
    // Reads upright lines (as crop() gives them), one result per line. rows: which lines
    // are printed rows (read narrowed), not columns set upright; none when empty. lineRead,
    // when given, is called on the calling thread with each line's index and reading as
    // soon as its batch is read (lines of like width go together, not in their order).
    using LineRead = std::function<void(size_t, const TextRead&)>;
    std::vector<TextRead> recognize(const std::vector<QImage>& lines,
                                    const std::vector<bool>& rows = {},
                                    const LineRead& lineRead = {}) const;

    int classCount() const { return int(keys_.size()) + 2; }
    // Whether the recognizer can give this character at all.
    bool knows(char32_t c) const { return known_.contains(c); }

private:
    std::shared_ptr<onnx::Runtime> runtime_;
    std::unique_ptr<onnx::Session> detector_, recognizer_;
    QStringList keys_;  // index 0 of the model is the blank, the last a space
    QSet<char32_t> known_;
};

}  // namespace moye
