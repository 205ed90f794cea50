/*
 * Builds the requests for the translation service and turns its replies into text for the window.
 * translationRequest combines the encoded fields with the MD5 signature from TranslateSign and
 * chooses between GET and POST by text length; the caller sends the result. The reply text then
 * goes through readTranslationReply, whose outcome holds either translated lines or a refusal. The
 * language table serves both directions: index to code for a request, code to name for a detected
 * language. The functions keep no state between calls.
 */
#include "translate/Translation.h"

#include "net/ServiceReplies.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

struct Language {
    const char16_t* name;
    const char* code;
};

// A row's position is its language index, so the order must match the window's lists: index 5 has
// to stay 日语 with "jp". Moving a row would silently send another language.
constexpr std::array<Language, TranslateLanguageCount> kLanguages = {{
    {u"自动检测", "auto"},    {u"中文", "zh"},    {u"英语", "en"},        {u"粤语", "yue"},
    {u"文言文", "wyw"},       {u"日语", "jp"},    {u"韩语", "kor"},       {u"法语", "fra"},
    {u"西班牙语", "spa"},     {u"泰语", "th"},    {u"阿拉伯语", "ara"},   {u"俄语", "ru"},
    {u"葡萄牙语", "pt"},      {u"德语", "de"},    {u"意大利语", "it"},    {u"希腊语", "el"},
    {u"荷兰语", "nl"},        {u"波兰语", "pl"},  {u"保加利亚语", "bul"}, {u"爱沙尼亚语", "est"},
    {u"丹麦语", "dan"},       {u"芬兰语", "fin"}, {u"捷克语", "cs"},      {u"罗马尼亚语", "rom"},
    {u"斯洛文尼亚语", "slo"}, {u"瑞典语", "swe"}, {u"匈牙利语", "hu"},    {u"繁体中文", "cht"},
    {u"越南语", "vie"},
}};

}  // namespace

QString TranslateLanguageCode(int index) {
    // Index 0 and anything out of range end here, so the table access below stays within bounds.
    if (index < 1 || index >= TranslateLanguageCount)
        return u"auto"_s;
    return QString::fromLatin1(kLanguages[size_t(index)].code);
}

QString TranslateLanguageName(const QString& code) {
    for (const Language& language : kLanguages)
        if (code == QLatin1StringView(language.code))
            return QString::fromUtf16(language.name);
    return {};
}

QString TranslateSign(const TranslateCredentials& credentials, const QByteArray& q,
                      const QString& salt) {
    // Adding the parts one after another hashes the same bytes as their concatenation, so the
    // order here is part of the signature. The text goes in as plain UTF-8, not in its
    // percent-encoded form.
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(credentials.appId.toUtf8());
    md5.addData(q);
    md5.addData(salt.toUtf8());
    md5.addData(credentials.key.toUtf8());
    return QString::fromLatin1(md5.result().toHex());
}

QByteArray formEncodeUtf8(const QString& text) {
    // The space is exempted from percent-encoding and then turned into "+". A real plus sign has
    // already become %2B by then, so the two cannot be confused: "a b+c" gives "a+b%2Bc".
    return text.toUtf8().toPercentEncoding(" ").replace(' ', '+');
}

TranslationRequest translationRequest(const QString& host, const QString& text, const QString& from,
                                      const QString& to, const TranslateCredentials& credentials,
                                      const QString& salt) {
    const QByteArray q = text.toUtf8();
    const QByteArray fields =
        "q=" + formEncodeUtf8(text) + "&from=" + formEncodeUtf8(from) +
        "&to=" + formEncodeUtf8(to) + "&appid=" + formEncodeUtf8(credentials.appId) +
        "&salt=" + formEncodeUtf8(salt) + "&sign=" + TranslateSign(credentials, q, salt).toLatin1();
    const QString address = host + u"/api/trans/vip/translate"_s;
    // The limit counts UTF-16 units before encoding, not bytes of the address: 255 Chinese
    // characters still go by GET although each takes nine bytes once encoded.
    if (text.size() < 256)
        return {false, address + u'?' + QString::fromLatin1(fields), {}};
    return {true, address, fields};
}

TranslationOutcome readTranslationReply(const QString& reply) {
    TranslationOutcome outcome;
    if (reply.contains(u"trans_result\":"_s)) {
        outcome.translated = true;
        // A reply that does not parse gives an empty object, so translated is true while lines and
        // from stay empty.
        const QJsonObject object = QJsonDocument::fromJson(reply.toUtf8()).object();
        for (const QJsonValue item : object.value(u"trans_result"_s).toArray())
            outcome.lines << item.toObject().value(u"dst"_s).toString();
        outcome.from = object.value(u"from"_s).toString();
    } else if (reply.contains(u"error_code"_s)) {
        // The code may come as a number or as a text.
        outcome.refusal = replyErrorCode(reply) == 54003 ? u"服务器并发过多，请稍等几秒钟后重试。"_s
                                                         : u"发生错误，请看错误信息："_s + reply;
    }
    // A reply with neither marker comes back as the default outcome: not translated, and with an
    // empty refusal.
    return outcome;
}

QString translationStatisticsLine(qint64 elapsedMs, qsizetype sourceCharacters,
                                  qsizetype lastLineCharacters, const QString& note) {
    return u"翻译完毕，用时"_s + formatUpToTwoDecimals(double(elapsedMs) / 1000.0) +
           u"秒。原文字数"_s + QString::number(sourceCharacters) + u" 译文字数"_s +
           QString::number(lastLineCharacters) + u" "_s + note;
}

}  // namespace moye
