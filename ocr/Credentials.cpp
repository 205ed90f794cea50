#include "ocr/Credentials.h"

#include "net/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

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
    return tokenRequestUrl(host, pair.apiKey, pair.secretKey);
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
    const QString group = QStringList{s.SupportGroupName, s.SupportGroupNumber}
                              .filter(QRegularExpression(u"."_s))
                              .join(u' ');
    QString message = u"获取token出错，错误信息:"_s + errorText;
    if (!group.isEmpty())  // no group configured: the sentence that names it is left out
        message += u" 如果错误总是出现可加QQ"_s + group + u" 获取新版本。"_s;
    return message;
}

QString emptyTokenMessage() {
    return u"取得的token为空"_s;
}

TokenResult requestToken(HttpClient& client, const KeyPair& own, const DeploySettings& settings) {
    TokenResult result;
    const QString url = tokenRequestUrl(serviceHost(own, settings), chooseKeyPair(own, settings));
    QString reply;
    try {
        reply = client.get(url);
    } catch (const HttpError& e) {
        if (e.kind() != HttpErrorKind::HttpStatus || e.body().isEmpty()) {
            result.message = tokenErrorMessage(e.text(), settings);
            return result;
        }
        reply = e.body();  // the token service explains a refusal in its body
    }
    result.token = cutToken(reply);
    // Shown when no token came: a proxy's or portal's page answering 200 may repeat the
    // request's address, keys and all.
    result.reply = withoutCredentials(reply, QUrl(url), {});
    // The embedded service refuses in the OCR service's form when it cannot run (its
    // module missing or damaged): that line names the file.
    if (!result.token)
        result.message = serviceCannotRunMessage(reply).value_or(emptyTokenMessage());
    return result;
}

}  // namespace moye
