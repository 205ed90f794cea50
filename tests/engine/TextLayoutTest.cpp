/*
 * Checks, on small hand-made inputs, the steps that turn detected boxes and raw readings into
 * ordered, tidied text: arranging boxes into rows and columns, correcting punctuation, telling
 * simplified from traditional characters, and merging the readings of two recognisers. Most tests
 * are tables of cases run in a loop, with the case's name or input printed on failure so that the
 * entry can be found. The merging tests also pass a predicate that says which characters the first
 * reader can give.
 */
#include "engine/CombineReadings.h"
#include "engine/HanScript.h"
#include "engine/TextCleanup.h"
#include "engine/TextLayout.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Converting a QRectF gives a closed polygon of five points, the first repeated at the end; mid(0,
// 4) keeps the four corners.
TextBox box(double left, double top, double width, double height) {
    return {QPolygonF(QRectF(left, top, width, height)).mid(0, 4), 0.9f};
}

// Where each item of the arranged page lies: its left and top, and whether a column.
struct Placed {
    int left, top;
    bool column;
    bool operator==(const Placed&) const = default;
};

std::vector<Placed> placed(const std::vector<TextBox>& boxes, bool rightToLeft = true) {
    std::vector<Placed> out;
    for (const TextItem& item : arrangeText(boxes, rightToLeft))
        out.push_back({item.bounds.left(), item.bounds.top(), item.column});
    return out;
}

TEST(TextLayout, ReadingDirectionAndOrderComeFromTheBoxes) {
    struct Case {
        const char* name;
        std::vector<TextBox> boxes;
        bool rightToLeft;
        std::vector<Placed> expected;
    };
    // Several cases come in pairs that bracket a rule. Parts of a line merge across a gap of 30
    // (430 to 460) but not across 200 (400 to 600); pieces of a column merge across 50 (280 to
    // 330) but not across 140 (280 to 420). A lone character takes its direction from the rest of
    // the page. Expected positions are the left and top of the merged bounds, so a mark at top 90
    // joined to a column at top 110 gives 90.
    const Case cases[] = {
        {"rows of a grid-set page, top to bottom",
         {box(100, 160, 1000, 30), box(100, 100, 1000, 30), box(100, 220, 600, 30)},
         true,
         {{100, 100, false}, {100, 160, false}, {100, 220, false}}},
        {"two parts of one line far apart, left to right",
         {box(600, 100, 300, 30), box(100, 104, 300, 30), box(100, 160, 800, 30)},
         true,
         {{100, 104, false}, {600, 100, false}, {100, 160, false}}},
        {"parts of one line close together are one line",
         {box(460, 108, 40, 14), box(100, 100, 330, 30), box(100, 160, 800, 30)},
         true,
         {{100, 100, false}, {100, 160, false}}},
        {"columns right to left",
         {box(100, 100, 40, 600), box(300, 100, 40, 600), box(200, 100, 40, 400)},
         true,
         {{300, 100, true}, {200, 100, true}, {100, 100, true}}},
        {"columns left to right when asked",
         {box(100, 100, 40, 600), box(300, 100, 40, 600)},
         false,
         {{100, 100, true}, {300, 100, true}}},
        {"single characters stacked in widely spaced columns merge into their column",
         {box(500, 100, 48, 48), box(500, 156, 48, 48), box(500, 212, 48, 48),
          box(300, 100, 48, 48), box(302, 156, 46, 48)},
         true,
         {{500, 100, true}, {300, 100, true}}},
        {"a title above columns comes first",
         {box(300, 200, 40, 500), box(200, 200, 40, 500), box(150, 100, 300, 50)},
         true,
         {{150, 100, false}, {300, 200, true}, {200, 200, true}}},
        {"a lone character on a page of rows is a row",
         {box(100, 100, 1000, 30), box(100, 160, 32, 30), box(100, 220, 1000, 30)},
         true,
         {{100, 100, false}, {100, 160, false}, {100, 220, false}}},
        {"a lone character beside a title above columns belongs to the title",
         {box(400, 200, 40, 600), box(300, 200, 40, 600), box(200, 200, 40, 600),
          box(150, 100, 200, 40), box(370, 105, 34, 30)},
         true,
         {{150, 100, false}, {400, 200, true}, {300, 200, true}, {200, 200, true}}},
        {"a mark at the top of a column joins it",
         {box(412, 90, 16, 16), box(400, 110, 40, 600), box(300, 100, 40, 600)},
         true,
         {{400, 90, true}, {300, 100, true}}},
        {"a column the detector split where it left out a mark is one column",
         {box(400, 100, 40, 180), box(400, 330, 40, 230), box(300, 100, 40, 460),
          box(402, 566, 20, 14)},
         true,
         {{400, 100, true}, {300, 100, true}}},
        {"a column far below another is a column of its own",
         {box(400, 100, 40, 180), box(400, 420, 40, 180)},
         true,
         {{400, 100, true}, {400, 420, true}}},
        {"a lone character on a page of columns is a column",
         {box(400, 100, 40, 600), box(300, 100, 40, 600), box(200, 100, 40, 40)},
         true,
         {{400, 100, true}, {300, 100, true}, {200, 100, true}}},
    };
    for (const Case& c : cases) {
        const std::vector<Placed> got = placed(c.boxes, c.rightToLeft);
        // A wrong count ends the test here, as the loop below indexes both lists by the same i.
        // The EXPECTs after it let the remaining items still be reported.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].left, c.expected[i].left) << c.name << " item " << i;
            EXPECT_EQ(got[i].top, c.expected[i].top) << c.name << " item " << i;
            EXPECT_EQ(got[i].column, c.expected[i].column) << c.name << " item " << i;
        }
    }
}

TEST(TextLayout, AMergedColumnSpansAllItsCharacters) {
    const std::vector<TextItem> items =
        arrangeText({box(500, 100, 48, 48), box(501, 156, 48, 48), box(500, 212, 48, 48)});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].column);
    EXPECT_EQ(items[0].bounds.top(), 100);
    // The last box ends at 212 + 48 = 260. The integer bounds follow QRect, whose bottom() is top
    // + height - 1, hence 259, whereas the floating-point corners give the true edge and get half
    // a pixel of tolerance.
    EXPECT_GE(items[0].bounds.bottom(), 259);
    const QRectF cut = items[0].corners.boundingRect();
    EXPECT_LE(cut.top(), 100.5);
    EXPECT_GE(cut.bottom(), 259.5);
}

TEST(TextCleanup, PunctuationInsideChineseIsFullWidthLatinKeepsItsOwn) {
    // Marks change only where they stand in Chinese: in 3.14,请 the point between figures stays and
    // the comma before 请 becomes full-width. Spaces go between Chinese characters but stay around
    // Latin words, as in the line with Qt 6.5.
    const QList<std::pair<QString, QString>> cases = {
        {u"学而时习之,不亦说乎?"_s, u"学而时习之，不亦说乎？"_s},
        {u"子曰:学而不思则罔;思而不学则殆."_s, u"子曰：学而不思则罔；思而不学则殆。"_s},
        {u"有朋自远方来!"_s, u"有朋自远方来！"_s},
        {u"见(附录)"_s, u"见（附录）"_s},
        {u"版本为3.14,请更新"_s, u"版本为3.14，请更新"_s},
        {u"Hello, world. It is 3.14!"_s, u"Hello, world. It is 3.14!"_s},
        {u"使用 Qt 6.5 构建"_s, u"使用 Qt 6.5 构建"_s},
        {u"天 地 玄 黄 , 宇 宙"_s, u"天地玄黄，宇宙"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(fullWidthPunctuationInChinese(in), out) << in.toStdString();
}

TEST(TextCleanup, TheDotRadicalAfterACharacterIsAnEnumerationComma) {
    const QList<std::pair<QString, QString>> cases = {
        {u"踢球丶跳绳丶"_s, u"踢球、跳绳、"_s},
        {u"丶 is a radical"_s, u"丶 is a radical"_s},
    };
    for (const auto& [in, out] : cases) {
        Reading reading;
        for (char32_t c : in.toUcs4())
            reading << ReadChar{c};
        // The reading is edited in place, so its text is taken only afterwards. It holds one
        // ReadChar for each code point, as toUcs4 joins surrogate pairs.
        enumerationCommasForDots(reading);
        EXPECT_EQ(textOf(reading), out) << in.toStdString();
    }
}

TEST(HanScript, TellsSimplifiedOnlyFromTraditionalOnlyCharacters) {
    // Shared covers characters that belong to both scripts, such as 人, and also what is not a Han
    // character at all, such as A and ，.
    const QList<std::pair<char32_t, HanForm>> cases = {
        {U'说', HanForm::Simplified},  {U'說', HanForm::Traditional}, {U'阙', HanForm::Simplified},
        {U'闕', HanForm::Traditional}, {U'人', HanForm::Shared},      {U'A', HanForm::Shared},
        {U'，', HanForm::Shared},
    };
    for (const auto& [c, form] : cases)
        EXPECT_EQ(hanForm(c), form) << QString::fromUcs4(&c, 1).toStdString();
    // Only 說 and 说 are counted, once each; 文, 解 and 字 are shared forms and add to neither count.
    const ScriptCount count = countScripts(u"說文解字说"_s);
    EXPECT_EQ(count.traditional, 1);
    EXPECT_EQ(count.simplified, 1);
}

}  // namespace
}  // namespace moye

namespace moye {
namespace {

TEST(CombineReadings, TesseractFillsInWhatPaddleCannotGiveAndNothingElse) {
    // PP-OCR's list here lacks 闕, 鳴 and 駒.
    const auto knows = [](char32_t c) { return c != U'闕' && c != U'鳴' && c != U'駒'; };
    struct Case {
        QString paddle, tesseract, combined;
    };
    // In the first case 阙 faces 闕, which knows() rejects, and the second reading's character
    // replaces it, while PP-OCR's full-width comma is kept over the half-width one. In the fourth,
    // 张 gives way to 張 even though knows() accepts 張.
    const Case cases[] = {
        {u"劍號巨阙，珠稱夜光。"_s, u"劍 號 巨 闕 , 珠 稱 夜 光 。"_s, u"劍號巨闕，珠稱夜光。"_s},
        {u"鳳在竹，白食場。"_s, u"鳴鳳在竹,白駒食場。"_s, u"鳴鳳在竹，白駒食場。"_s},
        // Tesseract's misreadings of characters PP-OCR can give do not win.
        {u"垂拱平章。臣伏戎羌。"_s, u"垂撕平章。臣伏戒券。"_s, u"垂拱平章。臣伏戎羌。"_s},
        // A simplified-only form gives way to its traditional form.
        {u"辰宿列张。"_s, u"辰宿列張。"_s, u"辰宿列張。"_s},
        // Latin noise from the margin of the cut-out is not taken in.
        {u"天地玄黃"_s, u"|天地玄黃 i"_s, u"天地玄黃"_s},
        {u""_s, u"寒來暑往"_s, u"寒來暑往"_s},
        // Marks line up across their full-width and half-width forms; PP-OCR's stays.
        {u"高冠陪，毂振纓。"_s, u"高冠陪輦, 驅轂振纓。"_s, u"高冠陪輦，驅轂振纓。"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combineReadings(c.paddle, c.tesseract, knows), c.combined)
            << c.paddle.toStdString() << " + " << c.tesseract.toStdString();
}

}  // namespace
}  // namespace moye

namespace moye {
namespace {

// Builds a Reading with one entry per code point. The confidences are matched by position, and a
// missing one counts as 1. Each pair in alternatives names a position and a string whose
// characters are added one by one as alternatives; the position must lie within the text, as it
// indexes the reading directly.
Reading reading(const QString& text, const QList<float>& confidences,
                const QList<std::pair<int, QString>>& alternatives = {}) {
    Reading out;
    const QList<uint> cs = text.toUcs4();
    for (qsizetype i = 0; i < cs.size(); ++i)
        out << ReadChar{cs[i], confidences.value(i, 1.0f), {}};
    for (const auto& [at, alts] : alternatives)
        for (uint c : alts.toUcs4())
            out[at].alternatives << c;
    return out;
}

TEST(CombineReadings, TesseractAddsNoMoreThanTheCountedCharactersLeaveRoomFor) {
    const auto knows = [](char32_t c) { return c != U'賓'; };
    struct Case {
        const char* name;
        Reading paddle, tesseract;
        int printedCount;
        QString combined;
    };
    // In the first case PP-OCR's seven characters against a printed count of eight leave room for
    // one. Of Tesseract's extra characters, 賓 at 0.8 gets it and 了 at 0.99 does not, so sureness
    // alone does not settle who fills the place. With a count of 0 there is no limit and both go
    // in, giving nine characters.
    const Case cases[] = {
        {"PP-OCR left out one of eight: Tesseract's half of a split character does not fill "
         "the place, the character between two agreed ones does",
         reading(u"臣伏戎羌率歸王"_s, {1, 1, 1, 1, 1, 1, 1}),
         reading(u"臣伏了我羌率賓歸王"_s, {1, 1, 0.99f, 0.9f, 1, 1, 0.8f, 1, 1}), 8,
         u"臣伏戎羌率賓歸王"_s},
        {"without the count both are taken", reading(u"臣伏戎羌率歸王"_s, {1, 1, 1, 1, 1, 1, 1}),
         reading(u"臣伏了我羌率賓歸王"_s, {1, 1, 0.99f, 0.9f, 1, 1, 0.8f, 1, 1}), 0,
         u"臣伏了戎羌率賓歸王"_s},
        {"no room: PP-OCR read as many as are printed", reading(u"天地黃"_s, {1, 1, 1}),
         reading(u"天地玄黃"_s, {1, 1, 0.9f, 1}), 3, u"天地黃"_s},
        {"a mark beside a mark is the same mark read twice",
         reading(u"玄黃，宇宙"_s, {1, 1, 1, 1, 1}),
         reading(u"玄黃,。宇宙"_s, {1, 1, 1, 0.95f, 1, 1}), 0, u"玄黃，宇宙"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combineReadings(c.paddle, c.tesseract, knows, c.printedCount), c.combined)
            << c.name;
}

TEST(CombineReadings, EachReadersSurenessDecidesWhereTheyDiffer) {
    const auto knows = [](char32_t c) { return c != U'剷'; };
    struct Case {
        const char* name;
        Reading paddle, tesseract;
        QString combined;
    };
    // The values lie on both sides of the points where the choice turns. With PP-OCR at 0.45,
    // Tesseract's 賢 wins at 0.95 and loses at 0.70. At 0.78 against 0.99, 己 wins, being among
    // PP-OCR's alternatives; at 0.76 against 0.95, 平 loses, as the alternative there was 手. A
    // character with no counterpart is added at 0.9 and dropped at 0.3.
    const Case cases[] = {
        {"PP-OCR held Tesseract's character likely and Tesseract is sure",
         reading(u"知過必改已"_s, {1, 1, 1, 1, 0.78f}, {{4, u"己"_s}}),
         reading(u"知過必改己"_s, {1, 1, 1, 1, 0.99f}), u"知過必改己"_s},
        {"PP-OCR fairly sure and not thinking of Tesseract's character",
         reading(u"不亦說乎"_s, {1, 1, 1, 0.76f}, {{3, u"手"_s}}),
         reading(u"不亦說平"_s, {1, 1, 1, 0.95f}), u"不亦說乎"_s},
        {"PP-OCR quite unsure, Tesseract sure", reading(u"賢腎易色"_s, {1, 0.45f, 1, 1}),
         reading(u"賢賢易色"_s, {1, 0.95f, 1, 1}), u"賢賢易色"_s},
        {"PP-OCR quite unsure, Tesseract unsure too", reading(u"賢腎易色"_s, {1, 0.45f, 1, 1}),
         reading(u"賢賢易色"_s, {1, 0.70f, 1, 1}), u"賢腎易色"_s},
        {"a character PP-OCR lacks does not beat a sure reading", reading(u"羽翔"_s, {1, 1}),
         reading(u"羽剷"_s, {1, 0.8f}), u"羽翔"_s},
        {"a character only Tesseract saw is taken when it is not unsure",
         reading(u"天地黃"_s, {1, 1, 1}), reading(u"天地玄黃"_s, {1, 1, 0.9f, 1}), u"天地玄黃"_s},
        {"but not when it is", reading(u"天地黃"_s, {1, 1, 1}),
         reading(u"天地玄黃"_s, {1, 1, 0.3f, 1}), u"天地黃"_s},
        {"a mark does not stand for a character: both stay",
         reading(u"餘力，以學"_s, {1, 1, 0.6f, 1, 1}), reading(u"餘力則以學"_s, {1, 1, 1, 1, 1}),
         u"餘力，則以學"_s},
        {"simplified and traditional forms line up", reading(u"积恶"_s, {1, 0.96f}),
         reading(u"積惡"_s, {0.98f, 0.99f}), u"積惡"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combineReadings(c.paddle, c.tesseract, knows), c.combined) << c.name;
}

}  // namespace
}  // namespace moye
