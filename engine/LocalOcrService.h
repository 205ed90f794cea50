#pragma once

#include "engine/TesseractPool.h"
#include "engine/TextLayout.h"
#include "net/LocalService.h"
#include "net/ServiceReplies.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <mutex>
#include <utility>

namespace moye {

class PaddleOcr;
class ScriptConverter;
struct DeploySettings;

// Where the PP-OCR runtime and models are, and how many threads one recognition uses.
struct EngineSetup {
    QString folder;        // holds libonnxruntime.so.1 and models/
    int threads = 0;       // 0: all cores
    QString openccFolder;  // OpenCC's data for traditional pages; empty: the library's own
    // From the deploy settings EngineFolder (empty: the program's folder; relative: from
    // it), EngineThreads and OpenccFolder (relative: from the program's folder).
    static EngineSetup from(const DeploySettings& settings, const QString& programFolder);
};

// A line or column read from a picture, with where it is.
struct ReadItem {
    TextItem item;
    QString text;
    float confidence = 0;        // 0..1
    Reading characters;          // PP-OCR's characters with their probabilities
    bool fromTesseract = false;  // Tesseract's traditional model changed the reading
};

// A page read: its items in reading order, and an account of every detected region.
struct PageReading {
    QList<ReadItem> items;  // items read as nothing are left out
    int regions = 0;        // regions the detector found
    // Regions that are not in the text, each with the reason.
    QList<std::pair<int, QString>> dropped;
};

// The lines of text the items make: an item that goes on the line before it joins it
// after its separator (the cells of a table row, parts of a line far apart).
QList<RecognizedLine> joinedLines(const QList<ReadItem>& items);

// The punctuation of every line none of whose parts is Chinese in its half-width forms (a
// row of a table of contents, its page number a cell apart): see
// halfWidthPunctuationInLatin.
void latinLinesInHalfWidth(QList<ReadItem>& items);

// The embedded recognition service: answers the token and recognition operations of
// the OCR service contract in-process, in the cloud's reply forms, so nothing
// downstream of the HTTP client knows the difference. Chinese and English go through
// PP-OCR (detection, reading order from the detected boxes, recognition); lines of
// traditional text that PP-OCR's character list cannot hold are read again by
// Tesseract's traditional models; other languages go to Tesseract alone.
// Thread-safe: requests arrive on worker threads; the PP-OCR models are loaded once, by
// the first request that needs them, and shared; each Tesseract engine serves one
// request at a time.
class LocalOcrService : public LocalService {
public:
    // Set up from the deploy settings of the running program.
    LocalOcrService();
    explicit LocalOcrService(EngineSetup setup);
    ~LocalOcrService();

    ServiceReply handle(const QByteArray& method, const QUrl& url, const QByteArray& body) override;

    // The PP-OCR pipeline, loaded on the first call. Throws moye::Error naming the file
    // that is missing or damaged (and tries again on the next call).
    std::shared_ptr<const PaddleOcr> paddleOcr();

    // Chinese and English text of a picture in reading order: what the recognition
    // operations answer, before the reply form. detectSide: the longer side the picture
    // is scaled to for detection. Throws moye::Error.
    PageReading readPage(const QImage& picture, int detectSide, bool chinese);
    // The same for a page that may come on its side or upside down (a scan fed the wrong
    // way, a photo taken across): a reading that is garbage is tried again with the page
    // turned, and the turned reading's places are given in the picture as it came.
    PageReading readPageAnyWayUp(const QImage& picture, int detectSide);

    // The longer side of the picture for text detection, for the usual and the
    // high-accuracy operations (small print is detected again larger).
    static constexpr int DetectSide = 960;
    static constexpr int AccurateDetectSide = 1280;

    // Refusal codes, as the cloud uses them.
    static constexpr int UnsupportedOperation = 3;
    static constexpr int InvalidParameter = 216100;
    static constexpr int EmptyImage = 216200;
    static constexpr int ImageFormatError = 216201;
    static constexpr int ImageSizeError = 216202;
    static constexpr int RecognizeError = ServiceCannotRun;

private:
    ServiceReply token() const;
    ServiceReply recognize(const QString& operation, const QByteArray& body);
    QList<RecognizedLine> readWithTesseract(const QStringList& horizontal,
                                            const QStringList& vertical, const QImage& picture);

    void traditionalFormsLeftIn(QList<ReadItem>& items);

    EngineSetup setup_;
    std::mutex scriptMutex_;
    std::unique_ptr<ScriptConverter> script_;  // made on the first traditional page
    std::mutex paddleMutex_;
    std::shared_ptr<const PaddleOcr> paddle_;
    TesseractPool tesseract_;
};

// The text regions of a picture, detected with its longer side scaled to detectSide, and
// again larger when the regions leave much of the page's ink outside.
std::vector<TextBox> detectText(const PaddleOcr& ocr, const QImage& picture, int detectSide);
// The same with the picture's grey copy and its ink threshold already made.
std::vector<TextBox> detectText(const PaddleOcr& ocr, const QImage& picture, const QImage& grey,
                                int threshold, int detectSide);

// The height of a page's print: the median short side of its lines and columns.
double printHeight(const std::vector<TextBox>& boxes);

// Whether a reading is that of a band of ornament, not of text: a few letters or figures
// repeated over and over.
bool isOrnament(const QString& text);

// A line that holds nothing but a full stop is read as "。", not as the letter the
// recognizer takes its ring for (its ink far lower than the page's lines of text).
void markAloneOnItsLine(QList<ReadItem>& items, const QImage& picture);

// Reply bodies in the cloud's forms.
QByteArray refusalReply(int code, const QString& message);

}  // namespace moye
