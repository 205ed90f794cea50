#include "ocr/Credentials.h"

#include <gtest/gtest.h>
#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(Credentials, TokenIsCutByTextSearch) {
    const QString window(300, u'x');
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {u"{\"access_token\":\"abc\"}"_s, u"abc"_s},
        {u"{\"refresh_token\":\"r\",\"access_token\": \"24.a-b\",\"expires_in\":2592000}"_s,
         u"24.a-b"_s},
        {u"{\"error\":\"invalid_client\",\"error_description\":\"unknown client id\"}"_s,
         std::nullopt},
        {u"{\"access_token\":\""_s + window + u"\"}"_s, QString()},  // no end within 255
        {u"access_token"_s, QString()},
    };
    for (const auto& [reply, token] : cases)
        EXPECT_EQ(cutToken(reply), token) << reply.toStdString();
}

TEST(Credentials, TheTokenErrorNamesTheGroupOnlyWhenOneIsConfigured) {
    struct Case {
        QString name, number, message;
    };
    const QList<Case> cases = {
        {u"墨叶群"_s, u"123"_s,
         u"获取token出错，错误信息:boom 如果错误总是出现可加QQ墨叶群 123 获取新版本。"_s},
        {{}, u"123"_s, u"获取token出错，错误信息:boom 如果错误总是出现可加QQ123 获取新版本。"_s},
        {{}, {}, u"获取token出错，错误信息:boom"_s},
    };
    for (const Case& c : cases) {
        DeploySettings s;
        s.SupportGroupName = c.name;
        s.SupportGroupNumber = c.number;
        EXPECT_EQ(tokenErrorMessage(u"boom"_s, s), c.message);
    }
}

TEST(Credentials, OwnPairOnlyWhenBothHalvesAreThereAndThenTheCloud) {
    DeploySettings s;
    s.SharedApiKey = "SA";
    s.SharedSecretKey = "SS";
    s.OcrServiceHost = "local:";
    s.CloudServiceHost = "https://cloud";
    const KeyPair own{"A", "S"}, half{"A", ""};
    EXPECT_EQ(chooseKeyPair(own, s).apiKey, "A");
    EXPECT_EQ(chooseKeyPair(half, s).apiKey, "SA");
    EXPECT_EQ(serviceHost(own, s), "https://cloud");
    EXPECT_EQ(serviceHost(half, s), "local:");
    EXPECT_EQ(tokenRequestUrl("local:", {"a b", "c"}),
              "local:/oauth/2.0/token?grant_type=client_credentials&client_id=a b&client_secret=c");
}

TEST(Credentials, KeyChecks) {
    EXPECT_TRUE(keyLooksTooShort(QString(19, u'k')));
    EXPECT_FALSE(keyLooksTooShort(QString(20, u'k')));
    EXPECT_FALSE(keyLooksTooShort(QString()));
    EXPECT_TRUE(isBlankKey(u" \t\u0001 "_s));
    EXPECT_FALSE(isBlankKey(u" k "_s));
}

}  // namespace
}  // namespace moye
