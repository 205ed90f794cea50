/*
 * Builds the address of a read-aloud request and judges what comes back. speechAddress cuts a
 * query tail off the text, percent-encodes the rest and joins it with the fields of the query;
 * looksLikeMp3 and speechRefusal then sort a reply into audio, refusal or neither. The functions
 * share no changing state, so their order and thread do not matter.
 */
#include "speech/SpeechText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace moye {

int speechCharacterCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate without its partner falls through and counts as one character.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString PercentEncodeUtf8(const QString& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        encoded += u'%';
        encoded += QLatin1Char(hex[b >> 4]);
        encoded += QLatin1Char(hex[b & 15]);
    }
    return encoded;
}

SpeechText splitQueryTail(const QString& text) {
    static const QString marker = u"bd_vsp="_s;
    if (!text.startsWith(marker))
        return {{}, text};
    const qsizetype end = text.indexOf(u';');
    if (end < 0)
        return {{}, text};
    // "bd_vsp=&per=3;Hi" gives the tail "&per=3" and the text "Hi"; later semicolons stay in the
    // text.
    return {text.mid(marker.size(), end - marker.size()), text.mid(end + 1)};
}

QByteArray speechAddress(const SpeechQuery& query, const QString& text) {
    const SpeechText parts = splitQueryTail(text);
    QString address = query.serviceHost + u"/text2audio?tex="_s + PercentEncodeUtf8(parts.text) +
                      u"&lan=zh&cuid="_s + query.cuid + u"&ctp=1&tok="_s + query.token;
    // The tail is appended unencoded and takes the place of the voice, so it must bring its own
    // "&". An empty tail, as in "bd_vsp=;Hi", falls back to query.voice.
    if (!parts.queryTail.isEmpty())
        address += parts.queryTail;
    else
        address += u"&per="_s + QString::number(query.voice);
    return address.toUtf8();
}

bool looksLikeMp3(const QByteArray& bytes) {
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    qsizetype start = 0;
    if (bytes.startsWith("ID3") && bytes.size() >= 10) {
        // The tag's size: four 7-bit bytes after the 10-byte header (plus a footer).
        qsizetype tag = 0;
        for (int i = 6; i < 10; ++i) {
            if (at(i) & 0x80)
                return false;
            // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the frame is expected at offset
            // 267, or 277 with a footer.
            tag = (tag << 7) | at(i);
        }
        start = 10 + tag + ((at(5) & 0x10) ? 10 : 0);
    }
    // A tag that claims more than the data holds ends here, before at() could read past the end.
    if (bytes.size() < start + 4)
        return false;
    const unsigned char b1 = at(start + 1), b2 = at(start + 2);
    const bool sync = at(start) == 0xFF && (b1 & 0xE0) == 0xE0;
    const bool version = ((b1 >> 3) & 3) != 1;  // 01 is reserved
    const bool layer = ((b1 >> 1) & 3) != 0;    // 00 is reserved
    const bool bitRate = (b2 >> 4) != 0xF;
    const bool sampleRate = ((b2 >> 2) & 3) != 3;
    return sync && version && layer && bitRate && sampleRate;
}

std::optional<SpeechRefusal> speechRefusal(const QByteArray& reply) {
    // Audio never begins with "{"; a refusal is a small JSON object.
    const QByteArray text = reply.trimmed();
    if (!text.startsWith('{') || !text.contains("err_no"))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    // Malformed JSON parses to an empty object and so counts as no refusal.
    if (!object.contains(u"err_no"_s))
        return std::nullopt;
    return SpeechRefusal{object.value(u"err_no"_s).toInt(), object.value(u"err_msg"_s).toString()};
}

}  // namespace moye
