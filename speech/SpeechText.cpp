#include "speech/SpeechText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace moye {

int speechCharacterCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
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
    return {text.mid(marker.size(), end - marker.size()), text.mid(end + 1)};
}

QByteArray speechAddress(const SpeechQuery& query, const QString& text) {
    const SpeechText parts = splitQueryTail(text);
    QString address = query.serviceHost + u"/text2audio?tex="_s + PercentEncodeUtf8(parts.text) +
                      u"&lan=zh&cuid="_s + query.cuid + u"&ctp=1&tok="_s + query.token;
    if (!parts.queryTail.isEmpty())
        address += parts.queryTail;
    else
        address += u"&per="_s + QString::number(query.voice);
    return address.toUtf8();
}

qint32 cutTokenLifetime(const QString& reply) {
    // Read as the JSON it is: the service may put spaces around its colons.
    const QJsonValue value =
        QJsonDocument::fromJson(reply.toUtf8()).object().value(u"expires_in"_s);
    if (!value.isDouble() || !(value.toDouble() > 0))
        return 0;
    if (value.toDouble() >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(value.toDouble());
}

std::optional<SpeechRefusal> speechRefusal(const QByteArray& reply) {
    // Audio never begins with "{"; a refusal is a small JSON object.
    const QByteArray text = reply.trimmed();
    if (!text.startsWith('{') || !text.contains("err_no"))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    if (!object.contains(u"err_no"_s))
        return std::nullopt;
    return SpeechRefusal{object.value(u"err_no"_s).toInt(), object.value(u"err_msg"_s).toString()};
}

}  // namespace moye
