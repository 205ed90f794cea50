#include "engine/Corpus.h"
#include "engine/LocalOcrService.h"
#include "engine/TestPages.h"
#include "ocr/Recognition.h"
#include "platform/DeploySettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QJsonObject ask(LocalOcrService& service, const QString& operation, const QImage& image) {
    const ServiceReply reply =
        service.handle("POST", QUrl(u"local:/rest/2.0/ocr/v1/"_s + operation),
                       recognitionBody(image, u"CHN_ENG"_s));
    return QJsonDocument::fromJson(reply.body).object();
}

LocalOcrService& sharedService() {
    static LocalOcrService service(EngineSetup{QCoreApplication::applicationDirPath(), 0});
    return service;
}

struct PageBound {
    const char* page;
    double maxErrorRate;  // measured rate with a margin
};

class CorpusPages : public ::testing::TestWithParam<PageBound> {};

// Pages of the evaluation corpus as regression tests: the reading direction, the order
// of lines and columns, traditional characters and punctuation as printed.
TEST_P(CorpusPages, ReadWithinTheMeasuredErrorRateNothingDropped) {
    const test::CorpusPage page = test::corpusPage(QString::fromLatin1(GetParam().page));
    ASSERT_FALSE(page.name.isEmpty());
    const QJsonObject reply =
        ask(sharedService(), page.vertical ? u"general"_s : u"general_basic"_s, page.image);
    ASSERT_FALSE(reply.contains(u"error_msg"_s)) << reply[u"error_msg"_s].toString().toStdString();
    QStringList lines;
    for (const QJsonValue& v : reply[u"words_result"_s].toArray())
        lines << v[u"words"_s].toString();
    const QString text = lines.join(u'\n');
    const double rate = test::characterErrorRate(page.text, text);
    std::cout << page.name.toStdString() << ": character error rate " << rate << "\n";
    EXPECT_LE(rate, GetParam().maxErrorRate) << text.toStdString();
    // One entry per printed line or column, in reading order.
    EXPECT_EQ(lines.size(), page.text.count(u'\n') + 1) << text.toStdString();
    EXPECT_FALSE(text.contains(u' ')) << text.toStdString();
}

// A vertical page of evenly spaced characters at 80 % of its size (and turned 0.8°): at
// the usual detection scale the detector joined its characters across the columns into
// rows, and the page was read row by row.
TEST(CorpusPage, AVerticalPageSmallerAndTurnedIsStillReadColumnByColumn) {
    const test::CorpusPage page = test::corpusPage(u"vertical-serif-20"_s);
    ASSERT_FALSE(page.name.isEmpty());
    const QImage smaller =
        page.image.scaled(page.image.size() * 0.8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage framed(smaller.size() + QSize(120, 120), QImage::Format_RGB32);
    framed.fill(Qt::white);
    QImage turned = framed;
    QPainter(&framed).drawImage(60, 60, smaller);
    {
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(turned.width() / 2.0, turned.height() / 2.0);
        painter.rotate(0.8);
        painter.drawImage(-smaller.width() / 2, -smaller.height() / 2, smaller);
    }
    for (const QImage& image : {framed, turned}) {
        QStringList lines;
        for (const QJsonValue& v :
             ask(sharedService(), u"general"_s, image)[u"words_result"_s].toArray())
            lines << v[u"words"_s].toString();
        const QString text = lines.join(u'\n');
        EXPECT_LE(test::characterErrorRate(page.text, text), 0.15) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, CorpusPages,
    ::testing::Values(PageBound{"simplified-sans-airy", 0.01}, PageBound{"traditional-ming", 0.015},
                      PageBound{"vertical-ming-8", 0.025}, PageBound{"vertical-serif-20", 0.015},
                      PageBound{"title-over-columns", 0.025}),
    [](const auto& page) {
        return QString::fromLatin1(page.param.page).replace(u'-', u'_').toStdString();
    });

// Real pages: the Debian maintainers' guide as its PDF prints it, read by the service;
// the truth is the PDF's own text layer. The bounds are measured rates with a margin.
struct DocumentBound {
    const char* page;
    double maxErrorRate;
};

class DocumentPages : public ::testing::TestWithParam<DocumentBound> {};

TEST_P(DocumentPages, ReadWithinTheMeasuredErrorRate) {
    const test::CorpusPage page = test::corpusPage(QString::fromLatin1(GetParam().page));
    ASSERT_FALSE(page.image.isNull())
        << "the page's document is missing: the package debmake-doc is not installed";
    const QJsonObject reply = ask(sharedService(), u"general_basic"_s, page.image);
    ASSERT_FALSE(reply.contains(u"error_msg"_s)) << reply[u"error_msg"_s].toString().toStdString();
    QStringList lines;
    for (const QJsonValue& v : reply[u"words_result"_s].toArray())
        lines << v[u"words"_s].toString();
    const double rate = test::characterErrorRate(page.text, lines.join(u'\n'));
    std::cout << page.name.toStdString() << ": character error rate " << rate << "\n";
    EXPECT_LE(rate, GetParam().maxErrorRate) << lines.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, DocumentPages,
    ::testing::Values(DocumentBound{"debmake-cn-13", 0.012}, DocumentBound{"debmake-tw-13", 0.008},
                      DocumentBound{"debmake-cn-27", 0.08},
                      // At 300 dpi, a footnote's long line of small Latin print.
                      DocumentBound{"debmake-cn-14-300", 0.02},
                      // Lit unevenly, as under a lamp.
                      DocumentBound{"debmake-cn-13-200-lamp", 0.025},
                      // An open book at 100 dpi: small print, Tip boxes with icons.
                      DocumentBound{"debmake-cn-44+45-spread", 0.03}),
    [](const auto& test) {
        return QString::fromLatin1(test.param.page)
            .replace(u'-', u'_')
            .replace(u'+', u'_')
            .toStdString();
    });

// The truth of a real page is its text layer in reading order: lines top to bottom, an
// open book's left page before its right one.
TEST(DocumentTruth, LinesInReadingOrderAndTheLeftPageOfASpreadFirst) {
    const test::CorpusPage page = test::corpusPage(u"debmake-cn-13"_s);
    ASSERT_FALSE(page.image.isNull()) << "the package debmake-doc is not installed";
    const QStringList lines = page.text.split(u'\n');
    const qsizetype social = lines.indexOf(u"2.3 Debian 的社会驱动力"_s);
    const qsizetype hints = lines.indexOf(u"2.4 技术提醒"_s);
    EXPECT_GE(social, 1) << page.text.toStdString();
    EXPECT_GT(hints, social) << page.text.toStdString();
    EXPECT_TRUE(lines.contains(u"– 您应该主动地做自己想做的事情。"_s)) << page.text.toStdString();
    EXPECT_EQ(lines.last(), u"4"_s);  // the page number, last

    const test::CorpusPage spread = test::corpusPage(u"debmake-cn-44+45-spread"_s);
    ASSERT_FALSE(spread.image.isNull());
    const test::CorpusPage left =
        test::documentPage(u"usr/share/doc/debmake-doc/debmake-doc.zh-cn.pdf"_s, 44, 100);
    const test::CorpusPage right =
        test::documentPage(u"usr/share/doc/debmake-doc/debmake-doc.zh-cn.pdf"_s, 45, 100);
    EXPECT_EQ(spread.text, left.text + u'\n' + right.text);
    EXPECT_EQ(spread.image.width(), left.image.width() + right.image.width());
    EXPECT_TRUE(spread.text.startsWith(u"CHAPTER 5. 基本内容"_s)) << spread.text.toStdString();

    // Turned: the same truth, a larger picture with nothing cut off.
    const test::CorpusPage turned =
        test::documentPage(u"usr/share/doc/debmake-doc/debmake-doc.zh-cn.pdf"_s, 13, 150, 3);
    EXPECT_EQ(turned.text, page.text);
    EXPECT_GT(turned.image.width(), page.image.width());
    EXPECT_EQ(turned.category, u"skewed"_s);
}

// Two cells' numbers run together are counted once per pair; a separator of any kind,
// or a pair printed together anyway, is no fault.
TEST(DocumentTruth, FusedNumbersAreNeighbouringCellsRunTogether) {
    test::CorpusPage table;
    table.text = u"A 983 199\nB 0.002 0.116\nC 12 345 12345"_s;
    table.neighbourNumbers = {{u"983"_s, u"199"_s}, {u"0.002"_s, u"0.116"_s}, {u"12"_s, u"345"_s}};
    const struct {
        const char* reading;
        int fused;
    } cases[] = {
        {"A 983 199\nB 0.002 0.116\nC 12 345 12345", 0},
        {"A 983\t199\nB 0.002|0.116\nC 12 345 12345", 0},
        {"A 983199\nB 0.002 0.116\nC 12345 12345", 1},
        {"A983199\nB0.0020.116", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::fusedNumbers(table, QString::fromUtf8(c.reading)), c.fused) << c.reading;
}

// A folder of the engine's files, each linked to the build's own copy unless left out or
// written with junk.
void layOutEngineFolder(const test::TempDir& dir, const QStringList& files,
                        const QStringList& missing, const QString& damaged) {
    const QString real = QCoreApplication::applicationDirPath();
    dir.mkdir(u"models"_s);
    for (const QString& f : files) {
        if (missing.contains(f))
            continue;
        if (f == damaged)
            dir.write(f, "not what it should be\n");
        else
            ASSERT_TRUE(QFile::link(QFileInfo(real + u'/' + f).canonicalFilePath(), dir.path(f)));
    }
}

const QStringList kEngineFiles = {u"libonnxruntime.so.1"_s,
                                  u"models/ch_PP-OCRv4_det_infer.onnx"_s,
                                  u"models/ch_PP-OCRv4_rec_infer.onnx"_s,
                                  u"models/ch_PP-OCRv4_det_fused.onnx"_s,
                                  u"models/ch_PP-OCRv4_rec_fused.onnx"_s,
                                  u"models/ppocr_keys_v1.txt"_s};

TEST(EngineFiles, AMissingOrDamagedFileIsRefusedByNameNeverACrash) {
    const QString det = u"models/ch_PP-OCRv4_det_infer.onnx"_s;
    const QString rec = u"models/ch_PP-OCRv4_rec_infer.onnx"_s;
    const QString detFused = u"models/ch_PP-OCRv4_det_fused.onnx"_s;
    const QString recFused = u"models/ch_PP-OCRv4_rec_fused.onnx"_s;
    const QString keys = u"models/ppocr_keys_v1.txt"_s;
    struct Case {
        const char* name;
        QString damaged;      // written with junk
        QStringList missing;  // left out
        QString expected;     // named in the refusal
    };
    // Without its fused form a model is read as published; a fused model present is
    // the one read.
    const Case cases[] = {
        {"no runtime library", {}, {u"libonnxruntime.so.1"_s}, u"libonnxruntime.so.1"_s},
        {"runtime library not a library", u"libonnxruntime.so.1"_s, {}, u"libonnxruntime.so.1"_s},
        {"no detection model", {}, {det, detFused}, u"ch_PP-OCRv4_det_infer.onnx"_s},
        {"damaged detection model", det, {detFused}, u"ch_PP-OCRv4_det_infer.onnx"_s},
        {"damaged recognition model", rec, {recFused}, u"ch_PP-OCRv4_rec_infer.onnx"_s},
        {"damaged fused detection model", detFused, {}, u"ch_PP-OCRv4_det_fused.onnx"_s},
        {"damaged fused recognition model", recFused, {}, u"ch_PP-OCRv4_rec_fused.onnx"_s},
        {"no character list", {}, {keys}, u"ppocr_keys_v1.txt"_s},
        {"character list of another model", keys, {}, u"ppocr_keys_v1.txt"_s},
    };
    const QImage page = test::horizontalPage({u"学而时习之"_s}, 24, 8).image;
    for (const Case& c : cases) {
        test::TempDir dir;
        layOutEngineFolder(dir, kEngineFiles, c.missing, c.damaged);
        LocalOcrService service(EngineSetup{dir.path(), 1});
        const QJsonObject reply = ask(service, u"general_basic"_s, page);
        EXPECT_EQ(reply[u"error_code"_s].toInt(), LocalOcrService::RecognizeError) << c.name;
        EXPECT_TRUE(reply[u"error_msg"_s].toString().contains(c.expected))
            << c.name << ": " << reply[u"error_msg"_s].toString().toStdString();
    }
}

// The fused models are the published ones rewritten: a page reads the same through
// either, word for word.
TEST(EngineFiles, TheFusedModelsReadAPageAsThePublishedOnes) {
    test::TempDir published;
    layOutEngineFolder(
        published, kEngineFiles,
        {u"models/ch_PP-OCRv4_det_fused.onnx"_s, u"models/ch_PP-OCRv4_rec_fused.onnx"_s}, {});
    LocalOcrService asPublished(EngineSetup{published.path(), 1});
    const test::CorpusPage page = test::corpusPage(u"traditional-serif-scan"_s);
    ASSERT_FALSE(page.name.isEmpty());
    const QJsonObject expected = ask(asPublished, u"general_basic"_s, page.image);
    const QJsonObject fused = ask(sharedService(), u"general_basic"_s, page.image);
    ASSERT_GT(expected[u"words_result_num"_s].toInt(), 5)
        << QJsonDocument(expected).toJson().toStdString();
    EXPECT_EQ(fused[u"words_result"_s], expected[u"words_result"_s]);
}

// This process's resident size in MB (/proc/self/status).
double residentMegabytes() {
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The models' working memory of a page (a few hundred MB at its peak) is handed back
// once the page is read: the window stays small between recognitions.
TEST(EngineMemory, APagesWorkingMemoryIsHandedBackAfterIt) {
    LocalOcrService service(EngineSetup{QCoreApplication::applicationDirPath(), 0});
    ask(service, u"general_basic"_s, test::horizontalPage({u"学而时习之"_s}, 24, 8).image);
    const double loaded = residentMegabytes();
    const test::CorpusPage page = test::corpusPage(u"dense-serif"_s);
    ASSERT_FALSE(page.name.isEmpty());
    for (int i = 0; i < 2; ++i) {
        const QJsonObject reply = ask(service, u"general_basic"_s, page.image);
        ASSERT_GT(reply[u"words_result_num"_s].toInt(), 10);
        EXPECT_LT(residentMegabytes(), loaded + 60) << "after page " << i + 1;
    }
}

// Without Tesseract's traditional data the traditional page is PP-OCR's reading alone:
// no refusal, and every line still there.
TEST(EngineFiles, WithoutTesseractsTraditionalDataATraditionalPageIsPaddleOcrsReading) {
    const test::CorpusPage page = test::corpusPage(u"traditional-ming"_s);
    ASSERT_FALSE(page.name.isEmpty());
    test::TempDir noData;
    const QByteArray before = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", noData.path().toUtf8());
    QJsonObject reply;
    {
        LocalOcrService service(EngineSetup{QCoreApplication::applicationDirPath(), 0});
        reply = ask(service, u"general_basic"_s, page.image);
    }
    if (before.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", before);
    EXPECT_FALSE(reply.contains(u"error_code"_s)) << QJsonDocument(reply).toJson().toStdString();
    EXPECT_EQ(reply[u"words_result_num"_s].toInt(), int(page.text.count(u'\n') + 1));
}

}  // namespace
}  // namespace moye

namespace moye {
namespace {

TEST(EngineFiles, TheDeploySettingsPlaceTheRuntimeAndTheModels) {
    DeploySettings settings = DeploySettings::builtIn();
    struct Case {
        QString folder, threads;
        QString expectedFolder;
        int expectedThreads;
    };
    const Case cases[] = {
        {u""_s, u"0"_s, u"/opt/moye/bin"_s, 0},
        {u"engine"_s, u"2"_s, u"/opt/moye/bin/engine"_s, 2},
        {u"../share/moye"_s, u""_s, u"/opt/moye/share/moye"_s, 0},
        {u"/srv/models"_s, u"-3"_s, u"/srv/models"_s, 0},
    };
    for (const Case& c : cases) {
        settings.EngineFolder = c.folder;
        settings.EngineThreads = c.threads;
        const EngineSetup setup = EngineSetup::from(settings, u"/opt/moye/bin"_s);
        EXPECT_EQ(setup.folder, c.expectedFolder) << c.folder.toStdString();
        EXPECT_EQ(setup.threads, c.expectedThreads) << c.threads.toStdString();
    }
    // OpenCC's data for traditional pages: the library's own, or the folder named.
    EXPECT_TRUE(EngineSetup::from(settings, u"/opt/moye/bin"_s).openccFolder.isEmpty());
    settings.OpenccFolder = u"../share/opencc"_s;
    EXPECT_EQ(EngineSetup::from(settings, u"/opt/moye/bin"_s).openccFolder,
              u"/opt/moye/share/opencc"_s);
}

}  // namespace
}  // namespace moye
