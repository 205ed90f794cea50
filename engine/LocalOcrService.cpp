#include "engine/LocalOcrService.h"

#include "engine/ColumnLine.h"
#include "engine/CombineReadings.h"
#include "engine/Geometry.h"
#include "engine/HanScript.h"
#include "engine/LineCrop.h"
#include "engine/MarkShapes.h"
#include "engine/PaddleOcr.h"
#include "engine/PageLayout.h"
#include "engine/PageSkew.h"
#include "engine/RegionSplit.h"
#include "engine/SidewaysText.h"
#include "engine/TextCleanup.h"
#include "engine/UnreadInk.h"
#include "engine/WordSpaces.h"
#include "platform/DeploySettings.h"
#include "platform/Error.h"
#include "text/ScriptConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTransform>
#include <QUrlQuery>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <optional>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

using Layout = TesseractEngine::Layout;

// Tesseract engines to try for a language code, best guess first. Chinese and English
// go to PP-OCR; these rows serve when a language has no PP-OCR model.
struct LanguageModels {
    QStringList horizontal;
    QStringList vertical;  // empty: the script is not set vertically
};

const QHash<QString, LanguageModels>& languageModels() {
    static const QHash<QString, LanguageModels> models = {
        {u"CHN_ENG"_s, {{u"chi_sim"_s, u"chi_tra"_s}, {u"chi_tra_vert"_s, u"chi_sim_vert"_s}}},
        {u"ENG"_s, {{u"eng"_s}, {}}},
        {u"POR"_s, {{u"por"_s}, {}}},
        {u"FRE"_s, {{u"fra"_s}, {}}},
        {u"GER"_s, {{u"deu"_s}, {}}},
        {u"ITA"_s, {{u"ita"_s}, {}}},
        {u"SPA"_s, {{u"spa"_s}, {}}},
        {u"RUS"_s, {{u"rus"_s}, {}}},
        {u"JAP"_s, {{u"jpn"_s}, {u"jpn_vert"_s}}},
        {u"KOR"_s, {{u"kor"_s}, {u"kor_vert"_s}}},
    };
    return models;
}

const QStringList kOperations = {u"general_basic"_s, u"general_enhanced"_s, u"accurate_basic"_s,
                                 u"handwriting"_s,   u"general"_s,          u"accurate"_s};

// A Tesseract model is good enough when the engine is this sure on average.
constexpr int kConfident = 85;
// Print whose lines are less than this many pixels high at the detector's scale is
// detected again larger (lines of 100-dpi pages and spreads come out run together or cut).
constexpr double kSmallPrint = 16.0;
// Below this share of the ink inside the detected regions the detector has missed text,
// and the page is detected again at a smaller scale for the lines it left out.
constexpr double kCovered = 0.97;
// A region found again overlaps one already found by this share of the smaller of the two.
constexpr double kSameRegion = 0.25;
// The other scale's regions replace the first's when they cover this much more of the ink
// (measured: 0.83 against 1.0 where columns were left out; within 0.03 elsewhere).
constexpr double kClearlyMore = 0.05;
// A region at least this many times as long as wide is a line (or a column).
constexpr double kLineLike = 3.0;
// Tesseract's reading is combined with PP-OCR's unless Tesseract is less sure than this
// (0..100): then it read something other than text.
constexpr int kTesseractSure = 30;
// A page with at least this many traditional-only characters per simplified-only one in
// PP-OCR's reading is traditional (measured: 0.83 and up on traditional pages, 0.012 at
// most on simplified ones).
constexpr double kTraditionalShare = 0.25;
// A run of marks the detector passed over is taken when Tesseract is this sure of it.
constexpr int kMarkRunSure = 45;
// ... and when at least this share of what it read is marks, not letters or figures.
constexpr double kMostlyMarks = 0.5;
// PP-OCR's reading of such a run is taken when it is this sure (0..1).
constexpr float kPaddleRunSure = 0.8f;
// A run that reads as text is taken when PP-OCR is this sure of at least so many characters.
constexpr float kPaddleTextRunSure = 0.8f;
constexpr qsizetype kFewestTextRunCharacters = 3;
// ... and when it is at least this many of the page's lines high (PP-OCR reads figures
// into a thin sliver of a rule).
constexpr double kLowestTextRun = 0.5;
// A long row (this many times as wide as high) read with less confidence than this is
// read again at its full width; a reading less sure than kWidenAbove is no text (an
// ornament, a picture's edge) whatever the width.
constexpr float kWidenBelow = 0.9f;
constexpr float kWidenAbove = 0.5f;
constexpr double kWidenLongerThan = 10.0;
// The wider reading is kept when it is surer by this much (a near tie is noise).
constexpr float kWiderSurer = 0.02f;
constexpr int kMinSide = 15;
// An ornament reads as a unit of this many letters or figures repeated at least
// kOrnamentRepeats times over most of its reading (see isOrnament).
constexpr std::pair<qsizetype, qsizetype> kOrnamentUnit = {2, 6};
constexpr qsizetype kOrnamentRepeats = 6;
constexpr double kOrnamentShare = 0.7;
// A part of a line read as one character with less confidence than this is a picture.
constexpr float kIconSure = 0.5f;
// ... and a part read unsure with fewer characters than this per line height of its
// length is a band of ornament.
constexpr double kFewestInABand = 0.4;
// A column is cut out for Tesseract with this much room around its ink.
constexpr int kColumnMargin = 6;
constexpr int kMaxSide = 4096;

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

qint64 newLogId() {
    return qint64(QRandomGenerator::global()->bounded(Q_INT64_C(1) << 62));
}

// Form fields of an application/x-www-form-urlencoded body.
QHash<QString, QByteArray> formFields(const QByteArray& body) {
    QHash<QString, QByteArray> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            continue;
        QByteArray value = pair.mid(eq + 1);
        value.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq))),
                      QByteArray::fromPercentEncoding(value));
    }
    return fields;
}

bool allInstalled(const QString& languages, const QStringList& installed) {
    for (const QString& l : languages.split(u'+'))
        if (!installed.contains(l))
            return false;
    return true;
}

// What a recognition request asks of the reply besides each line's words.
struct ReplyDetail {
    bool location = false;     // the operations with positions
    bool chars = false;        // recognize_granularity=small: each character's place
    bool probability = false;  // probability=true: the confidences
};

// One character of a reply entry: where it stands in the picture, and how sure the
// reader was (negative: not known).
struct EntryChar {
    QString text;
    QRect box;
    float confidence = -1;
    QStringList alternatives;  // the reader's runners-up, likeliest first
    bool disagreed = false;    // the two readers gave different characters here
};

// One entry of "words_result": a line (its items joined), with its characters where all
// of them are placed.
struct ReplyEntry {
    RecognizedLine line;
    QList<EntryChar> chars;
    bool placed = false;
    QList<float> itemConfidences;  // the items' own, for a line without characters
};

QJsonObject locationOf(const QRect& box) {
    return {{u"left"_s, box.left()},
            {u"top"_s, box.top()},
            {u"width"_s, box.width()},
            {u"height"_s, box.height()}};
}

// The line's probability as the cloud gives it: the mean, lowest and variance of its
// characters' confidences.
QJsonObject probabilityOf(const QList<float>& confidences) {
    double sum = 0, lowest = 1;
    for (float c : confidences) {
        sum += c;
        lowest = std::min(lowest, double(c));
    }
    const double mean = sum / double(confidences.size());
    double variance = 0;
    for (float c : confidences)
        variance += (c - mean) * (c - mean);
    variance /= double(confidences.size());
    return {{u"average"_s, mean}, {u"min"_s, lowest}, {u"variance"_s, variance}};
}

QJsonObject wordsEntry(const ReplyEntry& entry, const ReplyDetail& detail) {
    QJsonObject o{{u"words"_s, entry.line.text}};
    if (detail.location)
        o.insert(u"location"_s, locationOf(entry.line.box));
    QList<float> confidences;
    for (const EntryChar& c : entry.chars)
        if (c.confidence >= 0)
            confidences << c.confidence;
    if (confidences.isEmpty())
        confidences = entry.itemConfidences;
    if (detail.probability && !confidences.isEmpty())
        o.insert(u"probability"_s, probabilityOf(confidences));
    if (detail.chars && entry.placed) {
        QJsonArray chars;
        for (const EntryChar& c : entry.chars) {
            QJsonObject co{{u"char"_s, c.text}, {u"location"_s, locationOf(c.box)}};
            // Each character's own confidence: more than the cloud gives, same member name.
            if (detail.probability && c.confidence >= 0)
                co.insert(u"probability"_s, c.confidence);
            // What to pick from instead, beside the confidences: only asked for with them,
            // so the cloud's own reply forms stay as they are.
            if (detail.probability && !c.alternatives.isEmpty())
                co.insert(u"alternatives"_s, QJsonArray::fromStringList(c.alternatives));
            if (detail.probability && c.disagreed)
                co.insert(u"disagreed"_s, true);
            chars.append(co);
        }
        o.insert(u"chars"_s, chars);
    }
    return o;
}

}  // namespace

void latinLinesInHalfWidth(QList<ReadItem>& items) {
    for (qsizetype first = 0; first < items.size();) {
        qsizetype end = first + 1;
        while (end < items.size() && items[end].item.joinsPrevious)
            ++end;
        const bool chinese = std::any_of(items.begin() + first, items.begin() + end,
                                         [](const ReadItem& r) { return holdsChinese(r.text); });
        for (qsizetype i = first; i < end && !chinese; ++i)
            items[i].text = halfWidthPunctuationInLatin(items[i].text);
        first = end;
    }
}

QByteArray refusalReply(int code, const QString& message) {
    return json({{u"error_code"_s, code}, {u"error_msg"_s, message}, {u"log_id"_s, newLogId()}});
}

namespace {

// Tesseract reads cut-out text better with room around it: a white margin this wide,
// around the area and a couple of pixels of the picture beyond it (strokes on its edge).
constexpr int kCutOutMargin = 12;
constexpr int kCutOutRoom = 2;

// What of the picture a cut-out of an area holds: the area with a little more around it.
QRect cutOutArea(const QImage& picture, const QRect& area) {
    return area.adjusted(-kCutOutRoom, -kCutOutRoom, kCutOutRoom, kCutOutRoom)
        .intersected(picture.rect());
}

// A grey copy of a part of the picture with a white margin.
QImage greyCutOut(const QImage& picture, const QRect& area) {
    const QImage part = toGrey(picture.copy(cutOutArea(picture, area)));
    QImage out(part.width() + 2 * kCutOutMargin, part.height() + 2 * kCutOutMargin,
               QImage::Format_Grayscale8);
    out.fill(255);
    QPainter painter(&out);
    painter.drawImage(kCutOutMargin, kCutOutMargin, part);
    return out;
}

using RunTesseract = std::function<Recognition(const QString&, const QImage&, Layout)>;

struct ItemReading {
    Recognition recognition;
    int printedCount = 0;  // characters and marks counted in the picture, 0 when unknown
};

// Tesseract's places of its characters, as shares of the picture it read, made shares
// of what lies inside the cut-out's white margin.
void withoutMargin(Reading& reading, int outerLength) {
    const float inner = float(std::max(1, outerLength - 2 * kCutOutMargin));
    for (ReadChar& c : reading) {
        if (!c.placed())
            continue;
        c.left = std::clamp((c.left * float(outerLength) - kCutOutMargin) / inner, 0.0f, 1.0f);
        c.right = std::clamp((c.right * float(outerLength) - kCutOutMargin) / inner, 0.0f, 1.0f);
    }
}

// A row turned this many degrees or more is cut out straightened for Tesseract; below,
// its upright box holds nothing of its neighbours.
constexpr double kStraightenFrom = 0.3;

double skewOf(const QPolygonF& corners) {
    if (corners.size() != 4)
        return 0;
    const QPointF d = corners[1] - corners[0];
    return std::atan2(d.y(), d.x()) * 180.0 / M_PI;
}

// Tesseract's places along a row it read from the row's upright bounds, made places along
// the row's own region (what PP-OCR read), so the two readings' places compare.
void alongTheRegion(Reading& reading, const QRect& inside, const QPolygonF& corners) {
    if (corners.size() != 4)
        return;
    const double x0 = corners[0].x(), x1 = corners[1].x();
    if (x1 - x0 < 1)
        return;
    for (ReadChar& c : reading) {
        if (!c.placed())
            continue;
        auto along = [&](float share) {
            return float(
                std::clamp((inside.left() + share * inside.width() - x0) / (x1 - x0), 0.0, 1.0));
        };
        c.left = along(c.left);
        c.right = along(c.right);
    }
}

// One line or column of a traditional page read by Tesseract. A column goes as the line of
// upright characters PP-OCR reads, to the horizontal model: it reads them better than the
// vertical model reads the column (measured on a Ming page; the count of its characters
// comes with it); a column that cannot be cut goes to the vertical model.
ItemReading readTraditionalItem(const QImage& picture, const TextItem& item,
                                const RunTesseract& run) {
    if (item.column) {
        const QImage part =
            picture
                .copy(item.corners.boundingRect()
                          .toAlignedRect()
                          .adjusted(-kCutOutRoom, -kCutOutRoom, kCutOutRoom, kCutOutRoom)
                          .intersected(picture.rect()))
                .convertToFormat(QImage::Format_RGB888);
        const cv::Mat column(part.height(), part.width(), CV_8UC3,
                             const_cast<uchar*>(part.constBits()), size_t(part.bytesPerLine()));
        const CharacterLine cut = charactersSideBySide(column);
        if (!cut.line.empty()) {
            const QImage upright(cut.line.data, cut.line.cols, cut.line.rows, int(cut.line.step),
                                 QImage::Format_RGB888);
            const QImage grey = greyCutOut(upright, upright.rect());
            ItemReading reading{run(u"chi_tra"_s, grey, Layout::Line), cut.characters()};
            withoutMargin(reading.recognition.characters, grey.width());
            return reading;
        }
        // Places down a column the vertical model read are not compared.
        ItemReading reading{
            run(u"chi_tra_vert"_s, greyCutOut(picture, item.bounds), Layout::VerticalBlock)};
        for (ReadChar& c : reading.recognition.characters)
            c.left = c.right = -1;
        return reading;
    }
    // A row turned with the page is read straightened, as PP-OCR read it: its upright
    // box would take in the ends of the lines above and below.
    if (std::abs(skewOf(item.corners)) >= kStraightenFrom) {
        const QImage line = cropLine(picture, item.corners);
        const QImage grey = greyCutOut(line, line.rect());
        ItemReading reading{run(u"chi_tra"_s, grey, Layout::Line)};
        withoutMargin(reading.recognition.characters, grey.width());
        return reading;
    }
    const QImage grey = greyCutOut(picture, item.bounds);
    ItemReading reading{run(u"chi_tra"_s, grey, Layout::Line)};
    withoutMargin(reading.recognition.characters, grey.width());
    alongTheRegion(reading.recognition.characters, cutOutArea(picture, item.bounds), item.corners);
    return reading;
}

// Whether a page's characters read so far make it a traditional one: a traditional-only
// character and not many times fewer of them than simplified-only ones. On traditional
// print PP-OCR gives the traditional forms it knows and, on small or soft print, the
// simplified form of many (81 against 67 on a 100-dpi page); on simplified print one in a
// hundred at most. One is enough: a single column sent alone holds a dozen characters,
// most of them common to both scripts.
bool looksTraditional(const ScriptCount& page) {
    return page.traditional >= 1 && page.traditional >= kTraditionalShare * page.simplified;
}

// Tesseract's readings of a page's items, made on a thread of their own while PP-OCR still
// reads the page, so that the two readers keep both cores busy (a reading needs the item's
// place alone, not PP-OCR's text). Started as soon as the page looks traditional, held back
// while it does not; an item once read is kept.
class ReadingsAgain {
public:
    using Read = std::function<ItemReading(const TextItem&)>;
    ReadingsAgain(Read read, const std::vector<TextItem>& items)
        : read_(std::move(read)), items_(items), readings_(items.size()) {}
    ~ReadingsAgain() {
        hold();
        if (worker_.valid())
            worker_.wait();  // what it threw no longer matters
    }
    ReadingsAgain(const ReadingsAgain&) = delete;
    ReadingsAgain& operator=(const ReadingsAgain&) = delete;

    // Goes on reading the items not read yet, on the worker thread. Rethrows what an
    // earlier run threw.
    void start() {
        if (running_)
            return;
        if (worker_.valid())
            worker_.get();  // the run held back has ended
        held_ = false;
        running_ = true;
        worker_ = std::async(std::launch::async, [this] {
            for (; next_ < items_.size() && !held_; ++next_)
                readings_[next_] = read_(items_[next_]);
        });
    }
    // The worker stops after the item it is reading.
    void hold() {
        held_ = true;
        running_ = false;
    }
    // Every item's reading, once all are read. Rethrows what a reading threw.
    const std::vector<ItemReading>& all() {
        start();
        running_ = false;
        worker_.get();
        return readings_;
    }

private:
    Read read_;
    const std::vector<TextItem>& items_;
    std::vector<ItemReading> readings_;
    size_t next_ = 0;  // the worker's while it runs
    std::atomic<bool> held_{false};
    bool running_ = false;
    std::future<void> worker_;
};

// The items of a traditional page combined with Tesseract's readings of them. Returns
// whether the page is one.
bool readTraditionalAgain(const PaddleOcr& ocr, QList<ReadItem>& items, ReadingsAgain& again) {
    ScriptCount page;
    for (const ReadItem& r : items) {
        const ScriptCount c = countScripts(r.text);
        page.simplified += c.simplified;
        page.traditional += c.traditional;
    }
    if (!looksTraditional(page))
        return false;
    // Every line is read again: PP-OCR's character list lacks about a third of the common
    // traditional characters, and PP-OCR mostly drops such a character without a sign of
    // doubt in its confidence (or gives a simplified or look-alike form). Even a line read
    // without any doubt (every character sure, no simplified-only form) gains: Tesseract's
    // sure reading of a character PP-OCR lacks still wins. (Measured on the corpus: the
    // second reading changes 179 of 208 traditional lines and columns.)
    const std::vector<ItemReading>& readings = again.all();
    for (qsizetype i = 0; i < items.size(); ++i) {
        ReadItem& r = items[i];
        if (r.fromTesseract)
            continue;  // read by Tesseract already
        const ItemReading& reading = readings[size_t(i)];
        const Recognition& second = reading.recognition;
        if (second.failed || second.meanConfidence < kTesseractSure)
            continue;
        // Character by character, so the reply can tell where the two readers disagreed.
        const Reading combined = combinedReading(
            r.characters, second.characters, [&](char32_t c) { return ocr.knows(c); },
            reading.printedCount);
        const QString text = textOf(combined);
        r.fromTesseract = text != r.text;
        r.text = text;
        r.characters = combined;
    }
    return true;
}

}  // namespace

// What is left simplified on a traditional page (where Tesseract was not sure enough to
// give its form) in its traditional form. Without OpenCC the readers' forms stay.
void LocalOcrService::traditionalFormsLeftIn(QList<ReadItem>& items) {
    std::lock_guard lock(scriptMutex_);
    try {
        if (!script_)
            script_ = std::make_unique<ScriptConverter>(setup_.openccFolder);
        const auto toTraditional = [&](const QString& t) {
            return script_->ToTraditionalChinese(t);
        };
        for (ReadItem& r : items) {
            if (r.text != textOf(r.characters))
                continue;  // a cleanup changed the text: the two no longer line up
            traditionalFormsLeft(r.characters, toTraditional);
            r.text = textOf(r.characters);
        }
    } catch (const Error&) {
    }
}

EngineSetup EngineSetup::from(const DeploySettings& settings, const QString& programFolder) {
    EngineSetup setup;
    setup.folder =
        settings.EngineFolder.isEmpty()
            ? programFolder
            : QDir::cleanPath(QDir(programFolder).absoluteFilePath(settings.EngineFolder));
    setup.threads = std::max(0, settings.EngineThreads.toInt());
    if (!settings.OpenccFolder.isEmpty())
        setup.openccFolder =
            QDir::cleanPath(QDir(programFolder).absoluteFilePath(settings.OpenccFolder));
    return setup;
}

namespace {

EngineSetup programSetup() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    return EngineSetup::from(DeploySettings::load(programFolder), programFolder);
}

}  // namespace

LocalOcrService::LocalOcrService() : LocalOcrService(programSetup()) {}

LocalOcrService::LocalOcrService(EngineSetup setup) : setup_(std::move(setup)) {}

LocalOcrService::~LocalOcrService() = default;

std::shared_ptr<const PaddleOcr> LocalOcrService::paddleOcr() {
    std::lock_guard guard(paddleMutex_);
    if (!paddle_)
        paddle_ =
            std::make_shared<const PaddleOcr>(PaddleOcr::Files::in(setup_.folder), setup_.threads);
    return paddle_;
}

namespace {

// Each item cut out of the picture as the recognizer reads it: a row along its region
// (straightened, strokes the region cuts off taken in), a column as its characters set
// upright side by side.
std::vector<QImage> cutOut(const QImage& picture, const std::vector<TextItem>& items) {
    std::vector<QImage> crops;
    crops.reserve(items.size());
    for (const TextItem& item : items)
        crops.push_back(item.column ? PaddleOcr::crop(picture, TextBox{item.corners})
                                    : cropLine(picture, item.corners));
    return crops;
}

// Whether a reading is mostly marks (= * - _ . ~ #), as a run the detector passes over is.
bool mostlyMarks(const Reading& reading) {
    qsizetype marks = 0, all = 0;
    for (const ReadChar& c : reading) {
        if (QChar::isSpace(c.c))
            continue;
        ++all;
        marks += !QChar::isLetterOrNumber(c.c);
    }
    return all > 0 && marks >= kMostlyMarks * double(all);
}

bool pageOfRows(const ReadingPlan& plan) {
    return std::none_of(plan.items.begin(), plan.items.end(),
                        [](const TextItem& item) { return item.column; });
}

// A run the detector passed over (a row of = signs, a line beside a formula), as read.
struct MarkRun {
    QRect box;
    Reading reading;
    float confidence = 0;  // 0..1
};

// The regions of a page and its reading plan; runs of marks that read as marks are
// regions of their own after the detected ones.
struct PlannedPage {
    std::vector<TextBox> regions;
    size_t detected = 0;  // regions from here on are the runs', in their order
    QList<MarkRun> runs;
    ReadingPlan plan;
};

// A reading of dots alone (. · … 。), at least one.
bool onlyDots(const Reading& reading) {
    return !reading.isEmpty() && std::ranges::all_of(reading, [](const ReadChar& c) {
        return c.c == '.' || c.c == U'·' || c.c == U'…' || c.c == U'。' || c.c == U'．';
    });
}

// Runs of marks the detector passed over, read by PP-OCR or, where it is unsure,
// Tesseract; the runs that read as marks, or as text PP-OCR is sure of.
QList<MarkRun> readMarkRuns(const PaddleOcr& ocr, const QImage& picture, const QList<QRect>& runs,
                            double printHeight, bool chinese, const RunTesseract& run) {
    std::vector<QImage> crops;
    for (const QRect& box : runs)
        crops.push_back(
            picture.copy(box.adjusted(-kCutOutRoom, -kCutOutRoom, kCutOutRoom, kCutOutRoom)
                             .intersected(picture.rect())));
    const std::vector<TextRead> reads = ocr.recognize(crops);
    QList<MarkRun> read;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // PP-OCR reads a run with letters before it (I: ***); it reads a long row of one
        // mark (=======) as nothing, which Tesseract reads.
        const TextRead& paddle = reads[size_t(i)];
        // Dots in a row (an ellipsis on a line of its own): PP-OCR, unsure of so few, reads
        // one or two of them; the ink counts them.
        if (onlyDots(paddle.characters)) {
            Reading dots;
            runsOfMarksCounted(dots, crops[size_t(i)], '.');
            if (!dots.isEmpty()) {
                read << MarkRun{runs[i], dots, paddle.confidence};
                continue;
            }
        }
        if (paddle.confidence >= kPaddleRunSure && mostlyMarks(paddle.characters)) {
            read << MarkRun{runs[i], paddle.characters, paddle.confidence};
            continue;
        }
        // A stretch of text the detector left out (beside a formula's brace, under a
        // fraction) that PP-OCR reads with certainty.
        if (paddle.confidence >= kPaddleTextRunSure &&
            runs[i].height() >= kLowestTextRun * printHeight &&
            paddle.characters.size() >= kFewestTextRunCharacters &&
            !isOrnament(textOf(paddle.characters))) {
            read << MarkRun{runs[i], paddle.characters, paddle.confidence};
            continue;
        }
        const QImage grey = greyCutOut(picture, runs[i]);
        Recognition again = run(chinese ? u"chi_sim"_s : u"eng"_s, grey, Layout::Line);
        if (again.failed || again.meanConfidence < kMarkRunSure)
            continue;
        withoutMargin(again.characters, grey.width());
        // Letters and figures: a band of ornament, the edge of a picture.
        if (mostlyMarks(again.characters))
            read << MarkRun{runs[i], again.characters, float(again.meanConfidence) / 100.0f};
    }
    return read;
}

// Rows PP-OCR was unsure of, read again at their full width: a long line of small Latin
// print read narrowed has too few steps for its letters and comes out as half of them
// (It isuistrbaetmturestabluit…). The surer reading stays.
std::vector<TextRead> widerWhereUnsure(const PaddleOcr& ocr, const std::vector<QImage>& crops,
                                       const std::vector<bool>& rows, std::vector<TextRead> reads) {
    std::vector<size_t> unsure;
    std::vector<QImage> again;
    for (size_t i = 0; i < reads.size(); ++i)
        if (rows[i] && reads[i].confidence < kWidenBelow && reads[i].confidence >= kWidenAbove &&
            crops[i].width() >= kWidenLongerThan * crops[i].height()) {
            unsure.push_back(i);
            again.push_back(crops[i]);
        }
    if (unsure.empty())
        return reads;
    const std::vector<TextRead> wider = ocr.recognize(again);
    for (size_t k = 0; k < unsure.size(); ++k)
        if (wider[k].confidence >= reads[unsure[k]].confidence + kWiderSurer)
            reads[unsure[k]] = wider[k];
    return reads;
}

// Long rows read as nothing whose ink is a run of like marks (a row of 78 # framing a code
// listing, which the recognizer reads as nothing at all): the first few marks are read on
// their own, and when they are one mark over and over the row is that mark as many times
// as its ink shows.
std::vector<TextRead> marksWhereNothingWasRead(const PaddleOcr& ocr,
                                               const std::vector<QImage>& crops,
                                               const std::vector<bool>& rows,
                                               std::vector<TextRead> reads) {
    std::vector<size_t> runs;
    std::vector<QImage> firstMarks;
    for (size_t i = 0; i < reads.size(); ++i) {
        if (!rows[i] || !reads[i].characters.isEmpty() ||
            crops[i].width() < kWidenLongerThan * crops[i].height())
            continue;
        if (const QRect first = firstMarksOfARun(crops[i]); !first.isEmpty()) {
            runs.push_back(i);
            firstMarks.push_back(crops[i].copy(first));
        }
    }
    if (runs.empty())
        return reads;
    const std::vector<TextRead> named = ocr.recognize(firstMarks);
    for (size_t k = 0; k < runs.size(); ++k) {
        const Reading& marks = named[k].characters;
        if (marks.isEmpty() || !countableMark(marks.front().c) ||
            !std::ranges::all_of(marks, [&](const ReadChar& c) { return c.c == marks.front().c; }))
            continue;
        TextRead& read = reads[runs[k]];
        runsOfMarksCounted(read.characters, crops[runs[k]], marks.front().c);
        read.text = textOf(read.characters);
        read.confidence = named[k].confidence;
    }
    return reads;
}

PlannedPage planPage(const PaddleOcr& ocr, const QImage& picture, const QImage& grey, int threshold,
                     std::vector<TextBox> regions, bool chinese, const RunTesseract& run) {
    PlannedPage page{std::move(regions), 0, {}, {}};
    takeInLeadingMarks(grey, threshold, page.regions);
    takeInInkCutAtTheEnd(grey, threshold, page.regions);
    page.detected = page.regions.size();
    page.plan = layOutPage(page.regions);
    if (!pageOfRows(page.plan))
        return page;
    const double height = printHeight(page.regions);
    page.runs = readMarkRuns(ocr, picture, inkOutsideRegions(grey, threshold, page.regions, height),
                             height, chinese, run);
    if (page.runs.isEmpty())
        return page;
    for (const MarkRun& marks : page.runs)
        page.regions.push_back(TextBox{QPolygonF(QRectF(marks.box)).mid(0, 4)});
    page.plan = layOutPage(page.regions);
    return page;
}

// The reading of an item made of runs of marks alone (nothing for any other item).
std::optional<ReadItem> markRunItem(const TextItem& item, const QList<MarkRun>& runs,
                                    size_t detected) {
    const bool onlyRuns = !item.regions.empty() &&
                          std::all_of(item.regions.begin(), item.regions.end(), [&](int region) {
                              return region >= 0 && size_t(region) >= detected;
                          });
    if (!onlyRuns)
        return std::nullopt;
    ReadItem read{item, {}, 0, {}, true};
    for (int region : item.regions) {
        const MarkRun& run = runs[qsizetype(size_t(region) - detected)];
        read.characters += run.reading;
        read.confidence = std::max(read.confidence, run.confidence);
    }
    read.text = textOf(read.characters).trimmed();
    return read;
}

const QString kNothingLegible = u"nothing legible"_s;

// Why an item read is not text (empty when it is).
QString leftOutBecause(const ReadItem& r) {
    if (r.text.isEmpty())
        return kNothingLegible;
    if (isOrnament(r.text))
        return u"ornament"_s;
    const QList<uint> characters = r.text.toUcs4();
    if (r.confidence >= kIconSure)
        return {};
    // A band of ornament the recognizer is unsure of reads as a few letters along a
    // stretch that would hold many.
    const QRect& b = r.item.bounds;
    if (!r.item.column &&
        double(characters.size()) < kFewestInABand * b.width() / std::max(1, b.height()))
        return u"ornament"_s;
    // An icon beside a note (a hand, a bulb) or a flourish beside a title reads as one
    // character the recognizer is unsure of, a part of a line of its own.
    if (characters.size() == 1 && QChar::isLetterOrNumber(characters.front()))
        return u"picture"_s;
    return {};
}

// A picture this many times as high as wide holding a column is a strip of a page cut
// between two markers (a column sent alone).
constexpr double kStripShape = 3.0;
// Print reaches the strip's side when it lies this close to it (pixels).
constexpr int kAtTheSide = 3;

// Items cut by the side of a strip of a page, apart from its column: slices of print wider
// than the column (a title over the columns, set across the markers).
QSet<qsizetype> slicesOfWiderPrint(const QList<ReadItem>& read, QSize picture) {
    QSet<qsizetype> slices;
    if (picture.height() < kStripShape * picture.width())
        return slices;
    const auto column = std::ranges::max_element(
        read, {}, [](const ReadItem& r) { return r.item.column ? r.item.bounds.height() : 0; });
    if (column == read.end() || !column->item.column)
        return slices;
    const QRect& c = column->item.bounds;
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QRect& b = read[i].item.bounds;
        const bool apart = b.bottom() < c.top() || b.top() > c.bottom();
        const bool atSide = b.left() <= kAtTheSide || b.right() >= picture.width() - 1 - kAtTheSide;
        if (apart && atSide)
            slices.insert(i);
    }
    return slices;
}

// The items read as text, in reading order, with every region that is not in the text
// and why.
PageReading accountedFor(QList<ReadItem>& read, int regions, const SplitRegions& split,
                         const ReadingPlan& plan, bool chinese, QSize picture) {
    PageReading page;
    page.regions = regions + split.rulingLines + split.readElsewhere;
    for (int i = 0; i < split.rulingLines; ++i)
        page.dropped.append({-1, u"ruling line"_s});
    for (int i = 0; i < split.readElsewhere; ++i)
        page.dropped.append({-1, u"inside another region"_s});
    for (const ReadingPlan::Dropped& d : plan.dropped)
        page.dropped.append({d.region, QString::fromUtf8(d.reason)});
    const QSet<qsizetype> slices = slicesOfWiderPrint(read, picture);
    // Before the spaces beside full-width marks go.
    latinLinesInHalfWidth(read);
    bool lineBegun = false;  // a part of the current line is in the text
    for (qsizetype i = 0; i < read.size(); ++i) {
        ReadItem& r = read[i];
        if (slices.contains(i)) {
            for (int region : r.item.regions)
                page.dropped.append({region, u"cut by the picture's side"_s});
            continue;
        }
        r.text = addressesWithoutSpaces(chinese ? fullWidthPunctuationInChinese(r.text)
                                                : removeSpacesBetweenCjk(r.text));
        if (!r.item.joinsPrevious)
            lineBegun = false;
        if (const QString reason = leftOutBecause(r); !reason.isEmpty()) {
            for (int region : r.item.regions)
                page.dropped.append({region, reason});
            continue;
        }
        if (!lineBegun)
            r.item.joinsPrevious = 0;  // the parts before it were read as nothing
        lineBegun = true;
        page.items << r;
    }
    return page;
}

}  // namespace

PageReading LocalOcrService::readPage(const QImage& photo, int detectSide, bool chinese) {
    const std::shared_ptr<const PaddleOcr> ocr = paddleOcr();
    // Lines are cut out of the page with its paper evenly white: their ink is then told
    // from the paper along their whole length.
    const LitPage lit = evenlyLitPage(photo);
    const QImage& picture = lit.picture;
    const QImage& grey = lit.grey;
    const int threshold = inkThreshold(grey);
    // A language whose data cannot be loaded is not asked for again on this page, and
    // PP-OCR's reading stands. (Listing the installed languages first would cost a model
    // load of its own on every run of the command line.) Used by one thread at a time: here
    // for the runs of marks, then on the worker thread.
    QSet<QString> unavailable;
    const RunTesseract run = [&](const QString& languages, const QImage& part, Layout layout) {
        Recognition none;
        none.failed = true;
        if (unavailable.contains(languages))
            return none;
        try {
            return tesseract_.recognize(languages, part, layout);
        } catch (const Error&) {
            unavailable.insert(languages);
            return none;
        }
    };
    const SplitRegions split =
        splitAtGaps(grey, threshold, detectText(*ocr, picture, grey, threshold, detectSide));
    const PlannedPage planned =
        planPage(*ocr, picture, grey, threshold, split.regions, chinese, run);
    const std::vector<TextBox>& regions = planned.regions;
    const ReadingPlan& plan = planned.plan;
    const std::vector<QImage> crops = cutOut(picture, plan.items);
    std::vector<bool> rows;
    for (const TextItem& item : plan.items)
        rows.push_back(!item.column);
    ReadingsAgain again(
        [&](const TextItem& item) { return readTraditionalItem(picture, item, run); }, plan.items);
    ScriptCount soFar;
    std::vector<TextRead> first = ocr->recognize(crops, rows, [&](size_t, const TextRead& line) {
        if (!chinese)
            return;
        const ScriptCount c = countScripts(line.text);
        soFar.simplified += c.simplified;
        soFar.traditional += c.traditional;
        if (looksTraditional(soFar))
            again.start();
        else
            again.hold();
    });
    std::vector<Set> set;
    const std::vector<QRect> straight =
        straightBounds(plan.items, plan.skew, QRectF(picture.rect()).center());
    const std::vector<TextRead> reads = sidewaysTextTurned(
        *ocr, picture, plan.items, straight,
        marksWhereNothingWasRead(*ocr, crops, rows,
                                 widerWhereUnsure(*ocr, crops, rows, std::move(first))),
        set);
    QList<ReadItem> read;
    for (size_t i = 0; i < plan.items.size(); ++i) {
        if (std::optional<ReadItem> marks =
                markRunItem(plan.items[i], planned.runs, planned.detected)) {
            read << *marks;
            continue;
        }
        Reading characters = reads[i].characters;
        if (rows[i]) {
            rulesReadAsDashes(characters, crops[i]);
            runsOfMarksCounted(characters, crops[i]);
            spacesFromGaps(characters, crops[i]);
            marksAsPrinted(characters, crops[i]);
            bulletAsPrinted(characters, crops[i]);
        }
        sunOrSayByShape(characters, crops[i]);
        commasForDots(characters);
        lookAlikesByTheirNeighbours(characters);
        latinLettersOfMathematics(characters);
        read << ReadItem{plan.items[i], textOf(characters), reads[i].confidence, characters};
    }
    if (chinese) {
        if (readTraditionalAgain(*ocr, read, again))
            traditionalFormsLeftIn(read);
        markAloneOnItsLine(read, picture);
    }
    sidewaysCharactersJoined(read, set, straight);
    return accountedFor(read, int(regions.size()), split, plan, chinese, picture.size());
}

namespace {

// A page turned on its side or upside down reads as nothing or as garbage the recognizer
// is unsure of: its lines read empty, or on average 0.34 upside down and 0.75 on its side,
// against 0.88 for the softest page of the corpus (a 100-dpi traditional open book) and
// 0.99 for clean print. Below this, over enough characters to tell, or with more lines
// read as nothing than read at all, the page is read again turned.
constexpr double kUnsurePage = 0.8;
constexpr qsizetype kFewestToJudge = 20;
constexpr qsizetype kFewestIllegible = 5;
// A turned reading this sure is the page the right way up; the others are not tried.
constexpr double kSurePage = 0.9;
// A turned reading is taken over the page as it came only when this much surer.
constexpr double kClearlySurer = 0.1;

struct PageSureness {
    double mean = 0;
    qsizetype characters = 0;
    qsizetype illegible = 0;  // lines read as nothing

    bool garbage(qsizetype lines) const {
        return (characters >= kFewestToJudge && mean < kUnsurePage) ||
               (illegible >= kFewestIllegible && illegible > lines);
    }
};

PageSureness surenessOf(const PageReading& page) {
    PageSureness out;
    out.illegible = std::ranges::count_if(
        page.dropped, [](const auto& d) { return d.second == kNothingLegible; });
    double sum = 0;
    for (const ReadItem& r : page.items)
        for (const ReadChar& c : r.characters)
            if (c.confidence >= 0 && !QChar::isSpace(c.c)) {
                sum += c.confidence;
                ++out.characters;
            }
    out.mean = out.characters > 0 ? sum / double(out.characters) : 0;
    return out;
}

// A reading of the picture turned by `degrees` with its places made places in the picture
// as it came (`back` maps the turned picture's points to it). A row stays a row along its
// corners; the characters of a column are no longer placed (their places run down its
// upright bounds, which no longer hold).
void placedAsItCame(PageReading& page, const QTransform& back, QSize picture) {
    for (ReadItem& r : page.items) {
        r.item.corners = back.map(r.item.corners);
        r.item.bounds = back.mapRect(QRectF(r.item.bounds))
                            .toAlignedRect()
                            .intersected(QRect(QPoint(), picture));
        if (r.item.column)
            for (ReadChar& c : r.characters)
                c.left = c.right = -1;
    }
}

}  // namespace

PageReading LocalOcrService::readPageAnyWayUp(const QImage& picture, int detectSide) {
    PageReading page = readPage(picture, detectSide, true);
    // A strip (a column cut out by a column pass, a single line) is no page fed the wrong
    // way: a reading of it turned would be a guess.
    const QSize size = picture.size();
    const bool strip = std::max(size.width(), size.height()) >=
                       kStripShape * std::min(size.width(), size.height());
    const PageSureness asItCame = surenessOf(page);
    if (strip || !asItCame.garbage(page.items.size()))
        return page;
    // A page of rows is likelier upside down; lines on their side read as columns.
    const auto columns =
        std::ranges::count_if(page.items, [](const ReadItem& r) { return r.item.column; });
    const std::array<int, 3> turns =
        2 * columns > page.items.size() ? std::array{90, 270, 180} : std::array{180, 90, 270};
    PageReading best;
    double bestMean = asItCame.mean + kClearlySurer;
    int bestTurn = 0;
    for (int degrees : turns) {
        const QTransform turn = QTransform().rotate(degrees);
        PageReading turned = readPage(picture.transformed(turn), detectSide, true);
        const PageSureness sureness = surenessOf(turned);
        const double mean = sureness.characters >= kFewestToJudge ? sureness.mean : 0;
        if (mean > bestMean) {
            best = std::move(turned);
            bestMean = mean;
            bestTurn = degrees;
        }
        if (bestMean >= kSurePage)
            break;
    }
    if (bestTurn == 0)
        return page;
    const QTransform toTurned =
        QImage::trueMatrix(QTransform().rotate(bestTurn), picture.width(), picture.height());
    placedAsItCame(best, toTurned.inverted(), picture.size());
    return best;
}

QList<RecognizedLine> joinedLines(const QList<ReadItem>& items) {
    QList<RecognizedLine> lines;
    QRect previous;  // the part before, on the line being joined
    for (const ReadItem& r : items) {
        if (r.item.joinsPrevious && !lines.isEmpty()) {
            // Parts of a line that the detector split between two Chinese characters join
            // without a space, as Chinese is set (a code comment in a table-like listing:
            // % 部 分会自 动忽略); parts set apart (tabs, labels in a screenshot) with an
            // ideographic space.
            const QString& before = lines.last().text;
            const bool hanBoth = r.item.joinsPrevious == u' ' && !before.isEmpty() &&
                                 !r.text.isEmpty() && isHan(before.toUcs4().last()) &&
                                 isHan(r.text.toUcs4().first());
            const double height = std::max(previous.height(), r.item.bounds.height());
            const bool apart = r.item.bounds.left() - previous.right() >= kJoinedParts * height;
            if (!hanBoth)
                lines.last().text += QChar(r.item.joinsPrevious);
            else if (apart)
                lines.last().text += u'\u3000';
            lines.last().text += r.text;
            lines.last().box = lines.last().box.united(r.item.bounds);
        } else {
            lines << RecognizedLine{r.text, r.item.bounds};
        }
        previous = r.item.bounds;
    }
    return lines;
}

namespace {

QList<QPolygonF> cornersOf(const std::vector<TextBox>& boxes) {
    QList<QPolygonF> out;
    for (const TextBox& b : boxes)
        out << b.corners;
    return out;
}

}  // namespace

bool isOrnament(const QString& text) {
    // A band of ornament (a border of clouds, a row of flourishes) reads as a few letters
    // or figures over and over ("5252525252…"); print repeats no such unit so often.
    const QList<uint> c = text.toUcs4();
    for (qsizetype unit = kOrnamentUnit.first; unit <= kOrnamentUnit.second; ++unit) {
        qsizetype best = 0, run = 0;
        for (qsizetype i = unit; i < c.size(); ++i) {
            const bool repeats =
                c[i] == c[i - unit] && QChar::isLetterOrNumber(char32_t(c[i])) && c[i] < 0x2E80;
            run = repeats ? run + 1 : 0;
            best = std::max(best, run);
        }
        // A run of r repeats covers r + unit characters, that is r / unit + 1 units.
        if (best / unit + 1 >= kOrnamentRepeats && double(best + unit) >= kOrnamentShare * c.size())
            return true;
    }
    return false;
}

namespace {

// Dots alone on a line (... for lines left out of a listing) are read as one dot now and
// then: the dots in the ink are what was printed. Whether the item was read as dots alone.
bool dotsAsPrinted(ReadItem& r, const QImage& picture, int lineHeight) {
    static const QString dots = u".·。・•‧"_s;
    if (r.item.column || r.text.isEmpty() ||
        !std::ranges::all_of(r.text, [](QChar c) { return dots.contains(c); }))
        return false;
    const QImage grey = toGrey(picture.copy(r.item.bounds));
    if (const int n = dotsInARow(grey, inkThreshold(grey), grey.rect(), lineHeight); n > 0)
        r.text = QString(n, u'.');
    return true;
}

}  // namespace

void markAloneOnItsLine(QList<ReadItem>& items, const QImage& picture) {
    // The lines of text proper give the height of a line of Chinese.
    QList<int> heights;
    for (const ReadItem& r : items)
        if (!r.item.column && r.text.size() >= 2)
            heights << r.item.bounds.height();
    if (heights.isEmpty())
        return;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int lineHeight = heights[heights.size() / 2];
    // A full stop wrapped onto a line of its own is read as a letter O (or a zero, or a
    // degree sign): the recognizer sees a ring and nothing around it. The ring of a full
    // stop is a quarter of the line high; a capital or a digit two thirds.
    static const QStringList rings = {u"O"_s, u"o"_s, u"0"_s, u"°"_s, u"○"_s};
    constexpr double kRingOfAStop = 0.45;  // of the line's height: a stop, not a letter
    for (ReadItem& r : items) {
        if (dotsAsPrinted(r, picture, lineHeight))
            continue;
        if (r.item.column || !rings.contains(r.text))
            continue;
        const QImage grey = toGrey(picture.copy(r.item.bounds));
        const int threshold = inkThreshold(grey);
        int top = grey.height(), bottom = -1;
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                if (grey.constScanLine(y)[x] < threshold) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (bottom >= top && bottom - top + 1 < kRingOfAStop * lineHeight)
            r.text = u"。"_s;
    }
}

namespace {

double area(const QRectF& r) {
    return r.width() * r.height();
}

}  // namespace

double printHeight(const std::vector<TextBox>& boxes) {
    std::vector<double> heights;
    for (const TextBox& b : boxes) {
        if (b.corners.size() != 4)
            continue;
        // Along the box's own sides: the upright bounds of a turned line are higher.
        const double along = distance(b.corners[0], b.corners[1]);
        const double across = distance(b.corners[0], b.corners[3]);
        const double shorter = std::min(along, across);
        if (std::max(along, across) >= kLineLike * shorter)
            heights.push_back(shorter);
    }
    if (heights.empty())
        return 0;
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2),
                     heights.end());
    return heights[heights.size() / 2];
}

namespace {

// Whether more of the regions are lines than columns.
bool rowsMoreThanColumns(const std::vector<TextBox>& boxes) {
    qsizetype rows = 0, columns = 0;
    for (const TextBox& b : boxes) {
        const QRectF r = b.corners.boundingRect();
        rows += r.width() >= kLineLike * r.height();
        columns += r.height() >= kLineLike * r.width();
    }
    return rows > columns;
}

// The page turned straight by its regions' skew (a column's gaps run slanted through the
// ink's profile otherwise), on white.
QImage setStraight(const QImage& grey, const std::vector<TextBox>& boxes) {
    const double skew = pageSkew(boxes);
    if (std::abs(skew) < kStraightenFrom)
        return grey;
    QImage straight(grey.size(), QImage::Format_Grayscale8);
    straight.fill(255);
    QPainter painter(&straight);
    painter.setTransform(deskewing(skew, QRectF(grey.rect()).center()));
    painter.drawImage(0, 0, grey);
    return straight;
}

}  // namespace

std::vector<TextBox> detectText(const PaddleOcr& ocr, const QImage& picture, int detectSide) {
    const QImage grey = evenlyLit(toGrey(picture));
    return detectText(ocr, picture, grey, inkThreshold(grey), detectSide);
}

std::vector<TextBox> detectText(const PaddleOcr& ocr, const QImage& picture, const QImage& grey,
                                int threshold, int detectSide) {
    const int longest = std::max(picture.width(), picture.height());
    int side = std::min(longest, detectSide);
    int other = std::min(longest, detectSide * 4 / 3);
    std::vector<TextBox> boxes = ocr.detect(picture, detectSide);
    // Small print (a 100-dpi page, an open book) is detected again larger: the detector
    // runs lines of it together or cuts them short.
    const double height = printHeight(boxes);
    if (other > side && height > 0 && height * side / longest < kSmallPrint) {
        boxes = ocr.detect(picture, other);
        std::swap(side, other);
    }
    if (other == side)
        return boxes;
    // A page of evenly spaced characters set in columns: at one scale the detector may join
    // them across the columns into rows (a vertical page at 80 % of its size was read row by
    // row). Where the ink runs in columns and the regions are rows, the other scale's
    // regions serve when they are columns.
    if (rowsMoreThanColumns(boxes) && textRunsVertically(setStraight(grey, boxes), threshold)) {
        std::vector<TextBox> again = ocr.detect(picture, other);
        if (!rowsMoreThanColumns(again))
            return again;
    }
    const double coverage = inkCoverage(grey, threshold, cornersOf(boxes));
    if (coverage >= kCovered)
        return boxes;
    // Each scale misses text the other finds (whole runs of columns of a dense vertical
    // page, a row of = signs, a line beside a wider one): the regions of the first scale,
    // or of the other where it covers clearly more of the ink, with the lines of the
    // other over ink those leave out.
    std::vector<TextBox> again = ocr.detect(picture, other);
    if (inkCoverage(grey, threshold, cornersOf(again)) > coverage + kClearlyMore)
        std::swap(boxes, again);
    const size_t found = boxes.size();
    for (const TextBox& b : again) {
        const QRectF r = b.corners.boundingRect();
        const bool known = std::any_of(
            boxes.begin(), boxes.begin() + std::ptrdiff_t(found), [&](const TextBox& k) {
                const QRectF c = k.corners.boundingRect();
                const QRectF both = c.intersected(r);
                return both.width() * both.height() > kSameRegion * std::min(area(c), area(r));
            });
        // Only whole lines: a mark at a column's end found apart at the other scale is
        // already read with its column.
        const bool line =
            std::max(r.width(), r.height()) >= kLineLike * std::min(r.width(), r.height());
        if (!known && line)
            boxes.push_back(b);
    }
    return boxes;
}

ServiceReply LocalOcrService::handle(const QByteArray& method, const QUrl& url,
                                     const QByteArray& body) {
    const QString path = url.path();
    if (path == u"/oauth/2.0/token"_s)
        return token();
    const QString prefix = u"/rest/2.0/ocr/v1/"_s;
    if (method == "POST" && path.startsWith(prefix))
        return recognize(path.mid(prefix.size()), body);
    return {404, refusalReply(UnsupportedOperation, u"Unsupported openapi method"_s)};
}

ServiceReply LocalOcrService::token() const {
    // Any key pair gets a token: the local service has no accounts.
    QByteArray random(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), 4);
    const QString token = u"24."_s + QString::fromLatin1(random.toHex()) + u".2592000.local"_s;
    return {200, json({{u"access_token"_s, token},
                       {u"expires_in"_s, 2592000},
                       {u"scope"_s, u"local_ocr"_s}})};
}

namespace {

ServiceReply wordsReply(const QList<ReplyEntry>& entries, const ReplyDetail& detail) {
    QJsonArray words;
    for (const ReplyEntry& entry : entries)
        words.append(wordsEntry(entry, detail));
    return {200, json({{u"log_id"_s, newLogId()},
                       {u"words_result_num"_s, int(words.size())},
                       {u"words_result"_s, words}})};
}

ServiceReply wordsReply(const QList<RecognizedLine>& lines, const ReplyDetail& detail) {
    QList<ReplyEntry> entries;
    for (const RecognizedLine& line : lines)
        entries << ReplyEntry{.line = line};
    return wordsReply(entries, detail);
}

// A character's box from its shares along its item: along the top and bottom edges of a
// row's region (a slanted row's characters lean with it), down a column's bounds.
QRect charBox(const TextItem& item, float left, float right) {
    const QRectF bounds(item.bounds);
    if (item.column || item.corners.size() != 4)
        return item.column ? QRectF(bounds.left(), bounds.top() + left * bounds.height(),
                                    bounds.width(), (right - left) * bounds.height())
                                 .toAlignedRect()
                           : QRectF(bounds.left() + left * bounds.width(), bounds.top(),
                                    (right - left) * bounds.width(), bounds.height())
                                 .toAlignedRect();
    const QPolygonF& c = item.corners;
    const auto at = [](QPointF from, QPointF to, float share) {
        return from + share * (to - from);
    };
    const QPolygonF glyph{at(c[0], c[1], left), at(c[0], c[1], right), at(c[3], c[2], right),
                          at(c[3], c[2], left)};
    return glyph.boundingRect().toAlignedRect().intersected(item.bounds);
}

// Each character's stretch of its line: the reader places it where it saw it (for
// PP-OCR the few frames that gave it, far narrower than the glyph), so a character
// reaches halfway to its neighbours' places, the first and last as far out as inwards.
// Empty when a character has no place.
QList<std::pair<float, float>> stretches(const Reading& reading) {
    QList<float> centres;
    for (const ReadChar& c : reading) {
        if (!c.placed())
            return {};
        centres << (c.left + c.right) / 2;
    }
    QList<std::pair<float, float>> out;
    const qsizetype n = centres.size();
    for (qsizetype i = 0; i < n; ++i) {
        const float before = i > 0 ? (centres[i - 1] + centres[i]) / 2 : -1;
        const float after = i + 1 < n ? (centres[i] + centres[i + 1]) / 2 : -1;
        float left = before, right = after;
        if (before < 0 && after < 0) {
            left = 0;
            right = 1;
        } else if (before < 0) {
            left = centres[i] - (after - centres[i]);
        } else if (after < 0) {
            right = centres[i] + (centres[i] - before);
        }
        out << std::pair{std::clamp(left, 0.0f, 1.0f), std::clamp(right, 0.0f, 1.0f)};
    }
    return out;
}

// A mark as Chinese text shows it (， for ",", 。 for "."); any other character as it is.
char32_t asInChinese(char32_t c) {
    const QList<uint> shown =
        fullWidthPunctuationInChinese(u"中"_s + QString::fromUcs4(&c, 1)).toUcs4();
    return shown.size() == 2 ? char32_t(shown[1]) : c;
}

// The runners-up of a read character as the reply offers them for the character the text
// shows there: made full-width as the character was, none when a cleanup made it another
// character (they were runners-up to that one), never the shown character in another width
// (？ for ?), a handful.
QStringList shownAlternatives(const ReadChar& c, char32_t shown) {
    constexpr qsizetype kOffered = 5;
    const bool widened = shown != c.c;
    if (widened && asInChinese(c.c) != shown)
        return {};
    QList<char32_t> offered;
    for (char32_t a : c.alternatives) {
        if (widened)
            a = asInChinese(a);
        const bool sameMark = halfWidthForm(a) == halfWidthForm(shown) || asInChinese(a) == shown;
        if (!sameMark && !QChar::isSpace(a) && !offered.contains(a) && offered.size() < kOffered)
            offered << a;
    }
    QStringList out;
    for (char32_t a : offered)
        out << QString::fromUcs4(&a, 1);
    return out;
}

// The characters of an item as its text shows them (spaces left out), with the reader's
// places and confidences; empty when the text no longer matches the reading character
// for character (a cleanup joined or dropped some) or a character has no place.
QList<EntryChar> charsOf(const ReadItem& r) {
    const QList<std::pair<float, float>> stretch = stretches(r.characters);
    if (stretch.isEmpty())
        return {};
    QList<const ReadChar*> read;
    QList<std::pair<float, float>> readStretch;
    for (qsizetype i = 0; i < r.characters.size(); ++i) {
        if (!QChar::isSpace(r.characters[i].c)) {
            read << &r.characters[i];
            readStretch << stretch[i];
        }
    }
    QList<char32_t> shown;
    for (char32_t c : r.text.toUcs4())
        if (!QChar::isSpace(c))
            shown << c;
    if (read.size() != shown.size())
        return {};
    QList<EntryChar> chars;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const ReadChar& c = *read[i];
        // A character Tesseract put in PP-OCR's place has no confidence of PP-OCR's (the
        // combined reading gives it none).
        chars << EntryChar{QString::fromUcs4(&shown[i], 1),
                           charBox(r.item, readStretch[i].first, readStretch[i].second),
                           c.confidence < 0 ? -1.0f : c.confidence, shownAlternatives(c, shown[i]),
                           c.disagreed};
    }
    return chars;
}

// The entries the items make, as joinedLines joins them, with their characters.
QList<ReplyEntry> replyEntries(const QList<ReadItem>& items) {
    QList<ReplyEntry> entries;
    const QList<RecognizedLine> lines = joinedLines(items);
    qsizetype item = 0;
    for (const RecognizedLine& line : lines) {
        ReplyEntry entry{.line = line, .placed = true};
        do {
            const ReadItem& r = items[item];
            const QList<EntryChar> chars = charsOf(r);
            entry.placed = entry.placed && (!chars.isEmpty() || r.text.trimmed().isEmpty());
            entry.chars += chars;
            entry.itemConfidences << r.confidence;
            ++item;
        } while (item < items.size() && items[item].item.joinsPrevious);
        entries << entry;
    }
    return entries;
}

}  // namespace

namespace {

// A recognition request, read from its form fields and checked.
struct Request {
    QString language;
    QImage picture;
    ReplyDetail detail;
    bool accurate = false;
};

// The request of a recognition operation, or the reply that refuses it.
std::variant<Request, ServiceReply> readRequest(const QString& operation, const QByteArray& body) {
    if (operation == u"form"_s)
        return ServiceReply{200, refusalReply(LocalOcrService::UnsupportedOperation,
                                              u"本机识别服务不支持表格识别，请使用百度云接口。"_s)};
    if (!kOperations.contains(operation))
        return ServiceReply{200, refusalReply(LocalOcrService::UnsupportedOperation,
                                              u"Unsupported openapi method"_s)};
    const QHash<QString, QByteArray> fields = formFields(body);
    Request request;
    request.language = QString::fromUtf8(fields.value(u"language_type"_s, "CHN_ENG"));
    if (!languageModels().contains(request.language))
        return ServiceReply{200, refusalReply(LocalOcrService::InvalidParameter,
                                              u"不支持的识别语言：" + request.language)};
    const QByteArray imageBytes = QByteArray::fromBase64(fields.value(u"image"_s));
    if (imageBytes.isEmpty())
        return ServiceReply{200, refusalReply(LocalOcrService::EmptyImage, u"图片为空。"_s)};
    request.picture = QImage::fromData(imageBytes);
    if (request.picture.isNull())
        return ServiceReply{
            200, refusalReply(LocalOcrService::ImageFormatError, u"图片格式错误，无法解码。"_s)};
    const QSize size = request.picture.size();
    if (std::max(size.width(), size.height()) > kMaxSide ||
        std::min(size.width(), size.height()) < kMinSide)
        return ServiceReply{
            200, refusalReply(LocalOcrService::ImageSizeError,
                              u"图片尺寸错误：最短边至少15像素，最长边不超过4096像素。"_s)};
    request.detail.location = operation == u"general"_s || operation == u"accurate"_s;
    // As the cloud: the characters' places only from the operations with positions.
    request.detail.chars =
        request.detail.location && fields.value(u"recognize_granularity"_s) == "small";
    request.detail.probability = fields.value(u"probability"_s) == "true";
    request.accurate = operation.startsWith(u"accurate"_s);
    return request;
}

}  // namespace

ServiceReply LocalOcrService::recognize(const QString& operation, const QByteArray& body) {
    std::variant<Request, ServiceReply> read = readRequest(operation, body);
    if (ServiceReply* refusal = std::get_if<ServiceReply>(&read))
        return *refusal;
    const Request& request = std::get<Request>(read);
    // English alone goes to Tesseract: PP-OCR's Chinese character list reads Latin letters
    // well but often drops the spaces between words (measured on an English page: two
    // lines of fifteen run together), which Tesseract keeps.
    if (request.language == u"CHN_ENG"_s) {
        try {
            const int side = request.accurate ? AccurateDetectSide : DetectSide;
            return wordsReply(replyEntries(readPageAnyWayUp(request.picture, side).items),
                              request.detail);
        } catch (const Error& e) {
            return {200, refusalReply(RecognizeError, e.text())};
        }
    }
    const LanguageModels& models = languageModels()[request.language];
    QStringList horizontal, vertical;
    for (const QString& m : models.horizontal)
        if (allInstalled(m, tesseract_.installed()))
            horizontal << m;
    for (const QString& m : models.vertical)
        if (allInstalled(m, tesseract_.installed()))
            vertical << m;
    if (horizontal.isEmpty())
        return {200,
                refusalReply(InvalidParameter,
                             u"本机未安装该语言的识别数据（" + models.horizontal.first() +
                                 u"），请安装对应的 tesseract-ocr 语言包，或改用百度云接口。")};
    try {
        return wordsReply(readWithTesseract(horizontal, vertical, request.picture), request.detail);
    } catch (const Error& e) {
        return {200, refusalReply(RecognizeError, e.text())};
    }
}

namespace {

// What one Tesseract model read of the picture, and how sure it was on average (0..100).
struct ModelReading {
    QList<RecognizedLine> lines;
    int confidence = -1;
};

// Each column cut out with a margin and read alone by a vertical model, right to left;
// a column read empty is left out.
ModelReading readColumns(TesseractPool& tesseract, const QString& model, const QImage& grey,
                         const QList<QRect>& columns) {
    ModelReading out;
    int confidenceSum = 0;
    for (const QRect& column : columns) {
        const QRect crop =
            column.adjusted(-kColumnMargin, -kColumnMargin, kColumnMargin, kColumnMargin)
                .intersected(grey.rect());
        const Recognition r = tesseract.recognize(model, grey.copy(crop), Layout::VerticalBlock);
        QString text;
        for (const RecognizedLine& part : r.lines)
            text += part.text;
        confidenceSum += r.meanConfidence;
        if (!text.isEmpty())
            out.lines << RecognizedLine{text, column};
    }
    out.confidence = columns.isEmpty() ? 0 : confidenceSum / int(columns.size());
    return out;
}

ModelReading readBlock(TesseractPool& tesseract, const QString& model, const QImage& grey) {
    const Recognition r = tesseract.recognize(model, grey, Layout::Block);
    if (r.failed)
        throw Error(u"识别引擎无法处理这张图片，请缩放后重试。"_s);
    return {r.lines, r.meanConfidence};
}

}  // namespace

// Other languages than Chinese: Tesseract's models, best guess first, until one is sure.
// A page set in columns is read one column at a time, right to left; each column becomes
// one entry. Throws moye::Error (RecognizeError's text when the engine cannot read it).
QList<RecognizedLine> LocalOcrService::readWithTesseract(const QStringList& horizontal,
                                                         const QStringList& vertical,
                                                         const QImage& picture) {
    const QImage grey = evenlyLit(toGrey(picture));
    const int threshold = inkThreshold(grey);
    const bool inColumns = !vertical.isEmpty() && textRunsVertically(grey, threshold);
    const QList<QRect> columns = inColumns ? findTextColumns(grey, threshold) : QList<QRect>{};
    ModelReading best;
    for (const QString& model : inColumns ? vertical : horizontal) {
        ModelReading read = inColumns ? readColumns(tesseract_, model, grey, columns)
                                      : readBlock(tesseract_, model, grey);
        if (read.confidence > best.confidence)
            best = std::move(read);
        if (best.confidence >= kConfident)
            break;
    }
    for (RecognizedLine& line : best.lines)
        line.text = addressesWithoutSpaces(removeSpacesBetweenCjk(line.text));
    return best.lines;
}

}  // namespace moye
