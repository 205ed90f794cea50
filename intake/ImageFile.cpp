#include "intake/ImageFile.h"

#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The size a file declares in its header. Qt's bitmap reader does not tell it before
// decoding, so its header is read here.
QSize declaredSize(QImageReader& reader, const QString& path, const QByteArray& format) {
    const QSize size = reader.size();
    if (size.isValid() || format != "bmp")
        return size;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(26);
    if (header.size() < 26 || !header.startsWith("BM"))
        return {};
    const auto int32At = [&](int offset) {
        return qFromLittleEndian<qint32>(header.constData() + offset);
    };
    return {std::abs(int32At(18)), std::abs(int32At(22))};
}

}  // namespace

QImage decodeImageFile(const QString& path, const QString& extension) {
    const auto fail = [&](const QString& why) {
        return Error(u"无法载入图片 "_s + path + u"："_s + why);
    };
    if (!QFileInfo(path).isFile())
        throw fail(u"文件不存在。"_s);

    const QByteArray format = extension.mid(1).toLower().toLatin1();
    QImageReader reader(path, format);
    reader.setDecideFormatFromContent(false);
    // Real scans run to tens of megapixels; the limit below is ours, checked first.
    reader.setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)) + 1);
    const QSize declared = declaredSize(reader, path, format);
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MaxPicturePixels)
        throw fail(u"图片尺寸过大（宽%1 高%2），超过可处理的%3万像素。"_s.arg(declared.width())
                       .arg(declared.height())
                       .arg(MaxPicturePixels / 10000));

    QImage picture = reader.read();
    if (picture.isNull()) {
        const QByteArray actual = QImageReader::imageFormat(path);
        if (!actual.isEmpty() && actual != format && !(actual == "jpeg" && format == "jpg"))
            throw fail(u"文件内容是%1格式的图片，与扩展名%2不符。"_s.arg(
                QString::fromLatin1(actual).toUpper(), extension));
        throw fail(u"图片文件已损坏或不完整（"_s + reader.errorString() + u"）。"_s);
    }
    if (format == "gif") {
        // Qt composes GIF frames in 32 bits; the file holds at most 256 colours a frame.
        picture.convertTo(QImage::Format_Indexed8, Qt::AvoidDither | Qt::ThresholdDither);
    } else if (picture.format() == QImage::Format_RGB32) {
        // An opaque true-colour picture is stored with 24 bits.
        picture.convertTo(QImage::Format_RGB888);
    }
    return picture;
}

}  // namespace moye
