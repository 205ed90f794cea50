/*
 * Checks the translation helpers as plain functions, with no network involved. Credentials, text
 * and salt go through the signing function into a request that is either a query URL or a form
 * body, and the tests sign the same text themselves to compare. Reply texts are then read back
 * into translated lines or a refusal, and the status and error lines are compared word for word.
 * The tests share just the constant credentials, so they can run in any order.
 */
#include "net/ServiceReplies.h"
#include "translate/Translation.h"

#include <gtest/gtest.h>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

const TranslateCredentials kCredentials{u"2015063000000001"_s, u"12345678"_s};

TEST(Translation, SignIsTheMd5OfAppIdTextSaltAndKey) {
    // The service's own documented example.
    EXPECT_EQ(TranslateSign(kCredentials, "apple", u"1435660288"_s),
              u"f89f9594663708c1605f3d736d01d2d4"_s);
}

// Index 29 lies past the last listed language and -1 is below the first; both fall back to "auto"
// instead of failing.
TEST(Translation, LanguageCodesAndNames) {
    const QList<QPair<int, QString>> codes = {{0, u"auto"_s},  {1, u"zh"_s},   {2, u"en"_s},
                                              {5, u"jp"_s},    {27, u"cht"_s}, {28, u"vie"_s},
                                              {29, u"auto"_s}, {-1, u"auto"_s}};
    for (const auto& [index, code] : codes)
        EXPECT_EQ(TranslateLanguageCode(index), code) << index;
    EXPECT_EQ(TranslateLanguageName(u"en"_s), u"英语"_s);
    EXPECT_EQ(TranslateLanguageName(u"auto"_s), u"自动检测"_s);
    // An unknown code gives an empty name. QString compares null and empty as equal, so either
    // would pass.
    EXPECT_EQ(TranslateLanguageName(u"xx"_s), QString());
}

TEST(Translation, ShortTextsGoInTheQueryLongOnesInAFormBody) {
    EXPECT_EQ(formEncodeUtf8(u"a b+c/&=中~"_s), "a+b%2Bc%2F%26%3D%E4%B8%AD~");
    // 254 + 1 = 255 characters still go in the query, while the 256 of longText below go in a
    // body. The limit counts characters, not bytes: this text takes 254 * 3 + 1 = 763 bytes in
    // UTF-8, the long one just 257.
    const QString shortText = QString(254, u'中') + u' ';
    const TranslationRequest get = translationRequest(u"https://t.example"_s, shortText, u"auto"_s,
                                                      u"zh"_s, kCredentials, u"42"_s);
    EXPECT_FALSE(get.post);
    EXPECT_TRUE(get.url.startsWith(u"https://t.example/api/trans/vip/translate?q=%E4%B8%AD"_s));
    // The sign is taken over the raw UTF-8 text, not over its percent-encoded form, so encoding
    // has to come after signing.
    const QString sign = TranslateSign(kCredentials, shortText.toUtf8(), u"42"_s);
    EXPECT_TRUE(
        get.url.endsWith(u"+&from=auto&to=zh&appid=2015063000000001&salt=42&sign="_s + sign));

    const QString longText = QString(255, u'a') + u'\u00e9';
    const TranslationRequest post = translationRequest(u"https://t.example"_s, longText, u"en"_s,
                                                       u"zh"_s, kCredentials, u"7"_s);
    EXPECT_TRUE(post.post);
    EXPECT_EQ(post.url, u"https://t.example/api/trans/vip/translate"_s);
    // The body is parsed back rather than compared as text, which shows that the encoding loses
    // nothing, the two-byte é at the end included.
    const QList<QPair<QString, QString>> fields =
        QUrlQuery(QString::fromLatin1(post.body)).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto& field : fields)
        names << field.first;
    // The order matters to the index checks below: field 0 is the text and field 5 the sign.
    EXPECT_EQ(names, (QStringList{"q", "from", "to", "appid", "salt", "sign"}));
    EXPECT_EQ(fields[0].second, longText);
    EXPECT_EQ(fields[5].second, TranslateSign(kCredentials, longText.toUtf8(), u"7"_s));
}

TEST(Translation, RepliesGiveLinesOrARefusal) {
    struct Case {
        const char* what;
        QString reply;
        QStringList lines;
        QString from;
        QString refusal;
    };
    const QList<Case> cases = {
        {"lines",
         uR"({"from":"en","to":"zh","trans_result":[{"src":"a","dst":"\u7532 \"b\"\/c"},{"src":"b","dst":"乙"}]})"_s,
         {u"甲 \"b\"/c"_s, u"乙"_s},
         u"en"_s,
         {}},
        {"54003 as text",
         uR"({"error_code":"54003","error_msg":"Invalid Access Limit"})"_s,
         {},
         {},
         u"服务器并发过多，请稍等几秒钟后重试。"_s},
        {"54001 as number",
         uR"({"error_code":54001,"error_msg":"Invalid Sign"})"_s,
         {},
         {},
         u"发生错误，请看错误信息：{\"error_code\":54001,\"error_msg\":\"Invalid Sign\"}"_s},
        {"54003 only in the message",
         uR"({"error_code":52001,"error_msg":"54003"})"_s,
         {},
         {},
         u"发生错误，请看错误信息：{\"error_code\":52001,\"error_msg\":\"54003\"}"_s},
        {"neither", u"<html>busy</html>"_s, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const TranslationOutcome outcome = readTranslationReply(c.reply);
        EXPECT_EQ(outcome.lines, c.lines) << c.what;
        EXPECT_EQ(outcome.from, c.from) << c.what;
        EXPECT_EQ(outcome.refusal, c.refusal) << c.what;
        EXPECT_EQ(outcome.translated, !c.lines.isEmpty()) << c.what;
    }
}

TEST(Translation, StatisticsAndErrorLines) {
    // Milliseconds become seconds without padding zeros: 1250 gives 1.25 and 2000 gives 2. With no
    // language note the space before it remains.
    EXPECT_EQ(translationStatisticsLine(1250, 7, 3, u"原语言是英语"_s),
              u"翻译完毕，用时1.25秒。原文字数7 译文字数3 原语言是英语"_s);
    EXPECT_EQ(translationStatisticsLine(2000, 2, 0, {}),
              u"翻译完毕，用时2秒。原文字数2 译文字数0 "_s);
    // The first flag picks the timeout wording, the second says whether the attempt is given up
    // (true) or tried again (false). The action's name appears in the final wording only.
    EXPECT_EQ(
        networkErrorLine(true, true, u"E"_s, u"1"_s, u"翻译"_s),
        u"链接超时，翻译不成功，请重试。错误信息：E\r如果错误总是出现可加QQ群 1 获取新版本。"_s);
    EXPECT_EQ(networkErrorLine(true, false, u"E"_s, u"1"_s, u"翻译"_s),
              u"链接超时，正在重连。错误信息：E\r如果错误总是出现可加QQ群 1 获取新版本。"_s);
    EXPECT_TRUE(
        networkErrorLine(false, true, u"E"_s, u"1"_s, u"翻译"_s)
            .startsWith(
                u"网络错误，翻译失败，请重试。如有百度网盘客户端开着请先退出百度网盘，有冲突。错误信息：E\r"_s));
}

}  // namespace
}  // namespace moye
