/*
 * Converts between raw bytes and QString without loss, by hiding each undecodable byte in a lone
 * surrogate, and tests and opens files by names converted that way. The decoder and the counter of
 * bad bytes walk their input with the same sequence check, so they agree on which bytes are bad,
 * and the encoder reverses the escapes. On Unix the path functions use this pair and pass the
 * bytes straight to the system calls; elsewhere they leave names to QFile and QFileInfo.
 */
#include "platform/NativeName.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace moye {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + byte (0x80..0xFF) gives U+DC80..U+DCFF

// Length of the valid UTF-8 sequence at i, or 0 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF).
int validSequenceAt(const QByteArray& b, qsizetype i) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char c = at(i);
    if (c < 0x80)
        return 1;
    int n = 0;
    // These bounds apply to the second byte only, and some lead bytes narrow them. E0 80 80 is
    // rejected because 0x80 is below 0xA0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the following bytes are read: a sequence cut off by the end of the buffer
    // is invalid.
    if (i + n > b.size())
        return 0;
    if (at(i + 1) < lo || at(i + 1) > hi)
        return 0;
    for (int k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    return n;
}

}  // namespace

QString decodeUtf8Lossless(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    // Valid bytes are gathered into a run and converted together. For 41 FF 42 the run "A" is
    // appended, then U+DCFF, then "B".
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int n = validSequenceAt(bytes, i);
        if (n > 0) {
            i += n;
            continue;
        }
        out += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
        out += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i])));
        ++i;
        runStart = i;
    }
    out += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
    return out;
}

qsizetype invalidUtf8Bytes(const QByteArray& bytes) {
    qsizetype bad = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const int n = validSequenceAt(bytes, i);
        if (n == 0) {
            // Only one byte is skipped, as in the decoder: E2 82 41 counts 2 bad bytes, and 41 is
            // valid again.
            ++bad;
            ++i;
        } else {
            i += n;
        }
    }
    return bad;
}

QByteArray encodeUtf8Lossless(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // After a high surrogate the unit is half of a real character and must stay. U+1F480 is
        // D83D DC80, and its DC80 is no escape.
        const bool escaped = c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF &&
                             (i == 0 || !text[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        out += QStringView(text).mid(runStart, i - runStart).toUtf8();
        out += char(c - kEscapeBase);
        runStart = i + 1;
    }
    out += QStringView(text).mid(runStart).toUtf8();
    return out;
}

QString localPathOf(const QUrl& url) {
#ifdef Q_OS_UNIX
    // The path is taken still percent-encoded, so %FF becomes the byte FF and then U+DCFF. An
    // address with a host is left to toLocalFile.
    if (url.isLocalFile() && url.host().isEmpty())
        return pathFromNative(
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
#endif
    return url.toLocalFile();
}

#ifdef Q_OS_UNIX
QString pathFromNative(const QByteArray& name) {
    return decodeUtf8Lossless(name);
}

QByteArray nativePath(const QString& path) {
    return encodeUtf8Lossless(path);
}

bool isNativeFile(const QString& path) {
    struct stat st = {};
    // stat follows symbolic links, so a link to a regular file counts; a failed call gives false.
    return ::stat(nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString openNativeForReading(QFile& file, const QString& path) {
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return qt_error_string(errno);
    // Once this succeeds, closing the QFile closes the descriptor; until then it belongs to this
    // function.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}
#else
QString pathFromNative(const QByteArray& name) {
    return QFile::decodeName(name);
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

bool isNativeFile(const QString& path) {
    return QFileInfo(path).isFile();
}

QString openNativeForReading(QFile& file, const QString& path) {
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}
#endif

}  // namespace moye
