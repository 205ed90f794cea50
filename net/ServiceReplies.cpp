/*
 * Reads error codes, tokens and lifetimes out of reply texts, and builds the token address, a
 * short number format and the line for a network error. The readers that parse JSON treat a reply
 * that is no JSON object as an empty one, so it simply lacks the wanted field. cutToken() searches
 * the raw text instead and needs no valid JSON. The functions share no state and can be called in
 * any order.
 */
#include "net/ServiceReplies.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QJsonObject replyObject(const QString& reply) {
    return QJsonDocument::fromJson(reply.toUtf8()).object();
}

}  // namespace

std::optional<qint64> replyErrorCode(const QString& reply) {
    const QJsonValue code = replyObject(reply).value(u"error_code"_s);
    if (code.isDouble())
        return code.toInteger();
    bool ok = false;
    // An absent field gives an empty text, whose conversion fails and ends in nullopt; the text
    // "17" gives 17.
    const qint64 value = code.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QString> serviceCannotRunMessage(const QString& reply) {
    // Turns away replies without the key by a plain search, before the cost of parsing.
    if (!reply.contains(u"error_msg"_s))
        return std::nullopt;
    const QJsonObject object = replyObject(reply);
    if (object.value(u"error_code"_s).toInteger() != ServiceCannotRun)
        return std::nullopt;
    return object.value(u"error_msg"_s).toString();
}

bool isJsonObjectReply(const QString& reply) {
    // Every answer of the service is one object; a page in its place is rarely JSON.
    const QString text = reply.trimmed();
    // Also rules out a JSON array, which the parser alone would accept.
    if (!text.startsWith(u'{') || !text.endsWith(u'}'))
        return false;
    QJsonParseError error;
    QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError;
}

QString tokenRequestUrl(const QString& host, const QString& apiKey, const QString& secretKey) {
    return host + u"/oauth/2.0/token?grant_type=client_credentials&client_id="_s + apiKey +
           u"&client_secret="_s + secretKey;
}

std::optional<QString> cutToken(const QString& reply) {
    const qsizetype at = reply.indexOf(u"access_token"_s);
    if (at < 0)
        return std::nullopt;
    // The 255 characters start at the key's name, so the name and its punctuation use up part of
    // them.
    QString w = reply.mid(at, 255);
    w = w.mid(w.indexOf(u':') + 1);  // no ":" leaves w whole, as no quotation mark below does
    // From access_token":"abc","x" the colon step leaves "abc","x" and this one abc","x", so the
    // cut at the next quotation mark gives abc.
    w = w.mid(w.indexOf(u'"') + 1);
    const qsizetype end = w.indexOf(u'"');
    return end < 0 ? QString() : w.left(end);
}

qint32 cutTokenLifetime(const QString& reply) {
    // Read as the JSON it is: a service may put spaces around its colons.
    const QJsonValue value =
        QJsonDocument::fromJson(reply.toUtf8()).object().value(u"expires_in"_s);
    if (!value.isDouble() || !(value.toDouble() > 0))
        return 0;
    // Compared before the cast, because converting a double outside the range of qint32 is
    // undefined behaviour.
    if (value.toDouble() >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(value.toDouble());
}

QString formatUpToTwoDecimals(double value) {
    // Two fixed decimals mean there is a point, where the trimming of zeros stops at the latest:
    // 100 goes from "100.00" over "100." to "100", and 2.5 from "2.50" to "2.5".
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString networkErrorLine(bool columnMode, bool singleStep, const QString& errorText,
                         const QString& group, const QString& task) {
    // No group configured: the sentence that names it is left out.
    const QString groupSentence =
        group.isEmpty() ? QString() : u"如果错误总是出现可加QQ群 "_s + group + u" 获取新版本。"_s;
    // In column mode the break belongs to the group sentence and goes with it; the last form below
    // keeps its break, since another sentence follows there in either case.
    const QString tail = groupSentence.isEmpty() ? QString() : u"\r"_s + groupSentence;
    if (columnMode && singleStep)
        return u"链接超时，"_s + task + u"不成功，请重试。错误信息："_s + errorText + tail;
    if (columnMode)
        return u"链接超时，正在重连。错误信息："_s + errorText + tail;
    return u"网络错误，"_s + task +
           u"失败，请重试。如有百度网盘客户端开着请先退出百度网盘，有冲突。错误信息："_s +
           errorText + u"\r"_s + groupSentence + u"如是xp系统请点右上角访问论坛下载xp兼容版。"_s;
}

}  // namespace moye
