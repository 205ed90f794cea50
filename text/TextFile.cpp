#include "text/TextFile.h"

#include "platform/Error.h"
#include "platform/NativeName.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QString decodeStrict(const QByteArray& bytes, QStringConverter::Encoding encoding, bool* ok) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    *ok = !decoder.hasError();
    return text;
}

// UTF-16 without a mark: text files hold no zero bytes, except as the high half of
// the ASCII characters of UTF-16 (line breaks at least), all on one side.
std::optional<TextEncoding> utf16WithoutMark(const QByteArray& bytes) {
    qsizetype zerosEven = 0, zerosOdd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0')
            ++(i % 2 == 0 ? zerosEven : zerosOdd);
    if (zerosEven + zerosOdd == 0)
        return std::nullopt;
    if (bytes.size() % 2 == 0) {
        if (zerosOdd > 0 && zerosEven == 0)
            return TextEncoding::Utf16Le;
        if (zerosEven > 0 && zerosOdd == 0)
            return TextEncoding::Utf16Be;
    }
    throw Error(u"文件含有空字节，不是可以读取的文本文件。"_s);
}

// CJK as GBK holds it: Han, CJK symbols and punctuation, full-width forms.
bool isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool isHan(char32_t c) {
    return QChar::script(c) == QChar::Script_Han;
}

// Short GBK text whose bytes happen to be valid UTF-8 (末=未 reads as ĩ=δ): decided by
// what the text becomes. GB18030 when the UTF-8 reading holds no CJK at all while the
// GB18030 reading is CJK wherever it is not ASCII, with a line whose two sides of "="
// are Han through and through. Real UTF-8 Chinese is made of three-byte sequences and
// always reads as CJK; UTF-8 Latin words (Größe, café) keep ASCII letters beside the
// characters that read as Han.
bool gbkReadAsUtf8(const QString& utf8Text, const QString& gbText) {
    for (const char32_t c : utf8Text.toUcs4())
        if (isCjk(c))
            return false;
    for (const char32_t c : gbText.toUcs4())
        if (c >= 0x80 && !isCjk(c))
            return false;
    const auto allHan = [](const QString& part) {
        const QList<uint> characters = part.trimmed().toUcs4();
        return !characters.isEmpty() && std::all_of(characters.begin(), characters.end(),
                                                    [](uint c) { return isHan(char32_t(c)); });
    };
    for (const QString& line : splitLines(gbText)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && allHan(line.left(equals)) && allHan(line.mid(equals + 1)))
            return true;
    }
    return false;
}

}  // namespace

DecodedText decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {decodeUtf8Lossless(bytes.mid(3)), TextEncoding::Utf8Bom};
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE);
        return {d(bytes.mid(2)), TextEncoding::Utf16LeBom};
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE);
        return {d(bytes.mid(2)), TextEncoding::Utf16BeBom};
    }
    if (const std::optional<TextEncoding> utf16 = utf16WithoutMark(bytes)) {
        bool ok = false;
        const QString text = decodeStrict(
            bytes,
            *utf16 == TextEncoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
            &ok);
        if (!ok)
            throw Error(u"文件像是没有字节顺序标记的UTF-16文本，但无法按UTF-16读取。"_s);
        return {text, *utf16};
    }
    const qsizetype invalid = invalidUtf8Bytes(bytes);
    if (invalid == 0) {
        const QString utf8Text = QString::fromUtf8(bytes);
        QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
        const QString gbText = gb(bytes);
        if (utf8Text.size() != bytes.size() && !gb.hasError() && gbkReadAsUtf8(utf8Text, gbText))
            return {gbText, TextEncoding::Gb18030};
        return {utf8Text, TextEncoding::Utf8};
    }
    // GB18030 only when the bytes read as GB18030 and not as UTF-8: in GBK text most
    // bytes above 0x7F break UTF-8 (a few pairs happen to form a valid sequence), while a
    // UTF-8 file with a stray byte has far more bytes in valid sequences than broken ones.
    qsizetype nonAscii = 0;
    for (const char c : bytes)
        nonAscii += static_cast<unsigned char>(c) >= 0x80;
    QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
    const QString gbText = gb(bytes);
    if (!gb.hasError() && nonAscii - invalid < 4 * invalid)
        return {gbText, TextEncoding::Gb18030};
    return {decodeUtf8Lossless(bytes), TextEncoding::Utf8};
}

QByteArray encodeText(const QString& text, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return encodeUtf8Lossless(text);
        case TextEncoding::Utf8Bom:
            return QByteArray("\xEF\xBB\xBF") + encodeUtf8Lossless(text);
        case TextEncoding::Utf16LeBom:
        case TextEncoding::Utf16Le: {
            QStringEncoder e(QStringConverter::Utf16LE);
            const QByteArray body = e(text);
            return encoding == TextEncoding::Utf16LeBom ? QByteArray("\xFF\xFE") + body : body;
        }
        case TextEncoding::Utf16BeBom:
        case TextEncoding::Utf16Be: {
            QStringEncoder e(QStringConverter::Utf16BE);
            const QByteArray body = e(text);
            return encoding == TextEncoding::Utf16BeBom ? QByteArray("\xFE\xFF") + body : body;
        }
        case TextEncoding::Gb18030: {
            QStringEncoder e("GB18030");
            return e(text);
        }
    }
    return encodeUtf8Lossless(text);
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

DecodedText readTextFile(const QString& path) {
    const auto fail = [&](const QString& why) { return FileError(u"无法读取文件"_s, path, why); };
    QFile file;
    if (const QString why = openNativeForReading(file, path); !why.isEmpty())
        throw fail(why);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fail(file.errorString());
    try {
        return decodeText(bytes);
    } catch (const Error& e) {
        throw fail(e.text());
    }
}

void writeFileAtomic(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    const auto fail = [&](const QString& why) {
        file.cancelWriting();
        return FileError(u"无法保存文件"_s, path, why);
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail(file.errorString());
    // The write lands in a buffer and commit() does not report a failed final flush
    // (a full disk), so it would put an empty or short file in place of the old one:
    // every error is checked before the new file may replace it.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError)
        throw fail(file.errorString());
    if (!file.commit())
        throw FileError(u"无法保存文件"_s, path, file.errorString());
}

}  // namespace moye
