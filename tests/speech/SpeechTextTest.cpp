/*
 * Checks the functions that prepare a speech request and read its replies: encoding the text,
 * splitting off voice settings, building the address, then finding the token, a refusal or MP3
 * data in what comes back. Each test hands strings or bytes straight to the function, with no
 * service running. Most are tables whose failure message names the input.
 */
#include "fakes/Mp3.h"
#include "net/ServiceReplies.h"
#include "speech/SpeechText.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Letters and digits are encoded too, so "a" becomes %61. The emoji is two UTF-16 units but must
// come out as a single four-byte UTF-8 sequence, not as two encoded halves.
TEST(SpeechText, PercentEncodesEveryUtf8Byte) {
    const struct {
        QString text;
        QString encoded;
    } cases[] = {
        {u"abc"_s, u"%61%62%63"_s},
        {u"中"_s, u"%E4%B8%AD"_s},
        {u"a b&c=1"_s, u"%61%20%62%26%63%3D%31"_s},
        {u"😀"_s, u"%F0%9F%98%80"_s},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncodeUtf8(c.text), c.encoded) << c.text.toStdString();
}

// The tail is what stands between "bd_vsp=" and the first semicolon, so it keeps its leading "&"
// and can be appended to an address as it is. Later semicolons belong to the spoken text.
TEST(SpeechText, QueryTailOnlyAtTheStartAndUpToTheFirstSemicolon) {
    const struct {
        QString text;
        QString tail;
        QString spoken;
    } cases[] = {
        {u"bd_vsp=&per=106&spd=3;你好;再见"_s, u"&per=106&spd=3"_s, u"你好;再见"_s},
        {u"bd_vsp=;你好"_s, QString(), u"你好"_s},
        {u"bd_vsp=&per=5"_s, QString(), u"bd_vsp=&per=5"_s},  // no ";": spoken whole
        {u"说 bd_vsp=&per=5;x"_s, QString(), u"说 bd_vsp=&per=5;x"_s},
    };
    for (const auto& c : cases) {
        const SpeechText split = splitQueryTail(c.text);
        EXPECT_EQ(split.queryTail, c.tail) << c.text.toStdString();
        EXPECT_EQ(split.text, c.spoken) << c.text.toStdString();
    }
}

TEST(SpeechText, AddressCarriesTheTextTokenAndVoiceOrTheQueryTail) {
    const SpeechQuery query{u"http://tts.example"_s, u"CUID"_s, u"24.tok"_s, 3};
    EXPECT_EQ(speechAddress(query, u"中a"_s),
              "http://tts.example/text2audio?tex=%E4%B8%AD%61&lan=zh&cuid=CUID&ctp=1&tok=24.tok"
              "&per=3");
    // The tail takes the place of the query's own voice: "&per=3" is absent here, so "per" is not
    // sent twice.
    EXPECT_EQ(speechAddress(query, u"bd_vsp=&per=106&pit=9;中"_s),
              "http://tts.example/text2audio?tex=%E4%B8%AD&lan=zh&cuid=CUID&ctp=1&tok=24.tok"
              "&per=106&pit=9");
}

TEST(SpeechText, TokenAndLifetimeAreCutFromTheReply) {
    const QString reply =
        uR"({"access_token":"24.abc","session_key":"s","expires_in":2592000,"scope":"x"})"_s;
    EXPECT_EQ(cutToken(reply), u"24.abc"_s);
    // Only a bare number inside JSON counts; negative, quoted or missing values give 0. The last
    // two numbers do not fit in 64 bits either, so they must be capped at the largest qint32 and
    // not wrap round.
    const struct {
        QString reply;
        qint32 lifetime;
    } cases[] = {
        {reply, 2592000},
        {uR"({"access_token":"t"})"_s, 0},       // none: 0
        {uR"({"expires_in": 86400})"_s, 86400},  // spaces, as JSON allows
        {u"{\"scope\":\"x\",\n  \"expires_in\" :\t2592000\n}"_s, 2592000},
        {uR"({"expires_in":-5})"_s, 0},
        {uR"(<html>"expires_in": 77</html>)"_s, 0},                 // no JSON
        {uR"({"expires_in":"86400"})"_s, 0},                        // quoted: 0
        {uR"({"expires_in":99999999999999999999})"_s, 2147483647},  // saturates
        {uR"({"expires_in":123456789012345678901})"_s, 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutTokenLifetime(c.reply), c.lifetime) << c.reply.toStdString();
}

TEST(SpeechText, ARefusalIsJsonWithErrNo) {
    // The reply starts with a space on purpose: white space before the JSON must not hide a
    // refusal.
    const auto refusal = speechRefusal(
        R"( {"err_no":502,"err_msg":"access token invalid or no longer valid","sn":"x","idx":1})");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, SpeechTokenRefused);
    EXPECT_EQ(refusal->message, u"access token invalid or no longer valid"_s);
    EXPECT_FALSE(speechRefusal("ID3\x04\x00 audio {\"err_no\":1}"));
    EXPECT_FALSE(speechRefusal(R"({"error":"other"})"));
}

TEST(SpeechText, OnlyMpegAudioFramesAreMp3) {
    const QByteArray tone = test::encodeToneMp3(16000, 1, 100);
    // The length is given because the header contains zero bytes, where a plain literal would end.
    // Its last byte announces 5 bytes of content, "12345", so in tag + tone the audio starts at
    // offset 15.
    const QByteArray tag = QByteArray("ID3\x04\x00\x00\x00\x00\x00\x05", 10) + "12345";
    const struct {
        const char* name;
        QByteArray bytes;
        bool mp3;
    } cases[] = {
        {"an encoded tone", tone, true},
        {"behind an ID3 tag", tag + tone, true},
        {"an HTML page", "<html><body>login</body></html>", false},
        {"JSON", R"({"err_no":502})", false},
        {"a tag over nothing", tag, false},
        {"reserved layer", QByteArray("\xFF\xF9\x50\x00", 4), false},
        {"bad bit rate", QByteArray("\xFF\xF3\xF0\x00", 4), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeMp3(c.bytes), c.mp3) << c.name;
}

TEST(SpeechText, CharactersAreCountedAsReadersSeeThem) {
    // Readers see two characters in the second case where QString::size() gives 3, since the emoji
    // takes two units. A line break counts as one.
    EXPECT_EQ(speechCharacterCount(u"中文ab"_s), 4);
    EXPECT_EQ(speechCharacterCount(u"😀x"_s), 2);
    EXPECT_EQ(speechCharacterCount(u"a\nb"_s), 3);
}

}  // namespace
}  // namespace moye
