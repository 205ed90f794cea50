/*
 * Pins the exact strings and orderings that the rest of the recognition path depends on: request
 * address and body on the way out, status lines and assembled text on the way back. The request
 * tests decode what recognitionBody produced, so they check what a server would receive. The
 * assembly tests build a JSON reply with reply(), parse it with parseWordsResult, and pass the
 * words on to the ordering functions. No test uses the network or shares state with another.
 */
#include "ocr/Recognition.h"
#include "ocr/ResultAssembly.h"
#include "ocr/UsageCounters.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Each case ticks one box or a conflicting set, so the order of the checks inside
// recognitionEndpoint matters. The whole page box counts only together with the vertical page box:
// with both, accurate yields to general, while whole page alone leaves accurate_basic in force.
TEST(Recognition, EndpointPrecedence) {
    const auto path = [](ModeBoxes b) { return recognitionEndpoint(b); };
    EXPECT_EQ(path({}), "/rest/2.0/ocr/v1/general_basic");
    EXPECT_EQ(path({.rare = true}), "/rest/2.0/ocr/v1/general_enhanced");
    EXPECT_EQ(path({.accurate = true}), "/rest/2.0/ocr/v1/accurate_basic");
    EXPECT_EQ(path({.handwriting = true}), "/rest/2.0/ocr/v1/handwriting");
    EXPECT_EQ(path({.table = true}), "/rest/2.0/ocr/v1/form");
    EXPECT_EQ(path({.accurate = true, .verticalPage = true, .wholePage = true}),
              "/rest/2.0/ocr/v1/general");
    EXPECT_EQ(path({.accurate = true, .wholePage = true}), "/rest/2.0/ocr/v1/accurate_basic");
    EXPECT_EQ(path({.verticalPage = true, .wholePage = true, .wholePageAccurate = true}),
              "/rest/2.0/ocr/v1/accurate");
    // No chosen language falls back to CHN_ENG instead of leaving the field empty.
    EXPECT_EQ(languageTypeCode(std::nullopt), "CHN_ENG");
    EXPECT_EQ(languageTypeCode(8), "JAP");
}

TEST(Recognition, TheBodyIsJpegBase64FormEncoded) {
    QImage picture(40, 30, QImage::Format_RGB888);
    picture.fill(Qt::white);
    const QByteArray body = recognitionBody(picture, "ENG");
    ASSERT_TRUE(body.startsWith("image="));
    ASSERT_TRUE(body.endsWith("&language_type=ENG"));
    // Skips the six characters of "image=" and stops at the first '&', which can only be the
    // separator because the value is percent-encoded.
    const QByteArray field = body.mid(6, body.indexOf('&') - 6);
    // Form decoding turns a bare '+' into a space, which would corrupt the base64, so these three
    // characters must have been escaped.
    EXPECT_FALSE(field.contains('+') || field.contains('/') || field.contains('='));
    // Undoes the encoding in reverse order: percent escapes first, then base64, then the JPEG
    // itself.
    const QImage sent =
        QImage::fromData(QByteArray::fromBase64(QByteArray::fromPercentEncoding(field)), "JPG");
    EXPECT_EQ(sent.size(), QSize(40, 30));
}

TEST(Recognition, EveryPictureIsSentAsThreeComponentColour) {
    // A palette holding only greys is a picture that an encoder could store with a single
    // component; fill(1) selects the second entry, grey 200.
    QImage indexed(8, 8, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(200, 200, 200)});
    indexed.fill(1);
    QImage argb(8, 8, QImage::Format_ARGB32);
    argb.fill(QColor(10, 20, 30, 128));
    const QList<QImage> pictures = {QImage(8, 8, QImage::Format_Grayscale8),
                                    QImage(8, 8, QImage::Format_Grayscale16),
                                    QImage(8, 8, QImage::Format_Mono),
                                    indexed,
                                    argb,
                                    QImage(8, 8, QImage::Format_RGB32)};
    for (QImage picture : pictures) {
        // A new QImage has uninitialised pixels, so those not filled above are painted here. The
        // indexed and the half-transparent picture keep their own content.
        if (picture.format() != QImage::Format_Indexed8 && !picture.hasAlphaChannel())
            picture.fill(Qt::white);
        const QByteArray body = recognitionBody(picture, "CHN_ENG");
        const QByteArray field = body.mid(6, body.indexOf('&') - 6);
        const QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromPercentEncoding(field));
        // The frame header (SOF0) names the number of components after the sizes.
        const qsizetype sof = jpeg.indexOf("\xFF\xC0");
        // Stops here when the marker is absent, since -1 + 9 would read byte 8, which has nothing
        // to do with the frame header.
        ASSERT_GE(sof, 0) << picture.format();  // baseline
        // Offset 9 is two bytes of marker, two of length, one of precision and two each for height
        // and width; the component count follows.
        EXPECT_EQ(int(jpeg.at(sof + 9)), 3) << picture.format();
    }
}

TEST(Recognition, LinesOfTheLowerPane) {
    UsageCounters c{12, 3, 0, 1};
    // Milliseconds become seconds with at most two decimals and no trailing zeros: 1500 gives 1.5,
    // 2000 gives 2 and 1234 gives 1.23.
    EXPECT_EQ(statisticsLine(1500, c), u"识别完毕，用时1.5秒。今天识别3次，累计识别12次。"_s);
    EXPECT_EQ(statisticsLine(2000, c), u"识别完毕，用时2秒。今天识别3次，累计识别12次。"_s);
    EXPECT_EQ(statisticsLine(1234, c), u"识别完毕，用时1.23秒。今天识别3次，累计识别12次。"_s);
    EXPECT_EQ(columnPassEndLine(2, 0, c),
              u"按列识别完毕。本次识别2列，今天识别3次，累计识别12次。"_s);
    // The error part appears only when the error count is above zero; one error in four columns
    // gives 25.00%.
    EXPECT_EQ(columnPassEndLine(4, 1, c),
              u"按列识别完毕。本次识别4列，网络错误1次，错误率25.00%今天识别3次，累计识别12次。"_s);
    // The first flag selects the timeout wording. After a timeout the second flag decides between
    // reconnecting and giving up; the closing hint about xp belongs to the other network errors.
    EXPECT_TRUE(networkErrorLine(false, false, "boom", "123")
                    .endsWith(u"如是xp系统请点右上角访问论坛下载xp兼容版。"_s));
    EXPECT_TRUE(networkErrorLine(true, false, "boom", "123")
                    .startsWith(u"链接超时，正在重连。错误信息：boom\r"_s));
    // Without a configured group its sentence is left out.
    EXPECT_EQ(networkErrorLine(true, true, "boom", ""),
              u"链接超时，识别不成功，请重试。错误信息：boom"_s);
    EXPECT_EQ(
        networkErrorLine(false, false, "boom", ""),
        u"网络错误，识别失败，请重试。如有百度网盘客户端开着请先退出百度网盘，有冲突。错误信息：boom\r如是xp系统请点右上角访问论坛下载xp兼容版。"_s);
}

// Builds a reply in the service's shape. The tuple is text, top, left, with top first; every box
// is 10 by 10, so only positions can influence the order.
QString reply(const QList<std::tuple<QString, int, int>>& words) {
    QJsonArray array;
    for (const auto& [text, top, left] : words)
        array.append(QJsonObject{
            {"words", text},
            {"location",
             QJsonObject{{"top", top}, {"left", left}, {"width", 10}, {"height", 10}}}});
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"words_result", array}, {"log_id", 1}}).toJson());
}

TEST(ResultAssembly, WholePageVerticalOrder) {
    // Lefts 300 and 305 form one column, 100 and 92 another. Within a column top decides, so C at
    // top 10 precedes D at top 60 although D lies further left. The flag puts the rightmost column
    // first.
    const QString abcd = reply({{"A", 10, 300}, {"B", 50, 305}, {"C", 10, 100}, {"D", 60, 92}});
    const auto words = parseWordsResult(abcd);
    ASSERT_TRUE(words);
    EXPECT_EQ(verticalLines(*words, true), (QStringList{"AXB", "CXD"}));
    EXPECT_EQ(verticalLines(*words, false), (QStringList{"CXD", "AXB"}));
    // The column tolerance has a sharp edge: lefts 9 apart still share a column, 10 apart make
    // two.
    EXPECT_EQ(verticalLines(*parseWordsResult(reply({{"a", 0, 100}, {"b", 5, 109}})), true).size(),
              1);
    EXPECT_EQ(verticalLines(*parseWordsResult(reply({{"a", 0, 100}, {"b", 5, 110}})), true).size(),
              2);
    EXPECT_EQ(verticalLines({}, true), QStringList{QString()});  // one empty line
}

TEST(ResultAssembly, OrderingIsStableAndFastOnLargePages) {
    QList<Tweizhishibie> records;
    // Gives 400 lefts spaced 12 apart, beyond the column tolerance, with 500 records each. The
    // product stays below 1.6 billion and so fits an int.
    for (int i = 0; i < 200000; ++i)
        records << Tweizhishibie{(i * 7919) % 5000, (i % 400) * 12, i};
    OrderPositionedWords(true, records);
    for (qsizetype i = 1; i < records.size(); ++i) {
        ASSERT_LE(records[i - 1].left, records[i].left);
        if (records[i - 1].left == records[i].left) {
            // Equal tops must be allowed: the 500 records of a column share just 25 different
            // tops.
            ASSERT_LE(records[i - 1].top, records[i].top);
        }
    }
    // Ordering replaces left with a column number counted from 1, which is why the pixel values 0
    // to 4788 end up as 1 to 400.
    EXPECT_EQ(records.first().left, 1);
    EXPECT_EQ(records.last().left, 400);
}

TEST(ResultAssembly, ColumnsRefusalsAndTextAsRecognised) {
    const auto words = parseWordsResult(reply({{u"天地"_s, 0, 0}, {u"玄黄"_s, 0, 0}}));
    // Both words have the same position, so they keep the order of the reply.
    EXPECT_EQ(columnLine(*words, 5, 3), u"列4 天地X玄黄"_s);

    EXPECT_EQ(refusalExplanation(
                  R"({"error_code":17,"error_msg":"Open api daily request limit reached"})"),
              u"高精度识别当天免费额度已经用完，请明天再来或者申请独立接口（免费）。"_s);
    EXPECT_EQ(
        refusalExplanation(R"({"error_code":18,"error_msg":"Open api qps request limit reached"})"),
        u"可能是识别时并发数量过多，请稍后重试。"_s);
    // The code may arrive as a JSON string instead of a number and must still be read.
    EXPECT_EQ(replyErrorCode(R"({"error_code":"111","error_msg":"token expired"})"), 111);
    // A reply without words_result gives no value at all, which callers can tell apart from a page
    // with no words.
    EXPECT_EQ(parseWordsResult(R"({"forms_result":[{"words":"x"}]})"), std::nullopt);

    // The entry has no location, and its text is still accepted.
    const auto escaped = parseWordsResult(R"({"words_result":[{"words":"a\\b\t\"c\/d"}]})");
    EXPECT_EQ(escaped->first().words, u"a\\b\t\"c/d"_s);  // one backslash, a real tab
    EXPECT_EQ(IntOrZero("12"), 12);
    // The whole string has to be a number; leading digits are not salvaged.
    EXPECT_EQ(IntOrZero("1x"), 0);
}

}  // namespace
}  // namespace moye
