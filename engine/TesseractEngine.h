#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

#include "engine/CombineReadings.h"

namespace tesseract {
class TessBaseAPI;
}

namespace moye {

struct RecognizedLine {
    QString text;
    QRect box;  // in pixels of the picture given
};

struct Recognition {
    QList<RecognizedLine> lines;
    int meanConfidence = 0;  // 0..100
    bool failed = false;     // the engine gave no text at all (too large, degenerate)
    Reading characters;      // every character read, in reading order, with its confidence
};

// One Tesseract engine for one language set ("chi_sim+eng"), created once and reused.
// Not thread-safe: the owner serialises its use. Each recognition runs on the calling
// thread alone, without OpenMP worker threads.
class TesseractEngine {
public:
    // Throws moye::Error when the language data cannot be loaded.
    explicit TesseractEngine(const QString& languages);
    ~TesseractEngine();

    enum class Layout { Block, VerticalBlock, Line };
    // Recognises an 8-bit grey picture as one block of horizontal lines, as one block of
    // vertical text (each "line" then a column), or as a single line.
    Recognition recognize(const QImage& grey, Layout layout);

    // Languages whose data is installed.
    static QStringList installedLanguages();

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace moye
