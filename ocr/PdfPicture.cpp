#include "ocr/PdfPicture.h"

#include <QtEndian>
#include <cmath>

namespace moye {
namespace {

quint16 be16(const QByteArray& b, qsizetype at) {
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

std::optional<QSizeF> plausible(double x, double y) {
    // Below 10 or far above any scanner the header is wrong, not the scan.
    if (!(x >= 10 && y >= 10 && x <= 10000 && y <= 10000))
        return std::nullopt;
    return QSizeF(x, y);
}

// Dots per metre hold 150 dpi as 5906, which is 149.99 dpi: a whole number of dots per
// inch that close is the one meant.
double inchesFromMetres(double dotsPerMetre) {
    const double dpi = dotsPerMetre * 0.0254;
    return std::abs(dpi - std::round(dpi)) < 0.02 ? std::round(dpi) : dpi;
}

std::optional<QSizeF> jfifDpi(const QByteArray& b) {
    // APP0 "JFIF\0", version, units, x and y density: right after the start marker.
    if (b.size() < 20 || quint8(b[2]) != 0xFF || quint8(b[3]) != 0xE0 ||
        b.mid(6, 5) != QByteArray("JFIF\0", 5))
        return std::nullopt;
    const int units = quint8(b[13]);
    const double x = be16(b, 14), y = be16(b, 16);
    if (units == 1)
        return plausible(x, y);
    if (units == 2)  // dots per centimetre
        return plausible(x * 2.54, y * 2.54);
    return std::nullopt;  // an aspect ratio only
}

std::optional<QSizeF> pngDpi(const QByteArray& b) {
    qsizetype at = 8;
    while (at + 8 <= b.size()) {
        const quint32 length = qFromBigEndian<quint32>(b.constData() + at);
        const QByteArray type = b.mid(at + 4, 4);
        if (type == "pHYs" && length == 9 && at + 17 <= b.size()) {
            if (quint8(b[at + 16]) != 1)
                return std::nullopt;  // no unit: an aspect ratio only
            const double x = qFromBigEndian<quint32>(b.constData() + at + 8);
            const double y = qFromBigEndian<quint32>(b.constData() + at + 12);
            return plausible(inchesFromMetres(x), inchesFromMetres(y));
        }
        if (type == "IDAT" || type == "IEND" || length > quint32(b.size()))
            break;  // pHYs comes before the pixels
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

std::optional<QSizeF> bmpDpi(const QByteArray& b) {
    if (b.size() < 46 || qFromLittleEndian<quint32>(b.constData() + 14) < 40)
        return std::nullopt;  // the old core header has no resolution
    const double x = qFromLittleEndian<qint32>(b.constData() + 38);
    const double y = qFromLittleEndian<qint32>(b.constData() + 42);
    return plausible(inchesFromMetres(x), inchesFromMetres(y));
}

bool isFrameHeader(int marker) {
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

QSizeF PdfPicture::pointSize() const {
    const QSizeF d = dpi.value_or(QSizeF(72, 72));
    return {pixels.width() * 72.0 / d.width(), pixels.height() * 72.0 / d.height()};
}

std::optional<QSizeF> declaredDpi(const QByteArray& file) {
    if (file.startsWith("\xFF\xD8"))
        return jfifDpi(file);
    if (file.startsWith("\x89PNG\r\n\x1A\n"))
        return pngDpi(file);
    if (file.startsWith("BM"))
        return bmpDpi(file);
    return std::nullopt;
}

namespace {

// What a JPEG's frame header says, and whether an Adobe segment came before it.
struct JpegFrame {
    int precision = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobe = false;
};

// The frame header, found by walking the segments from the start; nullopt where the
// scan begins first or the segments are cut.
std::optional<JpegFrame> jpegFrame(const QByteArray& file) {
    bool adobe = false;
    qsizetype at = 2;
    while (at + 4 <= file.size()) {
        if (quint8(file[at]) != 0xFF)
            return std::nullopt;
        const int marker = quint8(file[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        const qsizetype length = be16(file, at + 2);
        if (marker == 0xD9 || marker == 0xDA || length < 2 || at + 2 + length > file.size())
            return std::nullopt;
        const qsizetype data = at + 4;
        adobe = adobe || (marker == 0xEE && length >= 7 && file.mid(data, 5) == "Adobe");
        if (isFrameHeader(marker)) {
            if (length < 8)
                return std::nullopt;
            return JpegFrame{quint8(file[data]), be16(file, data + 3), be16(file, data + 1),
                             quint8(file[data + 5]), adobe};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PdfPicture> jpegPicture(const QByteArray& file) {
    if (!file.startsWith("\xFF\xD8"))
        return std::nullopt;
    const std::optional<JpegFrame> frame = jpegFrame(file);
    // Readers take 8-bit samples and a height given up front.
    if (!frame || frame->precision != 8 || frame->width == 0 || frame->height == 0)
        return std::nullopt;
    static const QByteArray spaces[] = {"", "DeviceGray", "", "DeviceRGB", "DeviceCMYK"};
    if (frame->components < 1 || frame->components > 4 || spaces[frame->components].isEmpty())
        return std::nullopt;
    PdfPicture picture;
    picture.pixels = QSize(frame->width, frame->height);
    picture.data = file;
    picture.filter = "DCTDecode";
    picture.dpi = jfifDpi(file);
    picture.colorSpace = spaces[frame->components];
    // Adobe's CMYK JPEGs store the inks inverted.
    if (frame->components == 4 && frame->adobe)
        picture.decode = "[1 0 1 0 1 0 1 0]";
    return picture;
}

QByteArray flate(const QByteArray& data) {
    // qCompress gives a zlib stream behind four bytes of the uncompressed length.
    return qCompress(data).mid(4);
}

namespace {

bool isBlackAndWhite(const QImage& image) {
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_MonoLSB)
        return false;
    const QList<QRgb> table = image.colorTable();
    return table.size() == 2 &&
           ((qGray(table[0]) == 0 && qGray(table[1]) == 255) ||
            (qGray(table[0]) == 255 && qGray(table[1]) == 0)) &&
           qAlpha(table[0]) == 255 && qAlpha(table[1]) == 255;
}

// The rows of `image` one after another, without the padding of its scan lines.
QByteArray packedRows(const QImage& image, qsizetype rowBytes) {
    QByteArray rows;
    rows.reserve(rowBytes * image.height());
    for (int y = 0; y < image.height(); ++y)
        rows.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    return rows;
}

}  // namespace

PdfPicture losslessPicture(const QImage& image) {
    PdfPicture picture;
    picture.pixels = image.size();
    picture.filter = "FlateDecode";
    picture.colorSpace = "DeviceGray";
    if (isBlackAndWhite(image)) {
        const QImage mono = image.convertToFormat(QImage::Format_Mono);  // bits from the left
        picture.bitsPerComponent = 1;
        if (qGray(mono.color(0)) == 255)  // a set bit is black
            picture.decode = "[1 0]";
        picture.data = flate(packedRows(mono, (mono.width() + 7) / 8));
        return picture;
    }
    QImage flat = image;
    if (image.hasAlphaChannel()) {
        flat = QImage(image.size(), QImage::Format_RGB888);
        const QImage over = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < over.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(over.constScanLine(y));
            uchar* out = flat.scanLine(y);
            for (int x = 0; x < over.width(); ++x) {
                const int a = qAlpha(in[x]);
                out[3 * x] = uchar(qRed(in[x]) + 255 - a);
                out[3 * x + 1] = uchar(qGreen(in[x]) + 255 - a);
                out[3 * x + 2] = uchar(qBlue(in[x]) + 255 - a);
            }
        }
    }
    if (flat.isGrayscale()) {
        const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
        picture.data = flate(packedRows(grey, grey.width()));
        return picture;
    }
    const QImage rgb = flat.convertToFormat(QImage::Format_RGB888);
    picture.colorSpace = "DeviceRGB";
    picture.data = flate(packedRows(rgb, qsizetype(rgb.width()) * 3));
    return picture;
}

}  // namespace moye
