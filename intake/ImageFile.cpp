#include "intake/ImageFile.h"

#include "platform/Error.h"
#include "platform/NativeName.h"
#include "view/Zoom.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// What the codecs warn about while they decode on this thread. Qt's decoders report
// data they had to skip or make up (a JPEG cut short, a broken GIF block) only as a
// warning and still return a picture.
class DecoderWarnings {
public:
    DecoderWarnings() {
        previous_ = qInstallMessageHandler(&DecoderWarnings::handle);
        current_ = this;
    }
    ~DecoderWarnings() {
        current_ = nullptr;
        qInstallMessageHandler(previous_);
    }
    DecoderWarnings(const DecoderWarnings&) = delete;
    DecoderWarnings& operator=(const DecoderWarnings&) = delete;

    const QStringList& texts() const { return texts_; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (current_ && type != QtDebugMsg && type != QtInfoMsg && aboutThePixels(context, text)) {
            current_->texts_ << text;
            return;
        }
        // Another thread's message, or a harmless one, goes where it went before.
        if (previous_)
            previous_(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }

    // The decoders' own warnings; not a colour profile's, nor junk between two complete
    // JPEG segments (some cameras write it; every pixel is there).
    static bool aboutThePixels(const QMessageLogContext& context, const QString& text) {
        const QLatin1StringView category(context.category ? context.category : "default");
        return (category == "default"_L1 || category.startsWith("qt.gui.imageio"_L1)) &&
               !text.contains("extraneous bytes before marker"_L1);
    }

    QStringList texts_;
    static thread_local DecoderWarnings* current_;
    static QtMessageHandler previous_;
};

thread_local DecoderWarnings* DecoderWarnings::current_ = nullptr;
QtMessageHandler DecoderWarnings::previous_ = nullptr;

// The header of a bitmap file, where Qt's reader does not tell what it needs.
struct BitmapHeader {
    qint64 pixelOffset = 0;
    qint32 width = 0;
    qint32 height = 0;  // negative: rows stored top down
    int bitsPerPixel = 0;
    quint32 compression = 0;
};

std::optional<BitmapHeader> bitmapHeader(QFile& file) {
    const QByteArray header = file.peek(34);
    if (header.size() < 34 || !header.startsWith("BM"))
        return std::nullopt;
    const auto u32 = [&](int offset) {
        return qFromLittleEndian<quint32>(header.constData() + offset);
    };
    const quint32 infoSize = u32(14);
    if (infoSize < 40)  // the old OS/2 header: left to Qt's reader
        return std::nullopt;
    BitmapHeader h;
    h.pixelOffset = u32(10);
    h.width = qFromLittleEndian<qint32>(header.constData() + 18);
    h.height = qFromLittleEndian<qint32>(header.constData() + 22);
    h.bitsPerPixel = qFromLittleEndian<quint16>(header.constData() + 28);
    h.compression = u32(30);
    return h;
}

// Qt's GIF reader passes over a cut or broken picture in silence and returns what it
// made of it, so the file's blocks are walked here: each frame's compressed codes must
// be valid and give all of its pixels, and the file must reach its end marker.
QString gifDamage(const QByteArray& b) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(b[i]); };
    const auto u16 = [&](qsizetype i) { return byte(i) | (byte(i + 1) << 8); };
    const QString cut = u"文件不完整"_s;
    if (b.size() < 13)
        return cut;
    qsizetype at = 13;
    if (byte(10) & 0x80)
        at += 3 * (qsizetype(1) << ((byte(10) & 7) + 1));
    const auto skipSubBlocks = [&](QByteArray* data) {
        while (at < b.size()) {
            const int n = byte(at++);
            if (n == 0)
                return true;
            if (at + n > b.size())
                return false;
            if (data)
                data->append(b.constData() + at, n);
            at += n;
        }
        return false;
    };
    while (at < b.size()) {
        const int kind = byte(at++);
        if (kind == 0x3B)
            return {};
        if (kind == 0x21) {
            if (at >= b.size() || (++at, !skipSubBlocks(nullptr)))
                return cut;
            continue;
        }
        if (kind != 0x2C)
            return u"含有无法识别的数据块"_s;
        if (at + 9 > b.size())
            return cut;
        const qint64 pixels = qint64(u16(at + 4)) * u16(at + 6);
        const int flags = byte(at + 8);
        at += 9;
        if (flags & 0x80)
            at += 3 * (qsizetype(1) << ((flags & 7) + 1));
        if (at >= b.size())
            return cut;
        const int minCode = byte(at++);
        QByteArray data;
        if (!skipSubBlocks(&data))
            return cut;
        if (minCode < 2 || minCode > 8)
            return u"压缩数据已损坏"_s;
        // Walk the LZW codes, counting the pixels they stand for.
        const int clear = 1 << minCode, end = clear + 1;
        int codeSize = minCode + 1, next = clear + 2, prev = -1;
        std::vector<qint32> length(4096, 1);
        qint64 decoded = 0;
        quint32 bits = 0;
        int bitCount = 0;
        qsizetype i = 0;
        bool ended = false;
        while (!ended) {
            while (bitCount < codeSize && i < data.size()) {
                bits |= quint32(static_cast<unsigned char>(data[i++])) << bitCount;
                bitCount += 8;
            }
            if (bitCount < codeSize)
                break;
            const int code = int(bits & ((1u << codeSize) - 1));
            bits >>= codeSize;
            bitCount -= codeSize;
            if (code == clear) {
                codeSize = minCode + 1;
                next = clear + 2;
                prev = -1;
            } else if (code == end) {
                ended = true;
            } else if (prev < 0) {
                if (code >= clear)
                    return u"压缩数据已损坏"_s;
                decoded += 1;
                prev = code;
            } else {
                if (code > next)
                    return u"压缩数据已损坏"_s;
                decoded += code == next ? length[prev] + 1 : length[code];
                if (next < 4096) {
                    length[next++] = length[prev] + 1;
                    if (next == (1 << codeSize) && codeSize < 12)
                        ++codeSize;
                }
                prev = code;
            }
        }
        if (decoded < pixels)
            return u"图像数据不完整，缺少%1个像素"_s.arg(pixels - decoded);
    }
    return cut;  // no end marker
}

}  // namespace

QImage decodeImageFile(const QString& path, const QString& extension, QString* incomplete,
                       bool shrinkOversize) {
    const auto fail = [&](const QString& why) {
        return Error(u"无法载入图片 "_s + path + u"："_s + why);
    };
    if (!isNativeFile(path))
        throw fail(u"文件不存在。"_s);
    QFile file;
    if (const QString why = openNativeForReading(file, path); !why.isEmpty())
        throw fail(why);

    const QByteArray format = extension.mid(1).toLower().toLatin1();
    std::optional<BitmapHeader> bitmap;
    if (format == "bmp")
        bitmap = bitmapHeader(file);
    // The absolute height of the most negative int does not exist.
    if (bitmap && (bitmap->width <= 0 || bitmap->height == 0 ||
                   bitmap->height == std::numeric_limits<qint32>::min()))
        throw fail(u"图片文件已损坏（文件头中的宽%1 高%2无效）。"_s.arg(bitmap->width)
                       .arg(bitmap->height));

    QImageReader reader(&file, format);
    reader.setDecideFormatFromContent(false);
    // Real scans run to tens of megapixels; the limit below is ours, checked first.
    reader.setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)) + 1);
    QSize declared = reader.size();
    if (!declared.isValid() && bitmap)  // Qt's bitmap reader does not tell it beforehand
        declared = QSize(bitmap->width, std::abs(bitmap->height));
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MaxPicturePixels)
        throw fail(u"图片尺寸过大（宽%1 高%2），超过可处理的%3万像素。"_s.arg(declared.width())
                       .arg(declared.height())
                       .arg(MaxPicturePixels / 10000));

    QStringList damage;
    if (bitmap && (bitmap->compression == 0 || bitmap->compression == 3)) {
        // Uncompressed rows: the file must hold them all.
        const qint64 rowBytes = (qint64(bitmap->width) * bitmap->bitsPerPixel + 31) / 32 * 4;
        const qint64 needed = bitmap->pixelOffset + rowBytes * std::abs(qint64(bitmap->height));
        if (bitmap->pixelOffset >= file.size())
            damage << u"像素数据的位置超出了文件末尾"_s;
        else if (needed > file.size())
            damage << u"文件不完整，缺少%1字节的像素数据"_s.arg(needed - file.size());
    }

    if (format == "gif") {
        if (const QString why = gifDamage(file.peek(file.size())); !why.isEmpty())
            damage << why;
    }

    QSize shrinkTo;
    if (shrinkOversize && declared.isValid() && oversizeSide(declared) != OversizeSide::None) {
        shrinkTo = zoomedSize(declared, shrinkPercent(declared));
        const auto reduced = [&](int k) {
            return QSize((declared.width() + (1 << k) - 1) >> k,
                         (declared.height() + (1 << k) - 1) >> k);
        };
        int k = 0;
        while (format == "jpg" && k < 3 && reduced(k + 1).width() >= shrinkTo.width() &&
               reduced(k + 1).height() >= shrinkTo.height())
            ++k;
        if (k > 0)  // exactly a size the JPEG decoder reaches by itself
            reader.setScaledSize(reduced(k));
    }

    QImage picture;
    QStringList warnings;
    {
        DecoderWarnings watch;
        picture = reader.read();
        warnings = watch.texts();
    }
    if (picture.isNull()) {
        file.seek(0);
        const QByteArray actual = QImageReader::imageFormat(&file);
        if (!actual.isEmpty() && actual != format && !(actual == "jpeg" && format == "jpg"))
            throw fail(u"文件内容是%1格式的图片，与扩展名%2不符。"_s.arg(
                QString::fromLatin1(actual).toUpper(), extension));
        throw fail(u"图片文件已损坏或不完整（"_s + reader.errorString() + u"）。"_s);
    }
    damage += warnings;
    if (!damage.isEmpty()) {
        const QString why = u"图片文件已损坏或不完整（"_s + damage.join(u"；"_s) + u"）"_s;
        if (!incomplete)
            throw fail(why + u"。"_s);
        *incomplete =
            u"图片 "_s + path + u" 只能解码一部分："_s + why + u"，显示的是能解码的部分。"_s;
    }
    if (shrinkTo.isValid() && picture.size() != shrinkTo)
        picture = resizeBicubic(picture, shrinkTo);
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
