/*
 * Runs recognizeFiles() from end to end over an embedded service and checks what it prints, what
 * it writes and the number it returns: 0 when the files were read, 1 when one could not be, 2 when
 * the request was refused. Pages with known text are drawn, saved in a temporary folder and named
 * in a CommandLineRequest. Runs within a test share one session, while the fixture clears the
 * captured output before each run. JSON, hOCR and PDF results are then read back with other
 * parsers and compared with the drawn picture or with one another.
 */
#include "engine/LocalOcrService.h"
#include "engine/TestPages.h"
#include "net/HttpClient.h"
#include "net/LocalNetworkAccess.h"
#include "ocr/CommandLine.h"
#include "ocr/RecognitionSession.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(CommandLine, PrintsThePaneTextOfEachFileAndGoesOnPastAnUnreadableOne) {
    test::TempDir dir;
    const test::TestPage horizontal =
        test::horizontalPage(test::simplifiedParagraphLines().mid(0, 2), 24, 8);
    const test::TestPage vertical =
        test::verticalPage(test::traditionalColumns().mid(0, 4), 28, 16);
    horizontal.image.save(dir.path("h.png"));
    vertical.image.save(dir.path("v.png"));

    LocalOcrService service;
    LocalNetworkAccess access(service);
    HttpClient client(access);
    DeploySettings settings = DeploySettings::builtIn();
    // Set before the session below is constructed with these settings.
    settings.OcrServiceHost = u"local:"_s;

    QString out, err;
    // A text stream over a string appends to it directly, so the strings can be read without a
    // flush, and clearing out between the two runs is enough to reuse the same stream.
    QTextStream outStream(&out), errStream(&err);
    SystemClock clock;
    RecognitionSession session(client, settings, clock);
    CommandLineRequest request;
    // The second file is not created, so the run must return 1 and still print the first file's
    // text. The error rate is taken over the whole of out, so a message printed there instead of
    // to err would raise it.
    request.files = {dir.path("h.png"), dir.path("missing.jpg")};
    EXPECT_EQ(recognizeFiles(request, session, outStream, errStream), 1);
    // Measured 0.082 on these two lines (乎 read as 平, 愠 as 慢).
    EXPECT_LT(test::characterErrorRate(horizontal.text, out), 0.12) << out.toStdString();
    EXPECT_TRUE(err.contains(dir.path("missing.jpg"))) << err.toStdString();

    out.clear();
    // An empty request drops the missing file as well; left in, it would make the second run
    // return 1 again.
    request = {};
    request.files = {dir.path("v.png")};
    request.vertical = true;
    EXPECT_EQ(recognizeFiles(request, session, outStream, errStream), 0);
    EXPECT_LT(test::characterErrorRate(vertical.text, out), 0.08) << out.toStdString();
    // The error rate tolerates a few wrong characters anywhere. This demands that the output begin
    // with the first column's first three characters, exactly.
    EXPECT_TRUE(out.startsWith(test::traditionalColumns().first().left(3))) << out.toStdString();
}

// The command line over the embedded service, its output kept.
class CommandLineFormats : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and each initialiser uses members
    // above it: access takes service, client takes access, session takes client, settings and
    // clock. Moving one above what it uses would hand it an object not yet constructed.
    test::TempDir dir;
    LocalOcrService service;
    LocalNetworkAccess access{service};
    HttpClient client{access};
    // Filled in by the initialiser because session is constructed with it a few members further
    // on; a SetUp() body would run after that.
    DeploySettings settings = [] {
        DeploySettings s = DeploySettings::builtIn();
        s.OcrServiceHost = u"local:"_s;
        return s;
    }();
    SystemClock clock;
    RecognitionSession session{client, settings, clock};
    QString out, err;

    // The streams live for the length of the call, and out and err then hold this run's output
    // alone. A test that needs an earlier run's output must copy it before the next call.
    int run(const CommandLineRequest& request) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        return recognizeFiles(request, session, o, e);
    }
};

// A missing field, or one that is not a whole number, reads as 0, so an absent box becomes an
// empty rectangle. Sizes count pixels: left 10 and width 24 cover columns 10 to 33, and right()
// gives 33.
QRect boxOf(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    return QRect(o[u"left"_s].toInt(), o[u"top"_s].toInt(), o[u"width"_s].toInt(),
                 o[u"height"_s].toInt());
}

// The bands of rows that hold ink, top to bottom.
QList<std::pair<int, int>> inkRows(const QImage& image) {
    // Both ends of a band are inclusive: ink in rows 12 to 34 and 50 to 72 gives (12, 34) and (50,
    // 72). A blank row within a line of print would split it in two, so callers check the number
    // of bands before pairing them with lines.
    QList<std::pair<int, int>> bands;
    bool inside = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        // The band is opened here before last() is used below, so last() is not called on an empty
        // list.
        if (ink && !inside)
            bands << std::pair{y, y};
        if (ink)
            bands.last().second = y;
        inside = ink;
    }
    return bands;
}

// The box is clipped to the picture first, so pixel() stays in range. A box that is empty or lies
// wholly outside leaves an empty intersection, whose bottom is above its top; the loops do not run
// and the answer is false.
bool holdsInk(const QImage& image, const QRect& box) {
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

QRect bboxOf(const QString& title) {
    // The right and bottom of an hOCR bbox lie one past the last pixel, while QRect's two-point
    // constructor takes inclusive corners, hence the - 1. "bbox 10 20 110 52" gives corners (10,
    // 20) and (109, 51), a box of 100 by 32. A title without a bbox gives a null rectangle, which
    // matches no real box.
    const QRegularExpressionMatch m =
        QRegularExpression(u"bbox (\\d+) (\\d+) (\\d+) (\\d+)"_s).match(title);
    return m.hasMatch() ? QRect(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                                QPoint(m.captured(3).toInt() - 1, m.captured(4).toInt() - 1))
                        : QRect();
}

TEST_F(CommandLineFormats, JsonAndHocrPlaceTheLinesAndCharactersOfARenderedPage) {
    const test::TestPage page =
        test::horizontalPage(test::simplifiedParagraphLines().mid(0, 3), 24, 12);
    page.image.save(dir.path(u"h.png"_s));
    ASSERT_EQ(run({.files = {dir.path(u"h.png"_s)}, .format = u"json"_s}), 0) << err.toStdString();
    ASSERT_TRUE(out.endsWith(u'\n'));
    ASSERT_EQ(out.count(u'\n'), 1) << "one document a line";
    const QJsonObject document = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(document[u"file"_s].toString(), dir.path(u"h.png"_s));
    const QJsonObject p = document[u"pages"_s].toArray()[0].toObject();
    EXPECT_EQ(QSize(p[u"width"_s].toInt(), p[u"height"_s].toInt()), page.image.size());
    const QJsonArray lines = p[u"lines"_s].toArray();
    // The bands are measured from the drawn picture, so they owe nothing to the recogniser. Both
    // counts are asserted, not just expected, because the loop indexes bands with the line's
    // number.
    const QList<std::pair<int, int>> bands = inkRows(page.image);
    ASSERT_EQ(bands.size(), 3);
    ASSERT_EQ(lines.size(), 3) << out.toStdString();

    QString text;
    QList<QRect> lineBoxes;
    // Counted here to be compared with the number of hOCR words further down, as lineBoxes is with
    // the hOCR lines.
    int placedChars = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject line = lines[i].toObject();
        text += line[u"text"_s].toString() + u"\n"_s;
        // The box covers the line's ink and no other line's.
        const QRect box = boxOf(line[u"box"_s]);
        lineBoxes << box;
        // Four rows of slack at each end: for a band of rows 12 to 34 the box must start at row 16
        // or above and end at row 30 or below. Towards the next line there is no slack.
        EXPECT_LE(box.top(), bands[i].first + 4) << i;
        EXPECT_GE(box.bottom(), bands[i].second - 4) << i;
        if (i + 1 < lines.size()) {
            EXPECT_LT(box.bottom(), bands[i + 1].first) << i;
        }
        // A missing or non-numeric confidence becomes -1, which fails the lower bound and is easy
        // to tell from a real value in the message.
        const double confidence = line[u"confidence"_s].toDouble(-1);
        EXPECT_GT(confidence, 0.5) << i;
        EXPECT_LE(confidence, 1.0) << i;
        // Every character placed on its own ink, left to right inside the line's box.
        QString chars;
        // Starts at -1 so that a first character at column 0 passes the strict comparison.
        int lastLeft = -1;
        for (const QJsonValue& c : line[u"chars"_s].toArray()) {
            const QJsonObject o = c.toObject();
            chars += o[u"char"_s].toString();
            const QRect charBox = boxOf(o[u"box"_s]);
            EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(charBox))
                << i << " " << chars.toStdString();
            EXPECT_TRUE(holdsInk(page.image, charBox)) << i << " " << chars.toStdString();
            // About a character's cell of the 24-pixel type, not a sliver of it.
            EXPECT_GE(charBox.width(), 12) << i << " " << chars.toStdString();
            // The limits are half and one and a half times the type size, so a box that swallowed
            // two characters, about 48 pixels, fails just as a sliver does.
            EXPECT_LE(charBox.width(), 36) << i << " " << chars.toStdString();
            EXPECT_GT(charBox.left(), lastLeft) << i << " " << chars.toStdString();
            lastLeft = charBox.left();
            const double sure = o[u"confidence"_s].toDouble(-1);
            EXPECT_TRUE(sure > 0 && sure <= 1) << sure;
            ++placedChars;
        }
        // Spaces of the line's text have no entry among the characters, so they are taken out
        // before comparing.
        EXPECT_EQ(chars, line[u"text"_s].toString().remove(u' ')) << i;
    }
    EXPECT_LT(test::characterErrorRate(page.text, text), 0.12) << text.toStdString();

    // The same page as hOCR in its own file: valid XML, the same boxes, a word a character.
    ASSERT_EQ(run({.files = {dir.path(u"h.png"_s)},
                   .format = u"hocr"_s,
                   .outputDir = dir.path(u"out"_s)}),
              0)
        << err.toStdString();
    // With an output folder the result goes to the file and standard output stays empty. The
    // folder was not made beforehand, and the file takes the picture's name with .hocr in place of
    // .png.
    EXPECT_TRUE(out.isEmpty());
    const QString hocrFile = dir.path(u"out/h.hocr"_s);
    const QString xmllint = QStandardPaths::findExecutable(u"xmllint"_s);
    // An assertion and not a skip: on a machine without xmllint the test fails.
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint (libxml2-utils) is needed";
    QProcess lint;
    lint.start(xmllint, {u"--noout"_s, hocrFile});
    // False also when the program could not be started or took more than 30 seconds, in which case
    // its exit code would mean nothing.
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    QFile file(hocrFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QList<QRect> hocrLines;
    int words = 0;
    QString lang;
    // atEnd() also turns true on a parse error, so a malformed file ends the loop early;
    // hasError() after it tells the two apart.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString cls = xml.attributes().value(u"class"_s).toString();
        const QString title = xml.attributes().value(u"title"_s).toString();
        if (xml.name() == u"html"_s)
            lang = xml.attributes().value(u"lang"_s).toString();
        if (cls == u"ocr_page"_s)
            EXPECT_EQ(bboxOf(title), page.image.rect()) << title.toStdString();
        else if (cls == u"ocr_line"_s)
            hocrLines << bboxOf(title);
        else if (cls == u"ocrx_word"_s)
            ++words;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(lang, u"zh"_s);
    // The boxes come from two separate runs and must agree to the pixel and in the same order.
    EXPECT_EQ(hocrLines, lineBoxes);
    EXPECT_EQ(words, placedChars);
}

TEST_F(CommandLineFormats, VerticalColumnsInJsonAsTheTextReadsThemRightToLeft) {
    const test::TestPage page = test::verticalPage(test::traditionalColumns().mid(0, 3), 28, 20);
    page.image.save(dir.path(u"v.png"_s));
    CommandLineRequest request{.files = {dir.path(u"v.png"_s)}, .vertical = true};
    ASSERT_EQ(run(request), 0) << err.toStdString();
    // Split into a list of its own before the next run() clears out. Empty parts are skipped
    // because the closing newline would otherwise add one and upset the count below.
    const QStringList text = out.split(u'\n', Qt::SkipEmptyParts);
    request.format = u"json"_s;
    ASSERT_EQ(run(request), 0) << err.toStdString();
    const QJsonArray lines = QJsonDocument::fromJson(out.toUtf8())
                                 .object()[u"pages"_s]
                                 .toArray()[0]
                                 .toObject()[u"lines"_s]
                                 .toArray();
    ASSERT_EQ(lines.size(), text.size()) << out.toStdString();
    // Starting at the picture's width makes the first column pass only if it ends inside the
    // picture. right() is inclusive, so the strict comparison also means that neighbouring columns
    // share no pixel.
    int lastLeft = page.image.width();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject line = lines[i].toObject();
        EXPECT_EQ(line[u"text"_s].toString(), text[i]);
        const QRect box = boxOf(line[u"box"_s]);
        EXPECT_LT(box.right(), lastLeft) << i;  // each column left of the one before
        lastLeft = box.left();
        // Tells a column from a row or from several columns taken as one: a box 30 pixels wide
        // must be more than 90 high.
        EXPECT_GT(box.height(), box.width() * 3) << i;
        int lastTop = -1;
        for (const QJsonValue& c : line[u"chars"_s].toArray()) {
            const QRect charBox = boxOf(c.toObject()[u"box"_s]);
            EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(charBox)) << i;
            EXPECT_GT(charBox.top(), lastTop) << i;  // down the column
            lastTop = charBox.top();
        }
    }
}

TEST_F(CommandLineFormats, OutputFolderGetsOneFilePerReadableInput) {
    const test::TestPage page =
        test::horizontalPage(test::simplifiedParagraphLines().mid(0, 1), 24, 8);
    page.image.save(dir.path(u"h.png"_s));
    dir.mkdir(u"other"_s);
    page.image.save(dir.path(u"other/h.jpg"_s), "JPG", 95);  // the same name but its extension
    const QString folder = dir.path(u"made/out"_s);          // made as the run starts
    const QStringList inputs = {dir.path(u"h.png"_s), dir.path(u"missing.png"_s),
                                dir.path(u"other/h.jpg"_s)};
    EXPECT_EQ(run({.files = inputs, .format = u"json"_s, .outputDir = folder}), 1);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    EXPECT_TRUE(err.contains(u"missing.png"_s)) << err.toStdString();
    // Both pictures would become h.json. The first in the request takes that name and the later
    // one keeps its extension, giving h.jpg.json, so neither overwrites the other; the missing
    // input leaves no file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{u"h.jpg.json"_s, u"h.json"_s}));
    // Gives the input path recorded in a result file, or an empty string if the file cannot be
    // opened, which equals none of the inputs.
    const auto fileNamed = [&](const QString& name) {
        QFile f(QDir(folder).filePath(name));
        return f.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(f.readAll()).object()[u"file"_s].toString()
                   : QString();
    };
    EXPECT_EQ(fileNamed(u"h.json"_s), inputs[0]);
    EXPECT_EQ(fileNamed(u"h.jpg.json"_s), inputs[2]);

    // Text in files holds what standard output shows; a second run replaces the files.
    ASSERT_EQ(run({.files = {inputs[0]}}), 0);
    const QString printed = out;
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(run({.files = {inputs[0]}, .outputDir = folder}), 0) << err.toStdString();
    // Were the files appended to, h.txt would now hold the text twice and the last comparison
    // would fail.
    EXPECT_EQ(run({.files = {inputs[0]}, .outputDir = folder}), 0) << err.toStdString();
    EXPECT_TRUE(out.isEmpty());
    QFile txt(QDir(folder).filePath(u"h.txt"_s));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(txt.readAll()), printed);
}

TEST_F(CommandLineFormats, AnUnknownFormatOrAnUnusableFolderIsRefusedBeforeAnythingIsSent) {
    const test::TestPage page =
        test::horizontalPage(test::simplifiedParagraphLines().mid(0, 1), 24, 8);
    page.image.save(dir.path(u"h.png"_s));
    // An ordinary file sits where the folder should go, so the folder cannot be made.
    dir.write(u"taken"_s, "a file, not a folder");
    const int before = session.counters().count;
    EXPECT_EQ(run({.files = {dir.path(u"h.png"_s)}, .format = u"xml"_s}), 2);
    // The whole message is compared, so adding a format to the list it shows means changing this
    // line too.
    EXPECT_EQ(err, u"未知的输出格式：xml。可用的格式：txt json hocr\n"_s);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(run({.files = {dir.path(u"h.png"_s)}, .outputDir = dir.path(u"taken"_s)}), 2);
    EXPECT_TRUE(err.contains(dir.path(u"taken"_s))) << err.toStdString();
    // A PDF that cannot be written: a missing folder, a full disk.
    for (const auto& [pdf, reason] :
         {std::pair{dir.path(u"missing/out.pdf"_s), u"文件或文件夹不存在"_s},
          std::pair{u"/dev/full"_s, u"磁盘空间已满"_s}}) {
        // On Linux /dev/full can be opened but fails each write with "no space left". Opening the
        // PDF's path is therefore not enough to detect it: something must be written before
        // recognition starts for the count below to stay the same.
        EXPECT_EQ(run({.files = {dir.path(u"h.png"_s)}, .pdf = pdf}), 2);
        EXPECT_TRUE(err.contains(pdf) && err.contains(reason)) << err.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
    EXPECT_EQ(session.counters().count, before);  // nothing was recognised
}

// Removes line breaks too, since a PDF reader places breaks and spaces by its own measure. What
// remains compares the characters and their order.
QString withoutSpaces(QString text) {
    return text.remove(QRegularExpression(u"\\s"_s));
}

// The pages a PDF reader finds in a file, with their text as it reads it.
struct ReadPdf {
    // In points, 1/72 inch; entry i of sizes and of texts belongs to page i. The document is kept
    // for callers that ask for the text of one region, and is null, with both lists empty, when
    // the file could not be loaded.
    QList<QSizeF> sizes;
    QStringList texts;
    std::unique_ptr<Poppler::Document> document;
};

ReadPdf readPdf(const QString& path) {
    ReadPdf read;
    read.document = Poppler::Document::load(path);
    if (!read.document)
        return read;
    for (int i = 0; i < read.document->numPages(); ++i) {
        read.sizes << read.document->page(i)->pageSizeF();
        // An empty rectangle asks Poppler for the text of the whole page.
        read.texts << read.document->page(i)->text(QRectF());
    }
    return read;
}

TEST_F(CommandLineFormats, SearchablePdfHoldsThePrintedTextOverEachPicture) {
    const test::TestPage chinese =
        test::horizontalPage(test::simplifiedParagraphLines().mid(0, 4), 24, 12);
    const test::TestPage english = test::horizontalPage(test::englishLines().mid(0, 2), 24, 12);
    chinese.image.save(dir.path(u"zh.jpg"_s), "JPG", 90);
    english.image.save(dir.path(u"en.png"_s));
    // A document of the two pictures, each on a page of its own size at 150 dpi.
    {
        // The painter is declared after the writer and so is destroyed before it, which ends the
        // painting; the PDF is complete once this block closes, before anything reads it.
        QPdfWriter writer(dir.path(u"doc.pdf"_s));
        writer.setResolution(150);
        writer.setPageMargins(QMarginsF());
        QPainter painter;
        for (const QImage& image : {chinese.image, english.image}) {
            // The size must be set before begin() for the first page and before newPage() for the
            // second, or it would not apply to that page. At 150 dpi a picture 1000 pixels wide
            // gets a page of 480 points.
            writer.setPageSize(QPageSize(QSizeF(image.size()) * 72 / 150, QPageSize::Point));
            if (painter.isActive())
                writer.newPage();
            else
                painter.begin(&writer);
            painter.drawImage(QRect(QPoint(), image.size()), image);
        }
    }
    const QStringList files = {dir.path(u"zh.jpg"_s), dir.path(u"en.png"_s),
                               dir.path(u"doc.pdf"_s)};
    QStringList printed;  // what --recognize prints for each file
    for (const QString& file : files) {
        // One run for each file gives the text to expect from that file's pages in the joint PDF
        // below.
        ASSERT_EQ(run({.files = {file}}), 0) << err.toStdString();
        printed << out;
    }

    const QString pdf = dir.path(u"out.pdf"_s);
    ASSERT_EQ(run({.files = files, .pdf = pdf}), 0) << err.toStdString();
    EXPECT_EQ(out, printed.join(QString()));  // the printed text is the same with a PDF
    const ReadPdf read = readPdf(pdf);
    // Four pages from three files: one for each picture and two for the document, whose printed
    // text is therefore compared with pages 2 and 3 joined.
    ASSERT_EQ(read.texts.size(), 4);
    EXPECT_EQ(withoutSpaces(read.texts[0]), withoutSpaces(printed[0]));
    EXPECT_EQ(withoutSpaces(read.texts[1]), withoutSpaces(printed[1]));
    EXPECT_EQ(withoutSpaces(read.texts[2] + read.texts[3]), withoutSpaces(printed[2]));
    // English words stay words: a reader separates them as the text does.
    EXPECT_EQ(read.texts[1].simplified(), printed[1].simplified());
    // A document's pages keep their size; a picture's is its pixels at its resolution.
    EXPECT_NEAR(read.sizes[2].width(), chinese.image.width() * 72.0 / 150, 0.5);
    EXPECT_NEAR(read.sizes[3].height(), english.image.height() * 72.0 / 150, 0.5);
    // Dots per metre to dots per inch: 3780 becomes 96.01, and a picture 800 pixels wide then
    // makes a page of about 600 points.
    const double dpi = chinese.image.dotsPerMeterX() * 0.0254;
    EXPECT_NEAR(read.sizes[0].width(), chinese.image.width() * 72 / dpi, 0.5);

    // Each line's text stands over the line, where the JSON places it.
    ASSERT_EQ(run({.files = {files[0]}, .format = u"json"_s, .pdf = pdf}), 0) << err.toStdString();
    const QJsonArray lines = QJsonDocument::fromJson(out.toUtf8())
                                 .object()[u"pages"_s]
                                 .toArray()[0]
                                 .toObject()[u"lines"_s]
                                 .toArray();
    ASSERT_EQ(lines.size(), 4);
    const ReadPdf one = readPdf(pdf);
    // The same path held four pages before; a single page now shows that the file was replaced.
    ASSERT_EQ(one.texts.size(), 1);
    // Points per pixel, 0.75 at 96 dpi, where a box starting at pixel 100 starts at point 75. JSON
    // and Poppler both measure from the top left, so scaling is all the conversion needed.
    const double scale = one.sizes[0].width() / chinese.image.width();
    for (const QJsonValue& line : lines) {
        const QRect box = boxOf(line[u"box"_s]);
        const QRectF points(box.left() * scale, box.top() * scale, box.width() * scale,
                            box.height() * scale);
        // The match is exact in both directions: text placed away from its line would be missing
        // here, and text of a neighbouring line reaching into this box would be extra.
        EXPECT_EQ(withoutSpaces(one.document->page(0)->text(points.adjusted(-1, -1, 1, 1))),
                  withoutSpaces(line[u"text"_s].toString()));
    }
}

TEST_F(CommandLineFormats, SearchablePdfOfVerticalTextReadsTheColumnsInThePrintedOrder) {
    const test::TestPage page = test::verticalPage(test::traditionalColumns().mid(0, 4), 28, 16);
    page.image.save(dir.path(u"v.png"_s));
    CommandLineRequest request{.files = {dir.path(u"v.png"_s)}, .vertical = true};
    ASSERT_EQ(run(request), 0) << err.toStdString();
    const QString printed = out;
    request.pdf = dir.path(u"v.pdf"_s);
    ASSERT_EQ(run(request), 0) << err.toStdString();
    const ReadPdf read = readPdf(request.pdf);
    ASSERT_EQ(read.texts.size(), 1);
    // The characters are compared in sequence, so columns read from left to right would fail even
    // with the same characters on the page.
    EXPECT_EQ(withoutSpaces(read.texts[0]), withoutSpaces(printed));
    // Each column is a line of its own, top to bottom.
    EXPECT_EQ(read.texts[0].split(u'\n', Qt::SkipEmptyParts).size(),
              printed.split(u'\n', Qt::SkipEmptyParts).size())
        << read.texts[0].toStdString();
}

}  // namespace
}  // namespace moye
