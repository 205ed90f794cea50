#include "ocr/Credentials.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

KeyPair chooseKeyPair(const KeyPair& own, const DeploySettings& settings) {
    if (own.complete())
        return own;
    return {settings.SharedApiKey, settings.SharedSecretKey};
}

QString serviceHost(const KeyPair& own, const DeploySettings& settings) {
    return own.complete() ? settings.CloudServiceHost : settings.OcrServiceHost;
}

QString tokenRequestUrl(const QString& host, const KeyPair& pair) {
    return host + u"/oauth/2.0/token?grant_type=client_credentials&client_id="_s + pair.apiKey +
           u"&client_secret="_s + pair.secretKey;
}

std::optional<QString> cutToken(const QString& reply) {
    const qsizetype at = reply.indexOf(u"access_token"_s);
    if (at < 0)
        return std::nullopt;
    QString w = reply.mid(at, 255);
    w = w.mid(w.indexOf(u':') + 1);  // no ":" leaves w whole, as no quotation mark below does
    w = w.mid(w.indexOf(u'"') + 1);
    const qsizetype end = w.indexOf(u'"');
    return end < 0 ? QString() : w.left(end);
}

bool keyLooksTooShort(const QString& key) {
    return !key.isEmpty() && key.size() < 20;
}

bool isBlankKey(const QString& key) {
    for (QChar c : key)
        if (c.unicode() > 32 && !c.isSpace())
            return false;
    return true;
}

QString tokenErrorMessage(const QString& errorText, const DeploySettings& s) {
    return u"获取token出错，错误信息:"_s + errorText + u" 如果错误总是出现可加QQ"_s +
           s.SupportGroupName + u" "_s + s.SupportGroupNumber + u" 获取新版本。"_s;
}

}  // namespace moye
