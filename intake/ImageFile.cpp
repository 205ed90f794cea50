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

const QString kGifCut = u"文件不完整"_s;
const QString kGifCodesDamaged = u"压缩数据已损坏"_s;

// The variable-width codes of LZW data, least significant bit first.
class LzwCodes {
public:
    explicit LzwCodes(const QByteArray& data) : data_(data) {}
    // The next code of `size` bits; nullopt at the end of the data.
    std::optional<int> next(int size) {
        while (bitCount_ < size && at_ < data_.size()) {
            bits_ |= quint32(static_cast<unsigned char>(data_[at_++])) << bitCount_;
            bitCount_ += 8;
        }
        if (bitCount_ < size)
            return std::nullopt;
        const int code = int(bits_ & ((1u << size) - 1));
        bits_ >>= size;
        bitCount_ -= size;
        return code;
    }

private:
    const QByteArray& data_;
    qsizetype at_ = 0;
    quint32 bits_ = 0;
    int bitCount_ = 0;
};

// The number of pixels a frame's LZW codes stand for (code sizes of minCode + 1 up to 12
// bits, clear and end codes); nullopt when a code cannot occur at its place.
std::optional<qint64> lzwPixelCount(const QByteArray& data, int minCode) {
    const int clear = 1 << minCode, end = clear + 1;
    int codeSize = minCode + 1, next = clear + 2, prev = -1;
    std::vector<qint32> length(4096, 1);  // pixels each code in the table stands for
    qint64 decoded = 0;
    LzwCodes codes(data);
    for (;;) {
        const std::optional<int> read = codes.next(codeSize);
        if (!read || *read == end)
            return decoded;  // the data may end without an end code
        const int code = *read;
        if (code == clear) {
            codeSize = minCode + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (prev < 0 ? code >= clear : code > next)
            return std::nullopt;
        decoded += prev < 0 ? 1 : code == next ? length[prev] + 1 : length[code];
        if (prev >= 0 && next < 4096) {
            length[next++] = length[prev] + 1;
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        prev = code;
    }
}

// The blocks of a GIF file after its header and global colour table.
class GifBlocks {
public:
    explicit GifBlocks(const QByteArray& file) : b_(file) {
        if (byte(10) & 0x80)
            at_ += 3 * (qsizetype(1) << ((byte(10) & 7) + 1));
    }

    // Why the file is damaged, empty when every frame is whole and the end marker is
    // reached.
    QString damage() {
        while (at_ < b_.size()) {
            const int kind = byte(at_++);
            if (kind == 0x3B)
                return {};
            QString why;
            if (kind == 0x21)  // an extension: its label, then sub-blocks
                why = at_ >= b_.size() || (++at_, !skipSubBlocks(nullptr)) ? kGifCut : QString();
            else if (kind == 0x2C)
                why = frameDamage();
            else
                why = u"含有无法识别的数据块"_s;
            if (!why.isEmpty())
                return why;
        }
        return kGifCut;  // no end marker
    }

private:
    int byte(qsizetype i) const { return static_cast<unsigned char>(b_[i]); }
    int u16(qsizetype i) const { return byte(i) | (byte(i + 1) << 8); }

    bool skipSubBlocks(QByteArray* data) {
        while (at_ < b_.size()) {
            const int n = byte(at_++);
            if (n == 0)
                return true;
            if (at_ + n > b_.size())
                return false;
            if (data)
                data->append(b_.constData() + at_, n);
            at_ += n;
        }
        return false;
    }

    // One frame: its descriptor, local colour table and compressed codes, which must
    // give all of its pixels.
    QString frameDamage() {
        if (at_ + 9 > b_.size())
            return kGifCut;
        const qint64 pixels = qint64(u16(at_ + 4)) * u16(at_ + 6);
        const int flags = byte(at_ + 8);
        at_ += 9;
        if (flags & 0x80)
            at_ += 3 * (qsizetype(1) << ((flags & 7) + 1));
        if (at_ >= b_.size())
            return kGifCut;
        const int minCode = byte(at_++);
        QByteArray data;
        if (!skipSubBlocks(&data))
            return kGifCut;
        if (minCode < 2 || minCode > 8)
            return kGifCodesDamaged;
        const std::optional<qint64> decoded = lzwPixelCount(data, minCode);
        if (!decoded)
            return kGifCodesDamaged;
        if (*decoded < pixels)
            return u"图像数据不完整，缺少%1个像素"_s.arg(pixels - *decoded);
        return {};
    }

    const QByteArray& b_;
    qsizetype at_ = 13;
};

// Qt's GIF reader passes over a cut or broken picture in silence and returns what it
// made of it, so the file's blocks are walked here: each frame's compressed codes must
// be valid and give all of its pixels, and the file must reach its end marker.
QString gifDamage(const QByteArray& b) {
    if (b.size() < 13)
        return kGifCut;
    return GifBlocks(b).damage();
}

// The picture's size as its file declares it, before decoding.
QSize declaredSize(QImageReader& reader, const std::optional<BitmapHeader>& bitmap) {
    const QSize size = reader.size();
    if (!size.isValid() && bitmap)  // Qt's bitmap reader does not tell it beforehand
        return {bitmap->width, std::abs(bitmap->height)};
    return size;
}

// The format the file's content has when it is not the one its extension names.
QString otherFormat(QFile& file, const QByteArray& format) {
    const QByteArray actual = QImageReader::imageFormat(&file);
    if (actual.isEmpty() || actual == format || (actual == "jpeg" && format == "jpg"))
        return {};
    return QString::fromLatin1(actual).toUpper();
}

// Uncompressed rows of a bitmap: the file must hold them all.
QString bitmapDamage(const BitmapHeader& bitmap, qint64 fileSize) {
    if (bitmap.compression != 0 && bitmap.compression != 3)
        return {};
    const qint64 rowBytes = (qint64(bitmap.width) * bitmap.bitsPerPixel + 31) / 32 * 4;
    const qint64 needed = bitmap.pixelOffset + rowBytes * std::abs(qint64(bitmap.height));
    if (bitmap.pixelOffset >= fileSize)
        return u"像素数据的位置超出了文件末尾"_s;
    if (needed > fileSize)
        return u"文件不完整，缺少%1字节的像素数据"_s.arg(needed - fileSize);
    return {};
}

// A JPEG picture to be shrunk is decoded at the smallest of 1/2, 1/4 and 1/8 of its size
// (the sizes the decoder reaches by itself) that is not below the target.
void decodeJpegNear(QImageReader& reader, QSize declared, QSize target) {
    const auto reduced = [&](int k) {
        return QSize((declared.width() + (1 << k) - 1) >> k,
                     (declared.height() + (1 << k) - 1) >> k);
    };
    int k = 0;
    while (k < 3 && reduced(k + 1).width() >= target.width() &&
           reduced(k + 1).height() >= target.height())
        ++k;
    if (k > 0)
        reader.setScaledSize(reduced(k));
}

// The decoded picture in the depth its file holds.
void toFileDepth(QImage& picture, const QByteArray& format) {
    if (format == "gif") {
        // Qt composes GIF frames in 32 bits; the file holds at most 256 colours a frame.
        picture.convertTo(QImage::Format_Indexed8, Qt::AvoidDither | Qt::ThresholdDither);
    } else if (picture.format() == QImage::Format_RGB32) {
        // An opaque true-colour picture is stored with 24 bits.
        picture.convertTo(QImage::Format_RGB888);
    }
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
    const QSize declared = declaredSize(reader, bitmap);
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MaxPicturePixels)
        throw fail(u"图片尺寸过大（宽%1 高%2），超过可处理的%3万像素。"_s.arg(declared.width())
                       .arg(declared.height())
                       .arg(MaxPicturePixels / 10000));

    QStringList damage;
    if (bitmap)
        damage << bitmapDamage(*bitmap, file.size());
    if (format == "gif")
        damage << gifDamage(file.peek(file.size()));
    damage.removeAll(QString());

    QSize shrinkTo;
    if (shrinkOversize && declared.isValid() && oversizeSide(declared) != OversizeSide::None) {
        shrinkTo = zoomedSize(declared, shrinkPercent(declared));
        if (format == "jpg")
            decodeJpegNear(reader, declared, shrinkTo);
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
        if (const QString other = otherFormat(file, format); !other.isEmpty())
            throw fail(u"文件内容是%1格式的图片，与扩展名%2不符。"_s.arg(other, extension));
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
    toFileDepth(picture, format);
    return picture;
}

}  // namespace moye
