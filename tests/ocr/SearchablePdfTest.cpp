#include "ocr/SearchablePdf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>
#include <sys/resource.h>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QString withoutSpaces(QString text) {
    return text.remove(QRegularExpression(u"\\s"_s));
}

std::unique_ptr<Poppler::Document> openPdf(const QString& path) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    EXPECT_TRUE(document) << path.toStdString();
    return document;
}

// A picture with some ink on it, so a lossy path would show.
QImage testPicture(QSize size, QImage::Format format = QImage::Format_RGB888) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int i = 0; i < 12; ++i)
        painter.fillRect(QRect(i * size.width() / 12, (i * 37) % size.height(), size.width() / 14,
                               size.height() / 5),
                         QColor::fromHsv(i * 30, 200, 120 + i * 10));
    painter.end();
    return image.convertToFormat(format);
}

QByteArray encoded(const QImage& image, const char* format, int dpi) {
    QImage copy = image;
    copy.setDotsPerMeterX(qRound(dpi / 0.0254));
    copy.setDotsPerMeterY(qRound(dpi / 0.0254));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(copy));
    return bytes;
}

QRectF inPoints(const QRect& box, double scale) {
    return {box.left() * scale, box.top() * scale, box.width() * scale, box.height() * scale};
}

TEST(SearchablePdf, LaysEachLineInvisiblyOverItsBoxInItsDirection) {
    test::TempDir dir;
    const QString path = dir.path("page.pdf");
    SearchablePage page;
    page.picture = losslessPicture(testPicture({1000, 800}));
    page.picture.dpi = QSizeF(144, 144);  // two pixels to a point
    page.points = page.picture.pointSize();
    page.frame = {1000, 800};
    // A horizontal line with words and CJK, a column read top to bottom, characters
    // outside the 16-bit range, and a single character in a square.
    page.lines = {{.text = u"Searchable text 可以搜索"_s, .box = QRect(100, 100, 600, 40)},
                  {.text = u"竖排文字一列"_s, .box = QRect(850, 150, 50, 400)},
                  {.text = u"𠀀𠀁字"_s, .box = QRect(100, 600, 240, 60)},
                  {.text = u"一"_s, .box = QRect(500, 600, 50, 50)}};
    SearchablePdfWriter writer(path);
    ASSERT_TRUE(writer.open()) << writer.errorString().toStdString();
    ASSERT_TRUE(writer.addPage(page)) << writer.errorString().toStdString();
    ASSERT_TRUE(writer.close());

    const auto document = openPdf(path);
    ASSERT_EQ(document->numPages(), 1);
    const auto pdfPage = document->page(0);
    EXPECT_EQ(pdfPage->pageSizeF(), QSizeF(500, 400));
    for (const PlacedLine& line : page.lines) {
        const QRectF box = inPoints(line.box, 0.5);
        // All of the line's text is found where the line stands, in its order.
        EXPECT_EQ(withoutSpaces(pdfPage->text(box.adjusted(-1, -1, 1, 1))),
                  withoutSpaces(line.text))
            << line.text.toStdString();
    }
    // Every word found lies within the box of its line, its characters one after another
    // in the line's direction: down a column, else across.
    int words = 0;
    for (const auto& word : pdfPage->textList()) {
        ++words;
        const QRectF found = word->boundingBox();
        const bool down = found.height() > found.width() && word->text().size() > 1;
        for (int i = 1; i < word->text().size(); ++i) {
            const QRectF before = word->charBoundingBox(i - 1), after = word->charBoundingBox(i);
            if (after.isEmpty() || before.isEmpty())
                continue;  // the second half of a character beyond 16 bits
            EXPECT_GE(down ? after.top() : after.left(),
                      (down ? before.bottom() : before.right()) - 0.5)
                << word->text().toStdString() << ' ' << i;
        }
        bool inside = false;
        for (const PlacedLine& line : page.lines)
            inside = inside || inPoints(line.box, 0.5).adjusted(-1, -1, 1, 1).contains(found);
        EXPECT_TRUE(inside) << word->text().toStdString() << " at " << found.left() << ','
                            << found.top() << ' ' << found.width() << 'x' << found.height();
    }
    EXPECT_GE(words, 5);
    // Nothing of the text shows: the page looks as the picture alone does.
    SearchablePage bare = page;
    bare.lines.clear();
    SearchablePdfWriter bareWriter(dir.path("bare.pdf"));
    ASSERT_TRUE(bareWriter.open());
    ASSERT_TRUE(bareWriter.addPage(bare));
    bareWriter.close();
    EXPECT_EQ(pdfPage->renderToImage(144, 144),
              openPdf(dir.path("bare.pdf"))->page(0)->renderToImage(144, 144));
}

// Placed characters of words of uneven widths: a search finds each word where it stands.
TEST(SearchablePdf, WordsOfALineWithPlacedCharactersLieOverTheirCharacters) {
    PlacedLine line{.text = u"Wide words  and 文字"_s, .box = QRect(0, 100, 1000, 40)};
    const auto place = [&](const QString& word, int left, int width) {
        for (int i = 0; i < word.size(); ++i)
            line.chars << PlacedChar{word.mid(i, 1), QRect(left + i * width / word.size(), 100,
                                                           width / word.size(), 40)};
    };
    place(u"Wide"_s, 0, 400);  // four wide letters, then narrow ones
    place(u"words"_s, 450, 100);
    line.chars << PlacedChar{u" "_s, {}};  // a placed space is passed over
    place(u"and"_s, 600, 60);
    place(u"文字"_s, 900, 100);
    const std::optional<QList<TextRun>> runs = runsOf(line);
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 7);
    EXPECT_EQ(runs->at(2).box, QRect(450, 100, 100, 40));
    EXPECT_EQ(runs->at(3).text, u"  "_s);
    EXPECT_EQ(runs->at(3).box, QRect(550, 100, 50, 40));  // the gap between the words

    test::TempDir dir;
    SearchablePage page;
    page.picture = losslessPicture(testPicture({1000, 300}));
    page.points = page.picture.pointSize();  // a point a pixel
    page.frame = {1000, 300};
    page.lines = {line};
    SearchablePdfWriter writer(dir.path("w.pdf"));
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.addPage(page));
    writer.close();
    const auto document = openPdf(dir.path("w.pdf"));
    const auto pdfPage = document->page(0);
    EXPECT_EQ(pdfPage->text(QRectF()).simplified(), line.text.simplified());
    for (const auto& [word, left, width] :
         {std::tuple{u"Wide"_s, 0, 400}, std::tuple{u"words"_s, 450, 100},
          std::tuple{u"and"_s, 600, 60}, std::tuple{u"文字"_s, 900, 100}})
        EXPECT_EQ(pdfPage->text(QRectF(left - 1, 99, width + 2, 42)).trimmed(), word);

    // Characters that are not the text's give no places: the line over its box.
    line.chars[1].text = u"x"_s;
    EXPECT_FALSE(runsOf(line));
}

TEST(SearchablePdf, LinesWithoutPlacesGoOverTheTopLinesInTheirOrder) {
    test::TempDir dir;
    SearchablePage page;
    page.picture = losslessPicture(testPicture({400, 400}));
    page.points = page.picture.pointSize();
    page.frame = {400, 400};
    page.lines = {{.text = u"第一行"_s}, {.text = u"第二行"_s}, {.text = u"第三行"_s}};
    SearchablePdfWriter writer(dir.path("p.pdf"));
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.addPage(page));
    writer.close();
    const auto document = openPdf(dir.path("p.pdf"));
    const auto pdfPage = document->page(0);
    EXPECT_EQ(withoutSpaces(pdfPage->text(QRectF())), u"第一行第二行第三行"_s);
    EXPECT_EQ(withoutSpaces(pdfPage->text(QRectF(0, 0, 400, 40))), u"第一行第二行第三行"_s);
}

// The page a picture file gives: how its picture is held and the size its resolution gives.
TEST(SearchablePdf, KeepsEachPictureAsItCameOnAPageOfItsPrintSize) {
    struct Case {
        const char* name;
        QImage image;
        const char* format;
        int dpi;            // written into the file
        double pointWidth;  // the page's width it gives
        QByteArray held;    // how the PDF holds the picture
    };
    const QImage colour = testPicture({300, 200});
    const QImage grey = testPicture({300, 200}, QImage::Format_Grayscale8);
    const QImage mono =
        testPicture({300, 200}).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const Case cases[] = {
        {"a.jpg", colour, "jpg", 300, 72.0, "/Filter /DCTDecode"},
        {"b.png", colour, "png", 150, 144.0,
         "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"},
        {"c.png", grey, "png", 600, 36.0,
         "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"},
        {"d.png", mono, "png", 72, 300.0,
         "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode"},
        {"e.bmp", colour, "bmp", 96, 225.0,
         "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"},
        // A JPEG whose header gives only the aspect: 72 dpi.
        {"f.jpg", colour, "jpg", 0, 300.0, "/Filter /DCTDecode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        QByteArray file = encoded(c.image, c.format, c.dpi > 0 ? c.dpi : 300);
        if (c.dpi == 0) {
            ASSERT_EQ(file.mid(6, 5), QByteArray("JFIF\0", 5));
            file[13] = 0;  // the density's unit: none
        }
        dir.write(c.name, file);
        const QImage decoded(dir.path(c.name));
        const SearchablePage page = pictureFilePage(dir.path(c.name), decoded, decoded.size());
        EXPECT_DOUBLE_EQ(page.points.width(), c.pointWidth);
        EXPECT_DOUBLE_EQ(page.points.height(), c.pointWidth * 2 / 3);

        SearchablePdfWriter writer(dir.path("out.pdf"));
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.addPage(page));
        ASSERT_TRUE(writer.close());
        const QByteArray pdf = dir.read("out.pdf");
        EXPECT_TRUE(pdf.contains(c.held)) << pdf.left(3000).toStdString();
        if (QByteArray(c.format) == "jpg") {
            EXPECT_TRUE(pdf.contains(file));  // the file's own bytes, not compressed again
        }
        // The page shows the picture: rendered at four times the picture's own resolution,
        // the middle of each picture pixel's square is that pixel (the JPEG's as any
        // decoder gives it), so nothing was lost on the way.
        const auto document = openPdf(dir.path("out.pdf"));
        const double dpi = 4 * 300 * 72 / c.pointWidth;
        const QImage rendered =
            document->page(0)->renderToImage(dpi, dpi).convertToFormat(QImage::Format_RGB888);
        const QImage expected = decoded.convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(rendered.size(), expected.size() * 4);
        qint64 sum = 0;
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb a = rendered.pixel(4 * x + 2, 4 * y + 2), b = expected.pixel(x, y);
                const int d = qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) +
                              qAbs(qBlue(a) - qBlue(b));
                sum += d;
                differing += d > 0;
            }
        if (QByteArray(c.format) == "jpg")  // decoders differ a little at sharp colour edges
            EXPECT_LT(double(sum) / (expected.width() * expected.height()), 3.0);
        else
            EXPECT_EQ(differing, 0);
    }
}

SearchablePage blankPage(QSize size, const QString& text) {
    SearchablePage page;
    page.picture = losslessPicture(testPicture(size));
    page.points = page.picture.pointSize();
    page.frame = size;
    page.lines = {{.text = text, .box = QRect(10, 10, size.width() - 20, 30)}};
    return page;
}

TEST(SearchablePdf, TheFileHoldsEveryPageDoneWhileTheWritingGoesOn) {
    test::TempDir dir;
    const QString path = dir.path("growing.pdf");
    SearchablePdfWriter writer(path);
    ASSERT_TRUE(writer.open());
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(writer.addPage(blankPage({300, 200}, u"页%1"_s.arg(n))));
        const auto document = openPdf(path);  // read before the writer is closed
        ASSERT_TRUE(document);
        ASSERT_EQ(document->numPages(), n);
        EXPECT_EQ(withoutSpaces(document->page(n - 1)->text(QRectF())), u"页%1"_s.arg(n));
    }
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(openPdf(path)->numPages(), 3);
}

// A disk that fills up under a page: the page is reported, the pages before it stay.
TEST(SearchablePdf, APageThatCannotBeWrittenIsReportedAndThePagesBeforeItStay) {
    test::TempDir dir;
    const QString path = dir.path("full.pdf");
    SearchablePdfWriter writer(path);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.addPage(blankPage({300, 200}, u"第一页"_s)));

    // Noise does not compress: the second page is far larger than the room left.
    QImage noise(600, 600, QImage::Format_RGB888);
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width() * 3; ++x)
            noise.scanLine(y)[x] = uchar((seed = seed * 1664525u + 1013904223u) >> 24);
    SearchablePage big = blankPage({600, 600}, u"第二页"_s);
    big.picture = losslessPicture(noise);

    const qint64 size = QFileInfo(path).size();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = rlim_t(size + 4096);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool added = writer.addPage(big);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(added);
    EXPECT_TRUE(writer.errorString().contains(u"无法写入PDF文件"_s))
        << writer.errorString().toStdString();
    EXPECT_TRUE(writer.errorString().contains(path)) << writer.errorString().toStdString();
    EXPECT_FALSE(writer.addPage(blankPage({300, 200}, u"第三页"_s)));  // nothing after it
    EXPECT_FALSE(writer.close());
    const auto document = openPdf(path);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->numPages(), 1);
    EXPECT_EQ(withoutSpaces(document->page(0)->text(QRectF())), u"第一页"_s);
}

TEST(SearchablePdf, AFileThatCannotBeMadeIsReportedWithItsReason) {
    test::TempDir dir;
    dir.mkdir("folder");
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {dir.path("missing/out.pdf"), u"文件或文件夹不存在"_s},
        {dir.path("folder"), u"这是一个文件夹"_s},
        {u"/dev/full"_s, u"磁盘空间已满"_s},
    };
    for (const auto& c : cases) {
        SearchablePdfWriter writer(c.path);
        EXPECT_FALSE(writer.open()) << c.path.toStdString();
        EXPECT_TRUE(writer.errorString().contains(c.path)) << writer.errorString().toStdString();
        EXPECT_TRUE(writer.errorString().contains(c.reason)) << writer.errorString().toStdString();
    }
    EXPECT_TRUE(QFileInfo(u"/dev/full"_s).exists());  // a device is never removed
}

TEST(SearchablePdf, AFileThatGotNoPageIsRemoved) {
    test::TempDir dir;
    SearchablePdfWriter writer(dir.path("none.pdf"));
    ASSERT_TRUE(writer.open());
    EXPECT_TRUE(dir.exists("none.pdf"));
    EXPECT_FALSE(writer.close());
    EXPECT_FALSE(dir.exists("none.pdf"));
    EXPECT_FALSE(writer.errorString().isEmpty());
}

TEST(SearchablePdf, PaneOrderedLinesFollowTheVerticalReadingOfThePane) {
    const QString reply =
        uR"({"words_result":[{"words":"左列","location":{"left":10,"top":0,"width":20,"height":80}},)"
        uR"({"words":"右列下","location":{"left":60,"top":50,"width":20,"height":60}},)"
        uR"({"words":"右列上","location":{"left":61,"top":0,"width":20,"height":40}}]})"_s;
    const auto across = paneOrderedLines(reply, false, true);
    ASSERT_TRUE(across);
    ASSERT_EQ(across->size(), 3);
    EXPECT_EQ(across->at(0).text, u"左列"_s);
    const auto down = paneOrderedLines(reply, true, true);
    ASSERT_TRUE(down);
    ASSERT_EQ(down->size(), 2);
    EXPECT_EQ(down->at(0).text, u"右列上X右列下"_s);
    EXPECT_EQ(down->at(0).box, QRect(60, 0, 21, 110));
    EXPECT_FALSE(paneOrderedLines(uR"({"error_code":17,"error_msg":"limit"})"_s, false, true));
}

}  // namespace
}  // namespace moye
