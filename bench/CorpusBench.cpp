// The evaluation corpus through the embedded recognition service, beside the bare
// PP-OCR pipeline (detection + recognition on the same decoded picture) and the
// tesseract command line, in one run: character error rate per page, per kind and per
// class of page, word spaces between Latin characters, fused table cells, a skew sweep,
// pages per minute, model load time and peak memory. `corpus_bench --help` tells the options.
#include "engine/Corpus.h"
#include "engine/LocalOcrService.h"
#include "engine/PaddleOcr.h"
#include "engine/PageLayout.h"
#include "engine/RegionSplit.h"
#include "engine/TestPages.h"
#include "engine/TextLayout.h"
#include "ocr/ColumnFinder.h"
#include "platform/Error.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Encodes in memory at quality 90. The encoding loses detail, which is why main() decodes these
// bytes again for the other readers instead of giving them the clean picture.
QByteArray jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// Builds the form body that the service's handle() takes. The base64 text is percent-encoded
// because a bare + or = would be read as part of the form's syntax.
QByteArray formBody(const QByteArray& jpegBytes, const QByteArray& language) {
    return "image=" + jpegBytes.toBase64().toPercentEncoding() + "&language_type=" + language;
}

// Turns a reply into plain text, one line per entry of words_result. A reply without that array
// gives an empty string, which is then scored like any other reading.
QString joinedWords(const moye::ServiceReply& reply) {
    QStringList lines;
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    // A refusal becomes part of the text, so it counts as a bad reading in the error rate and
    // --show prints the reason, while the run goes on.
    if (object.contains(u"error_msg"_s))
        return u"[refused: "_s + object[u"error_msg"_s].toString() + u"]"_s;
    for (const QJsonValue& v : object[u"words_result"_s].toArray())
        lines << v[u"words"_s].toString();
    return lines.join(u'\n');
}

// A memory figure of this process from /proc/self/status ("VmHWM:" the peak resident
// size so far, "VmRSS:" the current one), in MB.
double statusMegabytes(const char* field) {
    // The kernel states these figures in kB, so "VmRSS: 524288 kB" becomes 512. Unlike an error
    // rate, a figure that cannot be read is 0 here, not negative.
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toDouble() /
                       1024.0;
    return 0;
}

double peakMegabytes() {
    return statusMegabytes("VmHWM:");
}

double currentMegabytes() {
    return statusMegabytes("VmRSS:");
}

// Starts a new peak: the kernel forgets the highest resident size so far.
void resetPeak() {
    // Writing 5 to clear_refs sets VmHWM back to the current resident size. Without it, a page's
    // peak would include that of every page before it. If the file cannot be opened, the old peak
    // simply stays.
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Processor time of the whole process, summed over its threads: two threads busy for one second
// add two seconds. It can therefore exceed the wall time beside it. The tesseract child process is
// not in it.
double cpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// One reader's result for one page. The rate is a fraction, so 0.05 is 5 %, and percent() does the
// scaling when it is printed.
struct Figures {
    double cer = 0;  // negative: the reader was not run (--only)
    double seconds = 0;
};

// Collects one reader's results over the run: the rates by kind for the summary table, the times
// in one list for the pages per minute.
struct Totals {
    QMap<QString, QList<double>> cerByKind;
    QList<double> seconds;
    void add(const QString& kind, const Figures& f) {
        // A reader that was left out must add neither a rate nor a time, or its zero seconds would
        // distort the pages per minute.
        if (f.cer < 0)
            return;
        cerByKind[kind] << f.cer;
        seconds << f.seconds;
    }
};

// Formats a fraction for the tables: 0.0123 becomes "1.23%". The negative mark of a reader that
// did not run becomes a dash, so it cannot be mistaken for a perfect 0.00%.
QString percent(double v) {
    if (v < 0)
        return u"-"_s;
    return QString::number(v * 100, 'f', 2) + u'%';
}

const char* const kUsage =
    "Usage: corpus_bench [options]\n"
    "Reads the evaluation corpus (pages rendered from our own texts and pages of Chinese\n"
    "PDFs from Debian packages) with the embedded recognition service, the bare PP-OCR\n"
    "pipeline and the tesseract command line, and prints the character error rate per\n"
    "page, per kind and per class of page, the word spaces between Latin characters it\n"
    "got wrong, then a skew sweep.\n"
    "\n"
    "  --quick            a smaller set of pages and one page in the skew sweep\n"
    "  --pages A,B,...    only these pages (names as the table prints them)\n"
    "  --list             print the page names and stop\n"
    "  --only WHO         only one reader: service, bare or cli\n"
    "  --no-sweep         leave out the skew sweep\n"
    "  --show             print each page's truth and every reading\n"
    "  --dump DIR         write each page's picture (PNG) and truth (TXT) to DIR and stop\n"
    "  --layout DIR       write each page's picture (or picture file given to --pages)\n"
    "                     with its reading plan drawn over it\n"
    "                     (regions, items numbered in reading order, + a part joined to the\n"
    "                     line before, T a table cell) to DIR and stop; no recognition\n"
    "  -h, --help         print this and stop\n"
    "\n"
    "The documents' packages are unpacked by `make bench` (scripts/fetch-corpus-documents.sh);\n"
    "MOYE_CORPUS_DOCUMENTS points elsewhere, MOYE_THREADS sets the engine's threads.\n";

// The page with what the layout made of it: every region the detector found (after the
// gap and ruling-line split) in grey, each item outlined and numbered in reading order.
QImage drawnPlan(const moye::PaddleOcr& ocr, const QImage& picture) {
    // The steps build on each other: the ink threshold comes from the grey copy, the detector's
    // boxes are split with both, and the reading plan is laid out from the split boxes. Nothing is
    // recognised, so the drawing shows the layout alone.
    const QImage grey = moye::toGrey(picture);
    const moye::SplitRegions split =
        moye::splitAtGaps(grey, moye::inkThreshold(grey),
                          moye::detectText(ocr, picture, moye::LocalOcrService::DetectSide));
    const moye::ReadingPlan plan = moye::layOutPage(split.regions);
    // Painting goes onto an RGB copy, because a painter cannot draw on an indexed picture and the
    // coloured outlines would be lost on a grey one.
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    for (const moye::TextBox& b : split.regions)
        painter.drawPolygon(b.corners);
    QFont font = painter.font();
    // The labels grow with the page so that they stay readable on a large scan: a picture 3600
    // pixels high gets 40 pixel digits, and one below 900 keeps the minimum of 10.
    font.setPixelSize(std::max(10, out.height() / 90));
    font.setBold(true);
    painter.setFont(font);
    // Four colours in turn keep neighbouring items in reading order apart; item 5 is red again
    // like item 1.
    const QColor colours[] = {Qt::red, Qt::blue, QColor(0, 140, 0), Qt::magenta};
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const moye::TextItem& item = plan.items[i];
        const QColor colour = colours[i % 4];
        painter.setPen(QPen(colour, 2));
        painter.drawPolygon(item.corners);
        QString label = QString::number(i + 1);
        // The tab has to be tested first: it is itself a non-zero joining character, so the
        // general test below would mark a table cell with + instead of T.
        if (item.joinsPrevious == u'\t')
            label += u'T';
        else if (item.joinsPrevious)
            label += u'+';
        painter.drawText(item.corners.boundingRect().topLeft() + QPointF(0, -2), label);
    }
    // Row height is measured only on boxes more than twice as wide as high. Vertical columns and
    // boxes around a single character would otherwise give heights that are not those of a text
    // row.
    std::vector<double> heights;
    for (const moye::TextBox& b : split.regions) {
        const QRectF r = b.corners.boundingRect();
        if (r.width() > 2 * r.height())
            heights.push_back(r.height());
    }
    std::sort(heights.begin(), heights.end());
    // The median, so that a tall heading does not shift the figure: of 20, 22, 24 and 60 it takes
    // index 2, which is 24. For an even count this is the upper of the middle two, and without any
    // usable row it is 0.
    const double lineHeight = heights.empty() ? 0 : heights[heights.size() / 2];
    painter.setPen(Qt::black);
    // The point given is the text's baseline, so it lies one font size down to keep the caption
    // inside the picture.
    painter.drawText(QPointF(4, font.pixelSize() + 2),
                     QStringLiteral("skew %1°, %2 regions, %3 items, rows %4 px high")
                         .arg(plan.skew, 0, 'f', 2)
                         .arg(split.regions.size())
                         .arg(plan.items.size())
                         .arg(lineHeight, 0, 'f', 1));
    std::printf("%s: rows %.1f px high, picture %dx%d\n", "", lineHeight, picture.width(),
                picture.height());
    return out;
}

// The markers the column pass cuts a vertical page at, as `moye_ocr --recognize
// --columns` lays them: the page read once with word positions, a marker in every gap
// between the columns found. The one place to switch the bench to another column finder.
// nullopt when the finder finds nothing the column pass can use.
std::optional<QList<qint32>> columnMarkers(moye::LocalOcrService& service, const QImage& picture,
                                           const QByteArray& language) {
    // Asks the "general" address, whose reply carries the word positions that the column finder
    // needs. This is a full recognition of the page, and it is part of the column pass's time in
    // main().
    const moye::ServiceReply reply = service.handle(
        "POST", QUrl(u"local:/rest/2.0/ocr/v1/general"_s), formBody(jpeg(picture), language));
    const std::optional<QList<qint32>> markers =
        moye::markersFromReply(QString::fromUtf8(reply.body), picture);
    // A column lies between two neighbouring markers, so a single marker bounds none and is
    // treated like a failed search.
    if (!markers || markers->size() < 2)
        return std::nullopt;
    return markers;
}

// The classes the figures are summed up for, in the order they are printed.
const QStringList& classOrder() {
    static const QStringList order = {u"prose"_s,
                                      u"code"_s,
                                      u"screen"_s,
                                      u"table"_s,
                                      u"two-column"_s,
                                      u"skewed"_s,
                                      u"vertical whole-page"_s,
                                      u"vertical column pass"_s,
                                      u"horizontal traditional"_s};
    return order;
}

// mean / worst (pages) of a list of rates.
QString meanWorst(const QList<double>& v) {
    // An empty list gives a dash, which also avoids dividing by zero. The rates 0.01 and 0.03 give
    // "2.00% / 3.00% (2)".
    if (v.isEmpty())
        return u"-"_s;
    double sum = 0, worst = 0;
    for (double x : v) {
        sum += x;
        worst = std::max(worst, x);
    }
    return percent(sum / v.size()) + u" / "_s + percent(worst) + u" ("_s +
           QString::number(v.size()) + u')';
}

// Runs the command line once on a PNG file and returns what it prints. The time starts after the
// file is written but includes starting the process and loading its language data. The text is
// returned even on failure, so callers must look at ok before they score it.
QString tesseractText(const QImage& picture, const QString& language, int psm,
                      const QString& scratchPng, double* seconds, bool* ok) {
    picture.save(scratchPng);
    QProcess tesseract;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"OMP_THREAD_LIMIT"_s, u"1"_s);  // its fastest setting on a small machine
    tesseract.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    // The "-" in place of an output name sends the text to standard output, from where it is read
    // below.
    tesseract.start(u"tesseract"_s,
                    {scratchPng, u"-"_s, u"-l"_s, language, u"--psm"_s, QString::number(psm)});
    // The limit is ten minutes. A program that cannot be started also ends up here with false, so
    // a missing tesseract, a timeout, a crash and an error code all clear ok.
    const bool finished = tesseract.waitForFinished(600000);
    *seconds = clock.nsecsElapsed() / 1e9;
    *ok = finished && tesseract.exitStatus() == QProcess::NormalExit && tesseract.exitCode() == 0;
    return QString::fromUtf8(tesseract.readAllStandardOutput());
}

}  // namespace

int main(int argc, char** argv) {
    // The platform is chosen when the application object is built, so this must stand before it.
    // The pages are rendered with Qt's fonts, which need that object but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList pages;
    bool show = false, quick = false, sweep = true, list = false;
    QString dumpTo, layoutTo;
    bool runService = true, runBare = true, runCli = true;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Tells whether another argument follows. An option that needs a value and comes last
        // matches none of its branches and ends in the error message.
        const bool valued = i + 1 < args.size();
        if (a == u"-h" || a == u"--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == u"--pages" && valued) {
            pages = args[++i].split(u',', Qt::SkipEmptyParts);
        } else if (a == u"--show") {
            show = true;
        } else if (a == u"--quick") {
            quick = true;
        } else if (a == u"--no-sweep") {
            sweep = false;
        } else if (a == u"--list") {
            list = true;
        } else if (a == u"--dump" && valued) {
            dumpTo = args[++i];
        } else if (a == u"--layout" && valued) {
            layoutTo = args[++i];
        } else if (a == u"--only" && valued &&
                   QStringList{u"service"_s, u"bare"_s, u"cli"_s}.contains(args[i + 1])) {
            const QString only = args[++i];
            runService = only == u"service";
            runBare = only == u"bare";
            runCli = only == u"cli";
        } else {
            std::fprintf(stderr, "corpus_bench: unknown or incomplete option %s\n\n%s",
                         qPrintable(a), kUsage);
            return 2;
        }
    }
    // The default set is used only when --pages named nothing. Pages from documents are added to
    // both the quick and the full set, and documentPageNames() is told which one is wanted.
    if (pages.isEmpty()) {
        pages = quick ? QStringList{u"simplified-sans-airy"_s, u"traditional-ming"_s,
                                    u"vertical-ming-8"_s, u"title-over-columns"_s}
                      : moye::test::corpusPageNames();
        pages += moye::test::documentPageNames(quick);
    }
    // Listing waits until the set is settled, so --quick --list shows the quick set and --pages is
    // listed as given.
    if (list) {
        for (const QString& name : pages)
            std::printf("%s\n", qPrintable(name));
        return 0;
    }
    QTextStream out(stdout);

    // Dumping comes before the service is created, so it works without the models.
    if (!dumpTo.isEmpty()) {
        QDir().mkpath(dumpTo);
        for (const QString& name : pages) {
            const moye::test::CorpusPage page = moye::test::corpusPage(name);
            // A null picture is how an unknown name or a document that is not there shows itself.
            // The page is reported and skipped here and in the main loop, so one gap does not end
            // the run.
            if (page.image.isNull()) {
                out << name << ": no such page, or its document is not unpacked" << Qt::endl;
                continue;
            }
            page.image.save(QDir(dumpTo).filePath(name + u".png"_s));
            QFile truth(QDir(dumpTo).filePath(name + u".txt"_s));
            if (truth.open(QIODevice::WriteOnly))
                truth.write(page.text.toUtf8() + '\n');
            out << name << ": " << page.image.width() << "x" << page.image.height() << ", "
                << page.text.size() << " characters" << Qt::endl;
        }
        return 0;
    }

    // The thread count reads as 0 when MOYE_THREADS is unset or not a number.
    moye::LocalOcrService service(
        moye::EngineSetup{app.applicationDirPath(), qEnvironmentVariableIntValue("MOYE_THREADS")});
    if (!layoutTo.isEmpty()) {
        QDir().mkpath(layoutTo);
        try {
            const auto ocr = service.paddleOcr();
            for (const QString& name : pages) {
                // A page of the corpus, or a picture file of one's own.
                const QImage picture =
                    QFileInfo::exists(name) ? QImage(name) : moye::test::corpusPage(name).image;
                // A name that yields no picture is passed over. The output keeps the name up to
                // its last dot, so scan.v2.jpg is drawn to scan.v2.png, and directories in a given
                // path are dropped.
                if (!picture.isNull())
                    drawnPlan(*ocr, picture)
                        .save(QDir(layoutTo).filePath(QFileInfo(name).completeBaseName() +
                                                      u".png"_s));
            }
        } catch (const moye::Error& e) {
            out << "The PP-OCR models cannot be loaded: " << e.text() << Qt::endl;
            return 1;
        }
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    // Both clocks start just before the first request for the models, so the load time is theirs
    // and does not fall on the first page.
    const double cpuBefore = cpuSeconds();
    std::shared_ptr<const moye::PaddleOcr> ocr;
    try {
        // The service hands out its own pipeline, and the bare reader uses this same object
        // further down. Both thus run the same loaded models, and the comparison shows only what
        // the service adds around them.
        ocr = service.paddleOcr();
    } catch (const moye::Error& e) {
        out << "The PP-OCR models cannot be loaded: " << e.text() << Qt::endl;
        return 1;
    }
    const double loadSeconds = clock.nsecsElapsed() / 1e9;
    const double loadCpu = cpuSeconds() - cpuBefore;
    // Taken before the warm-up below, so it holds the models but no memory from a recognition.
    const double loadedMegabytes = peakMegabytes();
    {
        // The first run of a model sets up its kernels; not counted against any page.
        const QImage warm = moye::test::horizontalPage({u"预热"_s}, 24, 8).image;
        service.handle("POST", QUrl(u"local:/rest/2.0/ocr/v1/general_basic"_s),
                       formBody(jpeg(warm), "CHN_ENG"));
    }
    out << "Model load: " << QString::number(loadSeconds, 'f', 2) << " s wall, "
        << QString::number(loadCpu, 'f', 2) << " s CPU; peak memory after load "
        << QString::number(loadedMegabytes, 'f', 0) << " MB" << Qt::endl
        << Qt::endl;

    // The widths here must match those of the row printed for each page below, or the columns
    // drift apart. A negative width aligns to the left.
    out << QStringLiteral("%1 %2 %3 %4 %5 | %6 %7 | %8 %9 | %10 %11 | %12 %13 | %14 | %15")
               .arg(u"page"_s, -30)
               .arg(u"kind"_s, -13)
               .arg(u"class"_s, -11)
               .arg(u"service"_s, 8)
               .arg(u"s"_s, 6)
               .arg(u"bare"_s, 8)
               .arg(u"s"_s, 6)
               .arg(u"tess CLI"_s, 8)
               .arg(u"s"_s, 6)
               .arg(u"strips"_s, 8)
               .arg(u"s"_s, 6)
               .arg(u"col.pass"_s, 8)
               .arg(u"s"_s, 6)
               .arg(u"ratio"_s)
               .arg(u"CPU service / bare"_s)
        << " | spaces wrong / printed" << Qt::endl;

    // Holds the PNG files for tesseract and is removed with them when the program ends.
    QTemporaryDir scratch;
    Totals service_, bare, cli, columnStrips;
    // Per class: the service's and the command line's rates.
    QMap<QString, QList<double>> serviceByClass, cliByClass, bareByClass;
    // Counts over all table pages together: pairs is the number of neighbouring cells looked at,
    // the other two how many of them a reader ran together.
    struct Fused {
        int service = 0, cli = 0, pairs = 0;
    } fused;
    // Per class: word spaces between Latin characters printed, and wrong in each reading.
    struct Spaces {
        int printed = 0, service = 0, cli = 0;
    };
    QMap<QString, Spaces> spacesByClass;
    QStringList columnNotes;
    QList<double> ratios;
    double servicePeak = 0;
    const QUrl basic(u"local:/rest/2.0/ocr/v1/general_basic"_s);
    const QUrl general(u"local:/rest/2.0/ocr/v1/general"_s);
    for (const QString& name : pages) {
        const moye::test::CorpusPage page = moye::test::corpusPage(name);
        if (page.image.isNull()) {
            out << name << ": no such page, or its document is not unpacked "
                << "(scripts/fetch-corpus-documents.sh)" << Qt::endl;
            continue;
        }
        // Only the English kind asks for ENG; all other pages, traditional ones included, go to
        // the service as CHN_ENG.
        const QByteArray language = page.kind == u"english" ? "ENG" : "CHN_ENG";
        const QByteArray jpegBytes = jpeg(page.image);
        // The bare pipeline and tesseract get the picture decoded from the very bytes the service
        // receives, so JPEG artefacts burden all three alike.
        const QImage decoded = QImage::fromData(jpegBytes);
        // Vertical pages form a class of their own whatever their category, since their reading of
        // the whole page is set against the column pass.
        const QString pageClass = page.vertical ? u"vertical whole-page"_s : page.category;

        // The service, as the window and the command line call it.
        Figures sf{-1, 0}, bf{-1, 0}, cf{-1, 0}, pf{-1, 0}, tf{-1, 0};
        double serviceCpu = 0, bareCpu = 0;
        QString serviceText;
        if (runService) {
            // Done for each page, so the figure read after the call is the peak of this page and
            // not of the warm-up or an earlier one.
            resetPeak();
            const double cpu = cpuSeconds();
            clock.restart();
            // The form body is built inside the timed call, so its encoding counts as service
            // time; making the JPEG was done before and does not.
            const moye::ServiceReply reply = service.handle("POST", page.vertical ? general : basic,
                                                            formBody(jpegBytes, language));
            sf.seconds = clock.nsecsElapsed() / 1e9;
            serviceCpu = cpuSeconds() - cpu;
            serviceText = joinedWords(reply);
            // Keeps the highest of the pages' peaks for the closing line. It is read before
            // scoring, so the work of the error rate does not enter it.
            servicePeak = std::max(servicePeak, peakMegabytes());
            sf.cer = moye::test::characterErrorRate(page.text, serviceText);
        }

        // The bare pipeline on the same decoded picture.
        double before = 0, detectSeconds = 0, detectPeak = 0, recognizePeak = 0;
        QStringList bareLines;
        // The pipeline in its plain form: detect, arrange, crop, recognise. Unlike drawnPlan(), it
        // does not split the boxes at gaps and ruling lines.
        if (runBare) {
            before = currentMegabytes();
            resetPeak();
            const double cpu = cpuSeconds();
            clock.restart();
            const std::vector<moye::TextItem> items =
                moye::arrangeText(moye::detectText(*ocr, decoded, 960));
            detectSeconds = clock.nsecsElapsed() / 1e9;
            detectPeak = peakMegabytes();
            // A second reset separates the two stages, so that --show can tell whether detection
            // or recognition needs more memory.
            resetPeak();
            std::vector<QImage> crops;
            std::vector<bool> rows;
            for (const moye::TextItem& item : items) {
                // crops and rows run in parallel: rows[i] says whether crop i is a horizontal
                // line. Both must get exactly one entry per item, in the same order.
                crops.push_back(moye::PaddleOcr::crop(decoded, moye::TextBox{item.corners}));
                rows.push_back(!item.column);
            }
            const std::vector<moye::TextRead> reads = ocr->recognize(crops, rows);
            // The clock has run since before the detection, so this is the whole pipeline; --show
            // subtracts detectSeconds to get the rest.
            bf.seconds = clock.nsecsElapsed() / 1e9;
            bareCpu = cpuSeconds() - cpu;
            recognizePeak = peakMegabytes();
            for (const moye::TextRead& r : reads)
                bareLines << r.text;
            bf.cer = moye::test::characterErrorRate(page.text, bareLines.join(u'\n'));
        }

        // Vertical pages, column by column. The title is in no column.
        QString reference = page.text;
        // The title is the first line, and the two column readings are scored without it:
        // "T\nab\ncd" becomes "ab\ncd". Without a line break indexOf() gives -1, and mid(0) keeps
        // the whole text.
        if (page.kind == u"title+columns")
            reference = reference.mid(reference.indexOf(u'\n') + 1);
        // Each printed column's strip alone: what a perfect column finder would give.
        QString stripText;
        if (page.vertical && runService) {
            QStringList columnLines;
            clock.restart();
            for (const QRect& column : page.columns) {
                // A column's rectangle may reach past the page's edge, and copy() would fill that
                // part with blank pixels, so it is clipped first.
                const QImage strip = decoded.copy(column.intersected(decoded.rect()));
                // A strip is one printed column, so line breaks in its reading are only pieces of
                // the same line. They are removed, and each strip gives one line, in the order of
                // page.columns.
                columnLines << joinedWords(
                                   service.handle("POST", basic, formBody(jpeg(strip), language)))
                                   .remove(u'\n');
            }
            cf.seconds = clock.nsecsElapsed() / 1e9;
            stripText = columnLines.join(u'\n');
            cf.cer = moye::test::characterErrorRate(reference, stripText);
        }
        // The column pass of the program: markers from its column finder, every column
        // between two markers sent alone, read right to left.
        QString passText;
        if (page.vertical && runService) {
            // The clock covers the search for the columns as well, so this time is the cost of the
            // whole pass: one reading of the page and one of each strip.
            clock.restart();
            const std::optional<QList<qint32>> markers = columnMarkers(service, decoded, language);
            QStringList columnLines;
            int empty = 0;
            if (markers) {
                // Starts at 1 because each step takes the strip between a marker and the one
                // before it. Markers 10, 60 and 110 give the strips 10 to 60 and 60 to 110. A
                // marker beyond the right edge ends the walk.
                for (qsizetype k = 1; k < markers->size() && (*markers)[k] <= decoded.width();
                     ++k) {
                    const int left = (*markers)[k - 1];
                    const QImage strip =
                        decoded.copy(left, 0, (*markers)[k] - left, decoded.height());
                    const QString line =
                        joinedWords(service.handle("POST", basic, formBody(jpeg(strip), language)))
                            .remove(u'\n');
                    // An empty strip is counted but still adds its blank line, so
                    // columnLines.size() in the note is the number of strips sent.
                    empty += line.trimmed().isEmpty() ? 1 : 0;
                    // The strips are walked from left to right, while the page is read from right
                    // to left. Putting each line in front turns the order round: the strip from 60
                    // to 110 ends up before the one from 10 to 60.
                    columnLines.prepend(line);
                }
            }
            pf.seconds = clock.nsecsElapsed() / 1e9;
            passText = columnLines.join(u'\n');
            // Finding no columns is scored as 100 % wrong, so that a failed search weighs on the
            // mean and is not left out of it.
            pf.cer = markers ? moye::test::characterErrorRate(reference, passText) : 1.0;
            columnNotes << (name + u": "_s +
                            (markers ? QString::number(columnLines.size()) +
                                           u" columns between markers ("_s +
                                           QString::number(empty) + u" empty), "_s +
                                           QString::number(page.columns.size()) + u" printed"_s
                                     : u"the column finder found no columns"_s));
        }

        // The tesseract command line on the same decoded picture.
        QString cliText;
        if (runCli) {
            bool ok = false;
            cliText = tesseractText(decoded, page.tesseractLanguage, page.tesseractPsm,
                                    scratch.filePath(u"page.png"_s), &tf.seconds, &ok);
            // A run that failed counts as wholly wrong, whatever it printed. This keeps it apart
            // from -1, which means that the reader was not asked to run.
            tf.cer = ok ? moye::test::characterErrorRate(page.text, cliText) : 1;
        }

        // Readers that did not run still carry their starting -1, which add() drops. The column
        // pass (pf) goes into no Totals; it is summed up by class only.
        service_.add(page.kind, sf);
        bare.add(page.kind, bf);
        cli.add(page.kind, tf);
        if (page.vertical)
            columnStrips.add(page.kind, cf);
        // A horizontal traditional page counts in two classes, its own category and the
        // traditional one, so the pages of the class rows can add up to more than the pages read.
        QStringList classes = {pageClass};
        if (page.traditional && !page.vertical)
            classes << u"horizontal traditional"_s;
        // Computed even when the service did not run, because the number of spaces printed on the
        // page is taken from it. The wrong ones, counted against an empty text, are then
        // discarded.
        const moye::test::WordSpaces serviceSpaces =
            moye::test::wordSpaceErrors(page.text, serviceText);
        const moye::test::WordSpaces cliSpaces = moye::test::wordSpaceErrors(page.text, cliText);
        for (const QString& c : classes) {
            spacesByClass[c].printed += serviceSpaces.printed;
            spacesByClass[c].service += runService ? serviceSpaces.wrong : 0;
            spacesByClass[c].cli += runCli ? cliSpaces.wrong : 0;
            if (runService)
                serviceByClass[c] << sf.cer;
            if (runCli)
                cliByClass[c] << tf.cer;
            if (runBare)
                bareByClass[c] << bf.cer;
        }
        if (page.vertical && runService) {
            serviceByClass[u"vertical column pass"_s] << pf.cer;
            // Tesseract has no column pass. Its rate for the whole page is entered again, so that
            // both rows for vertical pages have something to compare with.
            if (runCli)
                cliByClass[u"vertical column pass"_s] << tf.cer;
        }
        if (!page.neighbourNumbers.isEmpty()) {
            fused.pairs += int(page.neighbourNumbers.size());
            fused.service += runService ? moye::test::fusedNumbers(page, serviceText) : 0;
            fused.cli += runCli ? moye::test::fusedNumbers(page, cliText) : 0;
        }
        ratios << sf.seconds / bf.seconds;
        // The second value is the kind, the third only the first word of the class, so "vertical
        // whole-page" fits its column as "vertical". Qt::endl flushes, so each row appears as soon
        // as its page is done.
        out << QStringLiteral("%1 %2 %3 %4 %5 | %6 %7 | %8 %9 | %10 %11 | %12 %13 | %14")
                   .arg(name, -30)
                   .arg(page.kind, -13)
                   .arg(pageClass.section(u' ', 0, 0), -11)
                   .arg(percent(sf.cer), 8)
                   .arg(sf.seconds, 6, 'f', 2)
                   .arg(percent(bf.cer), 8)
                   .arg(bf.seconds, 6, 'f', 2)
                   .arg(percent(tf.cer), 8)
                   .arg(tf.seconds, 6, 'f', 2)
                   .arg(page.vertical ? percent(cf.cer) : u"-"_s, 8)
                   .arg(page.vertical ? QString::number(cf.seconds, 'f', 2) : u"-"_s, 6)
                   .arg(page.vertical ? percent(pf.cer) : u"-"_s, 8)
                   .arg(page.vertical ? QString::number(pf.seconds, 'f', 2) : u"-"_s, 6)
                   .arg(sf.seconds / bf.seconds, 0, 'f', 2)
            << QStringLiteral(" | CPU s %1 / %2").arg(serviceCpu, 0, 'f', 2).arg(bareCpu, 0, 'f', 2)
            << QStringLiteral(" | spaces wrong %1 / %2")
                   .arg(runService ? QString::number(serviceSpaces.wrong) : u"-"_s)
                   .arg(serviceSpaces.printed)
            << Qt::endl;
        // The memory and detection figures were gathered by the bare reader and are zero when it
        // did not run.
        if (show) {
            if (!page.source.isEmpty())
                out << "from " << page.source << "\n";
            out << "bare pipeline: detection " << detectSeconds << " s, crops and recognition "
                << bf.seconds - detectSeconds << " s; resident before " << before
                << " MB, peak in detection " << detectPeak << " MB, in recognition "
                << recognizePeak << " MB\n";
            out << "--- printed:\n"
                << page.text << "\n--- service:\n"
                << serviceText << "\n--- bare:\n"
                << bareLines.join(u'\n') << "\n--- tesseract:\n"
                << cliText;
            if (page.vertical)
                out << "--- printed column strips:\n"
                    << stripText << "\n--- column pass:\n"
                    << passText << "\n";
            out << Qt::endl;
        }
    }

    out << Qt::endl << "CER per kind of page (mean / worst (pages)):" << Qt::endl;
    // value() gives an empty list for a kind that a reader never saw, and meanWorst() turns that
    // into a dash. Column strips of horizontal kinds are shown this way.
    auto summary = [&](const Totals& t, const QString& kind) {
        return meanWorst(t.cerByKind.value(kind));
    };
    for (const QString& kind : service_.cerByKind.keys())
        out << QStringLiteral("  %1 service %2   bare %3   tesseract CLI %4   column strips %5")
                   .arg(kind, -14)
                   .arg(summary(service_, kind), -21)
                   .arg(summary(bare, kind), -21)
                   .arg(summary(cli, kind), -21)
                   .arg(summary(columnStrips, kind))
            << Qt::endl;

    out << Qt::endl
        << "CER per class of page (mean / worst (pages)); the column pass beside the tesseract "
           "command line on the whole page:"
        << Qt::endl
        << QStringLiteral("  %1 %2 %3 %4")
               .arg(u"class"_s, -24)
               .arg(u"service"_s, -23)
               .arg(u"tesseract CLI"_s, -23)
               .arg(u"bare pipeline"_s)
        << Qt::endl;
    for (const QString& c : classOrder()) {
        // A class with no page in this run is left out; this is the usual case with --pages or
        // --quick.
        if (!serviceByClass.contains(c) && !cliByClass.contains(c))
            continue;
        out << QStringLiteral("  %1 %2 %3 %4")
                   .arg(c, -24)
                   .arg(meanWorst(serviceByClass.value(c)), -23)
                   .arg(meanWorst(cliByClass.value(c)), -23)
                   .arg(meanWorst(bareByClass.value(c)))
            << Qt::endl;
    }
    out << "Word spaces between Latin characters, wrong of those printed (left out, inside a "
           "word, or not printed):"
        << Qt::endl;
    for (const QString& c : classOrder()) {
        // value() returns zero counts for a class that was not met. Skipping those, and pages
        // without Latin word spaces, also keeps the percentage below from dividing by zero.
        const Spaces sp = spacesByClass.value(c);
        if (sp.printed == 0)
            continue;
        // Shows the count with its share of the spaces printed, so 3 of 40 is "3 (7.5%)". A reader
        // that did not run gets a dash, since its stored 0 would look like a faultless result.
        auto wrong = [&](int n, bool ran) {
            return ran ? QStringLiteral("%1 (%2%)").arg(n).arg(100.0 * n / sp.printed, 0, 'f', 1)
                       : u"-"_s;
        };
        out << QStringLiteral("  %1 %2 service %3 tesseract CLI %4")
                   .arg(c, -24)
                   .arg(sp.printed, 5)
                   .arg(wrong(sp.service, runService), -14)
                   .arg(wrong(sp.cli, runCli))
            << Qt::endl;
    }
    if (fused.pairs > 0)
        out << "Tables: neighbouring cells' numbers run together: service " << fused.service
            << ", tesseract CLI " << fused.cli << " (of " << fused.pairs << " pairs of cells)"
            << Qt::endl;
    for (const QString& note : columnNotes)
        out << "Column pass, " << note << Qt::endl;

    if (sweep && runService) {
        // The same page turned step by step: what turning alone costs.
        const QList<double> angles = {0, 0.5, 1, 2, 3, -1};
        QList<moye::test::DocumentRef> sweepPages = moye::test::skewSweepPages();
        if (quick)
            sweepPages = sweepPages.mid(0, 1);
        out << Qt::endl << "Skew sweep (CER service / tesseract CLI):" << Qt::endl;
        QString header = QStringLiteral("  %1").arg(u"page"_s, -32);
        // The width of 17 is the same as that of each result cell below, which keeps every angle
        // above its figures.
        for (double a : angles)
            header += QStringLiteral(" %1").arg(QString::number(a) + u'°', 17);
        out << header << Qt::endl;
        for (const moye::test::DocumentRef& ref : sweepPages) {
            QString row;
            bool missing = false;
            for (double a : angles) {
                const moye::test::CorpusPage page =
                    moye::test::documentPage(ref.document, ref.page, ref.dpi, a);
                // One missing picture gives up the whole row, as the same document would be
                // missing at the other angles too. The flag then prints a note in place of the
                // figures.
                if (page.image.isNull()) {
                    missing = true;
                    break;
                }
                const QByteArray bytes = jpeg(page.image);
                // Each angle goes through JPEG and the service's basic address like a page of the
                // main run, and tesseract gets the decoded bytes, so the 0° figures are made in
                // the same way as the table's.
                const QString text =
                    joinedWords(service.handle("POST", basic, formBody(bytes, "CHN_ENG")));
                const double serviceCer = moye::test::characterErrorRate(page.text, text);
                double cliCer = -1, seconds = 0;
                if (runCli) {
                    bool ok = false;
                    const QString t = tesseractText(
                        QImage::fromData(bytes), page.tesseractLanguage, page.tesseractPsm,
                        scratch.filePath(u"sweep.png"_s), &seconds, &ok);
                    // As in the main loop, a failed run counts as 100 % wrong.
                    cliCer = ok ? moye::test::characterErrorRate(page.text, t) : 1;
                }
                row += QStringLiteral(" %1").arg(
                    percent(serviceCer) + u" / "_s + (runCli ? percent(cliCer) : u"-"_s), 17);
            }
            // The label tells apart sweep entries from the same document: its name without the
            // suffix, then the page and the resolution, as in "name p3 150 dpi".
            const QString label = QFileInfo(ref.document).completeBaseName() + u" p"_s +
                                  QString::number(ref.page) + u' ' + QString::number(ref.dpi) +
                                  u" dpi"_s;
            out << QStringLiteral("  %1").arg(label, -32)
                << (missing ? u" its document is not unpacked"_s : row) << Qt::endl;
        }
    }

    // Divides all pages by all the time, so slow pages weigh more than in a mean of single rates:
    // pages of 1.5, 2.5 and 2 s make 6 s, or 30 per minute. A reader without any page gives 0 and
    // avoids a division by zero.
    auto perMinute = [](const Totals& t) {
        double sum = 0;
        for (double x : t.seconds)
            sum += x;
        return t.seconds.isEmpty() ? 0.0 : 60.0 * t.seconds.size() / sum;
    };
    double worstRatio = 0, ratioSum = 0;
    for (double r : ratios) {
        worstRatio = std::max(worstRatio, r);
        ratioSum += r;
    }
    out << Qt::endl
        << "Pages per minute: service " << QString::number(perMinute(service_), 'f', 1)
        << ", bare pipeline " << QString::number(perMinute(bare), 'f', 1) << ", tesseract CLI "
        << QString::number(perMinute(cli), 'f', 1) << Qt::endl
        << "Service time / bare time per page: mean "
        << QString::number(ratios.isEmpty() ? 0 : ratioSum / ratios.size(), 'f', 2) << ", worst "
        << QString::number(worstRatio, 'f', 2) << Qt::endl
        << "Peak memory while the service recognises a page (models loaded, whole process): "
        << QString::number(servicePeak, 'f', 0) << " MB" << Qt::endl;
    return 0;
}
