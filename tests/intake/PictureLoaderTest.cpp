/*
 * Checks how picture files and PDF pages are decoded, and how damaged, oversized, mislabelled or
 * locked ones are refused. The helpers write small files into a temporary folder, some with
 * headers that do not match their content, and errorOf turns a thrown Error into its text for
 * comparison. decodeImageFile handles a single picture; PictureLoader takes entries, keeps a PDF
 * open between loads and changes to another document when the entry names a different path.
 */
#include "intake/Entries.h"
#include "intake/ImageFile.h"
#include "intake/PictureLoader.h"
#include "intake/TestFiles.h"
#include "platform/Error.h"
#include "support/TempDir.h"
#include "view/StatusText.h"

#include <gtest/gtest.h>
#include "platform/NativeName.h"

#include <QDataStream>
#include <QFile>
#include <cstdio>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Returns the text of the Error that the action throws, or an empty string if it throws nothing.
// Other exception types pass through and fail the test.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

// A PDF written by hand: pages of the given sizes in points, the page count as declared.
QByteArray handMadePdf(const QList<QSizeF>& pages, int declaredCount) {
    // Object 1 is the catalog, object 2 the page tree, and the pages follow from 3. The list of
    // kids and the page objects must use the same 3 + i, or the references point to nothing.
    QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    // The count is written as given and may differ from the number of kids, which is how a test
    // makes a file that lies about its pages.
    pdf += "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
           QByteArray::number(declaredCount) + " >> endobj\n";
    // Format 'f' with no decimals writes 1.0e6 as 1000000; PDF numbers may not have an exponent.
    for (int i = 0; i < pages.size(); ++i)
        pdf += QByteArray::number(3 + i) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
               QByteArray::number(pages[i].width(), 'f', 0) + " " +
               QByteArray::number(pages[i].height(), 'f', 0) + "] >> endobj\n";
    // There is no cross-reference table, so the reader has to find the objects by scanning the
    // file.
    return pdf + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

QByteArray bitmapFile(qint32 width, qint32 height, quint32 pixelOffset = 54) {
    // Bitmap rows are padded to a multiple of 4 bytes: width 100 needs 300 bytes and no padding,
    // width 101 needs 303 and gets 304.
    const qint32 rowBytes = (width * 3 + 3) / 4 * 4;
    // A negative height gets 64 rows of data, so the file stays small whatever the header
    // declares. The product is computed in 64 bits so that it cannot overflow an int.
    const qint64 pixelBytes = qint64(rowBytes) * (height < 0 ? 64 : height);
    QByteArray bmp;
    QDataStream out(&bmp, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, but bitmap headers are little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // 54 is the 14-byte file header plus the 40-byte info header. pixelOffset is written as
    // passed, so a caller can point it away from the real pixels.
    out << quint32(54 + pixelBytes) << quint32(0) << pixelOffset;
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0)
        << quint32(pixelBytes) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    // The pixels are appended to the array directly, so the stream must not be used after this
    // line.
    bmp += QByteArray(pixelBytes, '\x80');
    return bmp;
}

TEST(ImageFile, APictureThatDecodesOnlyInPartIsShownAndSaidToBeIncomplete) {
    test::TempDir dir;
    test::writeImage(dir.path("good.jpg"),
                     test::solidPicture({300, 200}, QImage::Format_RGB32, Qt::blue), "JPG");
    const QByteArray jpeg = dir.read("good.jpg");
    dir.write("half.jpg", jpeg.left(jpeg.size() / 2));
    // Junk between complete segments, as some cameras write: every pixel is there.
    dir.write("junk.jpg", jpeg.left(jpeg.size() - 2) + "\x12\x34" + jpeg.right(2));
    const QByteArray bmp = bitmapFile(100, 100);
    dir.write("good.bmp", bmp);
    // The headers stay whole and half of the 30000 pixel bytes remain, which is 50 of the 100
    // rows.
    dir.write("half.bmp", bmp.left(54 + (bmp.size() - 54) / 2));
    // The file has 30054 bytes, so this offset lies far behind its end.
    dir.write("bad-offset.bmp", bitmapFile(100, 100, 1'000'000));
    const QByteArray redGif = [] {
        QFile f(QStringLiteral(MOYE_TEST_DATA "/red.gif"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // An unreadable test file gives an empty array; stopping here keeps the cuts and the byte
    // access below from working on nothing.
    ASSERT_FALSE(redGif.isEmpty());
    dir.write("good.gif", redGif);
    dir.write("cut.gif", redGif.left(60));
    QByteArray flipped = redGif;
    // Inverting one byte leaves the file length as it was, so the damage can be noticed only while
    // decoding.
    flipped[45] = char(flipped[45] ^ 0xFF);  // a bit error inside the compressed pixels
    dir.write("flipped.gif", flipped);

    for (const char* name : {"good.jpg", "junk.jpg", "good.bmp", "good.gif"}) {
        QString incomplete;
        EXPECT_FALSE(decodeImageFile(dir.path(name), entryExtension(name), &incomplete).isNull());
        EXPECT_EQ(incomplete, QString()) << name;
    }
    for (const char* name : {"half.jpg", "half.bmp", "bad-offset.bmp", "cut.gif", "flipped.gif"}) {
        QString incomplete;
        // The third argument decides what happens to a partly decoded picture: with it the picture
        // is returned and the notice filled in, without it an Error is thrown.
        const QImage shown = decodeImageFile(dir.path(name), entryExtension(name), &incomplete);
        EXPECT_FALSE(shown.isNull()) << name;  // what decoded is shown
        EXPECT_TRUE(incomplete.contains(dir.path(name))) << name << incomplete.toStdString();
        EXPECT_TRUE(incomplete.contains(u"只能解码一部分"_s)) << name;
        // Without a place for the notice the file is refused.
        EXPECT_TRUE(errorOf([&] {
                        decodeImageFile(dir.path(name), entryExtension(name));
                    }).contains(u"已损坏或不完整"_s))
            << name;
    }
    // Through the loader, as the window and the command line get it.
    PictureLoader loader;
    EXPECT_FALSE(loader.load(dir.path("half.jpg"), {}).incomplete.isEmpty());
    EXPECT_TRUE(loader.load(dir.path("good.jpg"), {}).incomplete.isEmpty());
}

TEST(ImageFile, ABitmapDeclaringTheMostNegativeHeightIsRefused) {
    test::TempDir dir;
    // A negative height is valid in a bitmap and means rows stored from the top down. This value
    // has no positive counterpart in 32 bits, so code that turns the sign round would overflow.
    dir.write("min.bmp", bitmapFile(100, std::numeric_limits<qint32>::min()));
    const QString text = errorOf([&] { decodeImageFile(dir.path("min.bmp"), ".BMP"); });
    EXPECT_TRUE(text.contains(u"高-2147483648无效"_s)) << text.toStdString();
}

TEST(ImageFile, FilesWhoseNamesAreNotUtf8OpenByTheirOwnBytes) {
    test::TempDir dir;
    test::writeImage(dir.path("a.png"), test::solidPicture({30, 20}, QImage::Format_RGB32, Qt::red),
                     "PNG");
    test::writePdf(dir.path("a.pdf"), {{QSizeF(200, 100), u"页"_s}});
    // The names below are joined to the folder without a slash, so dir.path() has to end with one.
    const QByteArray folder = dir.path().toUtf8();
    const QByteArray picture = folder + "\xB1\xED\xB8\xF1.png";  // GBK bytes of 表格
    const QByteArray book = folder + "\xCA\xE9.pdf";             // GBK bytes of 书
    // std::rename takes the bytes of the name as they are; a rename through QString would encode
    // them again.
    ASSERT_EQ(std::rename(QByteArray(folder + "a.png").constData(), picture.constData()), 0);
    ASSERT_EQ(std::rename(QByteArray(folder + "a.pdf").constData(), book.constData()), 0);

    EXPECT_EQ(decodeImageFile(pathFromNative(picture), ".PNG").size(), QSize(30, 20));
    PictureLoader loader;
    EXPECT_EQ(loader.open(pathFromNative(book)), 1);
    // The path must still lead to the same bytes after the page suffix was added to it and taken
    // off again.
    EXPECT_FALSE(loader.load(pageEntry(pathFromNative(book), 1), {}).picture.isNull());
}

TEST(PictureLoader, APdfWithoutAUsablePageIsRefused) {
    test::TempDir dir;
    dir.write("empty.pdf", handMadePdf({}, 0));
    dir.write("lying.pdf", handMadePdf({}, 3));  // declares three pages, holds none
    PictureLoader loader;
    for (const char* name : {"empty.pdf", "lying.pdf"}) {
        const QString text = errorOf([&] { loader.open(dir.path(name)); });
        EXPECT_TRUE(text.contains(dir.path(name))) << name << text.toStdString();
        EXPECT_TRUE(text.contains(u"没有可以显示的页面"_s)) << name << text.toStdString();
    }
}

// 20000 points are 26667 pixels. At 20 percent 5333 remain, still above 4096, and at 10 percent
// 2667, so shrinking rescues the poster. A million points are 1333333 pixels, and even a tenth of
// that is 133333, so the second file fails with shrinking on.
TEST(PictureLoader, APageTooLargeToRenderGetsAdviceThatHelps) {
    test::TempDir dir;
    dir.write("poster.pdf", handMadePdf({QSizeF(20000, 20000)}, 1));
    dir.write("huge.pdf", handMadePdf({QSizeF(1.0e6, 1.0e6)}, 1));
    PictureLoader loader;
    PdfSizeSettings noShrink;
    noShrink.autoShrink = false;
    const QString off =
        errorOf([&] { loader.load(pageEntry(dir.path("poster.pdf"), 1), noShrink); });
    EXPECT_TRUE(off.contains(u"勾选“大于4096自动缩小”"_s)) << off.toStdString();
    PdfSizeSettings shrink;  // ticked: no advice to tick it
    const QString on = errorOf([&] { loader.load(pageEntry(dir.path("huge.pdf"), 1), shrink); });
    EXPECT_FALSE(on.isEmpty());
    EXPECT_FALSE(on.contains(u"勾选“大于4096自动缩小”"_s)) << on.toStdString();
    EXPECT_EQ(loader.load(pageEntry(dir.path("poster.pdf"), 1), shrink).picture.width(), 2667);
}

TEST(ImageFile, PicturesKeepTheDepthTheyWereStoredWith) {
    test::TempDir dir;
    const QSize size(64, 48);
    test::writeImage(dir.path("a.jpg"), test::solidPicture(size, QImage::Format_RGB32, Qt::red),
                     "JPG");
    QFile::copy(QStringLiteral(MOYE_TEST_DATA "/red.gif"), dir.path("b.gif"));  // Qt writes no GIF
    // The alpha of 128 makes the picture really transparent, so the file needs its fourth channel.
    test::writeImage(dir.path("c.png"),
                     test::solidPicture(size, QImage::Format_ARGB32, QColor(255, 0, 0, 128)),
                     "PNG");
    test::writeImage(dir.path("d.bmp"), test::solidPicture(size, QImage::Format_RGB888, Qt::red),
                     "BMP");
    const QList<std::pair<const char*, const char*>> cases = {
        {"a.jpg", "pf24bit"}, {"b.gif", "pf8bit"}, {"c.png", "pf32bit"}, {"d.bmp", "pf24bit"}};
    // All four pictures are compared with the same size, so red.gif has to be 64 x 48 as well.
    for (const auto& [name, depth] : cases) {
        const QImage picture = decodeImageFile(dir.path(name), entryExtension(name));
        EXPECT_EQ(picture.size(), size) << name;
        EXPECT_EQ(pixelFormatName(picture.format()), QString::fromLatin1(depth)) << name;
    }
}

TEST(ImageFile, BadFilesAreRefusedWithTheFileAndTheReason) {
    test::TempDir dir;
    test::writeImage(dir.path("good.jpg"),
                     test::solidPicture({300, 200}, QImage::Format_RGB32, Qt::blue), "JPG");
    const QByteArray jpeg = dir.read("good.jpg");
    dir.write("truncated.jpg", jpeg.left(jpeg.size() / 3));
    dir.write("garbage.png", "this is not a picture at all");
    // The content is PNG under a .jpg name; the message must name both the real format and the
    // extension.
    test::writeImage(dir.path("really-a-png.jpg"),
                     test::solidPicture({30, 20}, QImage::Format_RGB32, Qt::blue), "PNG");

    // A 60-byte bitmap that declares 50000 x 50000 pixels.
    QByteArray bomb;
    QDataStream out(&bomb, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // The file size counts the 54 header bytes and the 16 pixel bytes written below. The declared
    // picture would need 150000 bytes a row, 7.5 billion in all, so it has to be refused from the
    // header before memory is requested.
    out << quint32(54 + 16) << quint32(0) << quint32(54);
    out << quint32(40) << qint32(50000) << qint32(50000) << quint16(1) << quint16(24) << quint32(0)
        << quint32(0) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    // The length is passed because the data consists of zero bytes, at which a text function would
    // stop.
    out.writeRawData("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    dir.write("bomb.bmp", bomb);

    const QList<std::pair<const char*, QString>> cases = {
        {"missing.jpg", u"文件不存在"_s},
        {"truncated.jpg", u"已损坏或不完整"_s},
        {"garbage.png", u"已损坏或不完整"_s},
        {"really-a-png.jpg", u"PNG格式的图片，与扩展名.JPG不符"_s},
        {"bomb.bmp", u"图片尺寸过大（宽50000 高50000）"_s},
    };
    for (const auto& [name, reason] : cases) {
        // In C++17 a lambda cannot capture a structured binding, so name = name gives it a
        // variable of its own.
        const QString text =
            errorOf([&, name = name] { decodeImageFile(dir.path(name), entryExtension(name)); });
        EXPECT_TRUE(text.contains(dir.path(name))) << text.toStdString();
        EXPECT_TRUE(text.contains(reason)) << text.toStdString();
    }
}

TEST(PictureLoader, PdfPagesRenderAtTheirSizeOnWhiteOneDocumentPerPath) {
    test::TempDir dir;
    const QString book = dir.path("book.pdf");
    test::writePdf(book, {{QSizeF(595, 842), u"第一页"_s},
                          {QSizeF(595, 842), {}, true},
                          {QSizeF(595, 842), u"文字"_s}});
    PictureLoader loader;
    EXPECT_EQ(loader.open(book), 3);

    PdfSizeSettings settings;
    settings.dpiScale = 1.5f;
    settings.limitText = "50";
    const LoadedEntry first = loader.load(pageEntry(book, 1), settings);
    EXPECT_TRUE(first.isPdfPage);
    EXPECT_EQ(first.picture.size(), QSize(1190, 1684));
    EXPECT_EQ(first.picture.depth(), 32);

    settings.dpiScale = 1.0f;
    // Page 2 is mostly dark and page 3 nearly white. Loading them in this order with one loader
    // shows that the background is cleared for each page.
    EXPECT_GT(test::darkShare(loader.load(pageEntry(book, 2), settings).picture), 0.9);
    EXPECT_LT(test::darkShare(loader.load(pageEntry(book, 3), settings).picture),
              0.05);  // no trace

    // Another book of the same name in another folder is another document.
    const QString other = dir.mkdir("other") + u"/book.pdf"_s;
    // 300 points give 400 pixels, a size no page of the first book has, so the result tells which
    // document was rendered.
    test::writePdf(other, {{QSizeF(300, 300), u"别本"_s}});
    // There is no open() for this path; load() changes the document by itself, as openPath() then
    // confirms.
    EXPECT_EQ(loader.load(pageEntry(other, 1), settings).picture.size(), QSize(400, 400));
    EXPECT_EQ(loader.openPath(), other);
    // Going back must find the first book again and not the one opened last.
    EXPECT_EQ(loader.load(pageEntry(book, 1), settings).picture.size(), QSize(793, 1123));
}

TEST(PictureLoader, DamagedAndLockedDocumentsAreRefused) {
    test::TempDir dir;
    dir.write("broken.pdf", "%PDF-1.4\nnot really\n");
    PictureLoader loader;
    EXPECT_TRUE(
        errorOf([&] { loader.open(dir.path("broken.pdf")); }).contains(u"已损坏或不是PDF"_s));
    // A failed open must not leave its path behind as the open document.
    EXPECT_EQ(loader.openPath(), QString());
    const QString locked = QStringLiteral(MOYE_TEST_DATA) + u"/locked.pdf"_s;
    const QString text = errorOf([&] { loader.open(locked); });
    EXPECT_TRUE(text.contains(u"密码保护"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(locked));
    // Loading a page directly has to give the same reason as open(), since load() can be the first
    // call for a document.
    EXPECT_TRUE(errorOf([&] { loader.load(pageEntry(locked, 1), {}); }).contains(u"密码保护"_s));
}

}  // namespace
}  // namespace moye
