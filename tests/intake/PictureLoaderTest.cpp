#include "intake/Entries.h"
#include "intake/ImageFile.h"
#include "intake/PictureLoader.h"
#include "intake/TestFiles.h"
#include "platform/Error.h"
#include "support/TempDir.h"
#include "view/StatusText.h"

#include <gtest/gtest.h>
#include <QDataStream>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

TEST(ImageFile, PicturesKeepTheDepthTheyWereStoredWith) {
    test::TempDir dir;
    const QSize size(64, 48);
    test::writeImage(dir.path("a.jpg"), test::solidPicture(size, QImage::Format_RGB32, Qt::red),
                     "JPG");
    QFile::copy(QStringLiteral(MOYE_TEST_DATA "/red.gif"), dir.path("b.gif"));  // Qt writes no GIF
    test::writeImage(dir.path("c.png"),
                     test::solidPicture(size, QImage::Format_ARGB32, QColor(255, 0, 0, 128)),
                     "PNG");
    test::writeImage(dir.path("d.bmp"), test::solidPicture(size, QImage::Format_RGB888, Qt::red),
                     "BMP");
    const QList<std::pair<const char*, const char*>> cases = {
        {"a.jpg", "pf24bit"}, {"b.gif", "pf8bit"}, {"c.png", "pf32bit"}, {"d.bmp", "pf24bit"}};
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
    test::writeImage(dir.path("really-a-png.jpg"),
                     test::solidPicture({30, 20}, QImage::Format_RGB32, Qt::blue), "PNG");

    // A 60-byte bitmap that declares 50000 x 50000 pixels.
    QByteArray bomb;
    QDataStream out(&bomb, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + 16) << quint32(0) << quint32(54);
    out << quint32(40) << qint32(50000) << qint32(50000) << quint16(1) << quint16(24) << quint32(0)
        << quint32(0) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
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
    EXPECT_GT(test::darkShare(loader.load(pageEntry(book, 2), settings).picture), 0.9);
    EXPECT_LT(test::darkShare(loader.load(pageEntry(book, 3), settings).picture),
              0.05);  // no trace

    // Another book of the same name in another folder is another document.
    const QString other = dir.mkdir("other") + u"/book.pdf"_s;
    test::writePdf(other, {{QSizeF(300, 300), u"别本"_s}});
    EXPECT_EQ(loader.load(pageEntry(other, 1), settings).picture.size(), QSize(400, 400));
    EXPECT_EQ(loader.openPath(), other);
    EXPECT_EQ(loader.load(pageEntry(book, 1), settings).picture.size(), QSize(793, 1123));
}

TEST(PictureLoader, DamagedAndLockedDocumentsAreRefused) {
    test::TempDir dir;
    dir.write("broken.pdf", "%PDF-1.4\nnot really\n");
    PictureLoader loader;
    EXPECT_TRUE(
        errorOf([&] { loader.open(dir.path("broken.pdf")); }).contains(u"已损坏或不是PDF"_s));
    EXPECT_EQ(loader.openPath(), QString());
    const QString locked = QStringLiteral(MOYE_TEST_DATA) + u"/locked.pdf"_s;
    const QString text = errorOf([&] { loader.open(locked); });
    EXPECT_TRUE(text.contains(u"密码保护"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(locked));
    EXPECT_TRUE(errorOf([&] { loader.load(pageEntry(locked, 1), {}); }).contains(u"密码保护"_s));
}

}  // namespace
}  // namespace moye
