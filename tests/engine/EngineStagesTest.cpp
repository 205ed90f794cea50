// The engine's stages that carry a rule, each on its own: no model is loaded here.
#include "engine/CombineReadings.h"
#include "engine/CtcDecoder.h"
#include "engine/HanScript.h"
#include "engine/MarkShapes.h"
#include "engine/PageSkew.h"
#include "engine/RecognizerInput.h"
#include "engine/RegionSplit.h"
#include "engine/TextCleanup.h"
#include "engine/TextLayout.h"
#include "engine/UnreadInk.h"
#include "engine/WordSpaces.h"
#include "text/ScriptConversion.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTransform>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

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
    EXPECT_GE(items[0].bounds.bottom(), 259);
    const QRectF cut = items[0].corners.boundingRect();
    EXPECT_LE(cut.top(), 100.5);
    EXPECT_GE(cut.bottom(), 259.5);
}

TEST(TextCleanup, PunctuationInsideChineseIsFullWidthLatinKeepsItsOwn) {
    const QList<std::pair<QString, QString>> cases = {
        {u"学而时习之,不亦说乎?"_s, u"学而时习之，不亦说乎？"_s},
        {u"子曰:学而不思则罔;思而不学则殆."_s, u"子曰：学而不思则罔；思而不学则殆。"_s},
        {u"有朋自远方来!"_s, u"有朋自远方来！"_s},
        {u"见(附录)"_s, u"见（附录）"_s},
        {u"版本为3.14,请更新"_s, u"版本为3.14，请更新"_s},
        {u"Hello, world. It is 3.14!"_s, u"Hello, world. It is 3.14!"_s},
        {u"使用 Qt 6.5 构建"_s, u"使用 Qt 6.5 构建"_s},
        {u"天 地 玄 黄 , 宇 宙"_s, u"天地玄黄，宇宙"_s},
        {u"CHAPTER 2．预备知识 2.5．DEBIAN"_s, u"CHAPTER 2.预备知识 2.5.DEBIAN"_s},
        {u"全卷满分150分．"_s, u"全卷满分150分．"_s},
        {u"不涉及.pc/目录的问题."_s, u"不涉及.pc/目录的问题。"_s},
        // Leader dots and an ellipsis stay dots, full stops read among them too.
        {u"实现任意的段落选取................1"_s, u"实现任意的段落选取................1"_s},
        {u"在多平台上进行测试。．。。．.1"_s, u"在多平台上进行测试。.....1"_s},
        {u"进行测试.。。1"_s, u"进行测试...1"_s},
        {u"他说..."_s, u"他说..."_s},
        // A bracket pair takes one width: Chinese unless a letter or figure opens it.
        {u"(1）记bn = a2n"_s, u"（1）记bn = a2n"_s},
        {u"讨论f(x)的单调性，点F(-1,0)，"_s, u"讨论f(x)的单调性，点F(-1,0)，"_s},
        {u"(see below)"_s, u"(see below)"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(fullWidthPunctuationInChinese(in), out) << in.toStdString();
}

TEST(TextCleanup, ALineOfLatinPrintHasHalfWidthPunctuation) {
    const QList<std::pair<QString, QString>> cases = {
        {u"... hack，hack，hack，。。。"_s, u"... hack, hack, hack, ..."_s},
        {u"Build-Depends: debhelper-compat（= 13）"_s, u"Build-Depends: debhelper-compat(= 13)"_s},
        {u"Format：https://example.org/"_s, u"Format: https://example.org/"_s},
        // Chinese in the line, or no letter at all: as it is.
        {u"使用Qt，好。"_s, u"使用Qt，好。"_s},
        {u"（1）"_s, u"（1）"_s},
        {u"123，456。"_s, u"123，456。"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(halfWidthPunctuationInLatin(in), out) << in.toStdString();
}

TEST(TextCleanup, AddressesLoseTheSpacesOfSmallPrint) {
    const QList<std::pair<QString, QString>> cases = {
        {u"http: //www. ctex.org主页"_s, u"http://www.ctex.org主页"_s},
        {u"http: //bbs . ctex.org论坛"_s, u"http://bbs.ctex.org论坛"_s},
        {u"ftp://ftp. ctex.org/CTAN/systems/setup.exe"_s,
         u"ftp://ftp.ctex.org/CTAN/systems/setup.exe"_s},
        {u"见 http:/www.ctan.org/search.html 。"_s, u"见 http://www.ctan.org/search.html 。"_s},
        {u"网址：https://console.bce.baid u.com/ai/ 然后"_s,
         u"网址：https://console.bce.baidu.com/ai/ 然后"_s},
        {u"http://www.ctex. org主页"_s, u"http://www.ctex.org主页"_s},
        {u"at http://a.org e.g. this"_s, u"at http://a.org e.g. this"_s},
        // The words after an address, and a sentence's full stop after it, stay apart.
        {u"See https://example.org/ for more."_s, u"See https://example.org/ for more."_s},
        {u"at http://a.org. Then it"_s, u"at http://a.org. Then it"_s},
        {u"http://a.org and ftp: //b.org"_s, u"http://a.org and ftp://b.org"_s},
        {u"file:/etc/hosts"_s, u"file:/etc/hosts"_s},
        {u"Note: // not an address"_s, u"Note: // not an address"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(addressesWithoutSpaces(in), out) << in.toStdString();
}

// A reading of a text, each character as `read` gives it (its confidence, its runners-up).
Reading readingOf(const QString& text, const std::function<ReadChar(char32_t)>& read) {
    Reading out;
    for (char32_t c : text.toUcs4())
        out << read(c);
    return out;
}

TEST(TextCleanup, DotsReadForCommasBecomeThem) {
    const QList<std::pair<QString, QString>> cases = {
        {u"踢球丶跳绳丶"_s, u"踢球、跳绳、"_s},
        {u"“實幹主義”丶和民主"_s, u"“實幹主義”、和民主"_s},
        {u"丶 is a radical"_s, u"丶 is a radical"_s},
        // Middle dots read unsure (0.6) with a comma for runner-up: a comma between two
        // characters only.
        {u"打包·且對"_s, u"打包，且對"_s},
        {u"· 列表"_s, u"· 列表"_s},
        {u"ReST · Wiki"_s, u"ReST · Wiki"_s},
    };
    for (const auto& [in, out] : cases) {
        Reading reading = readingOf(in, [](char32_t c) {
            return ReadChar{c, c == U'·' ? 0.6f : 1.0f, {U','}};
        });
        commasForDots(reading);
        EXPECT_EQ(textOf(reading), out) << in.toStdString();
    }
    // A dot read sure between the parts of a name stays.
    Reading name = readingOf(u"列夫·托爾斯泰"_s, [](char32_t c) {
        return ReadChar{c, 0.97f, {U','}};
    });
    commasForDots(name);
    EXPECT_EQ(textOf(name), u"列夫·托爾斯泰"_s);
}

TEST(TextCleanup, UnsureLettersAndFiguresTakeTheKindOfTheirNeighbours) {
    // Each unsure character (0.55) with its runners-up; every other one sure.
    struct Case {
        QString in;
        qsizetype unsure;
        QList<char32_t> alternatives;
        QString out;
    };
    const QList<Case> cases = {
        {u"\\1im_{x}"_s, 1, {U'l'}, u"\\lim_{x}"_s},
        {u"\\1__zhlipsum_tmpa_seq"_s, 1, {U'l', U'i'}, u"\\l__zhlipsum_tmpa_seq"_s},
        {u"2O21年"_s, 1, {U'0'}, u"2021年"_s},
        {u"\\beginfequation}"_s, 6, {U't', U'{'}, u"\\begin{equation}"_s},
        {u"debheLper"_s, 5, {U'l'}, u"debhelper"_s},
        {u"/var/Log/wtmp"_s, 5, {U'l'}, u"/var/log/wtmp"_s},
        {u"參見Login(1)"_s, 2, {U'l'}, u"參見login(1)"_s},
        {u"$2.1用户环境示例"_s, 0, {U'S', U'§', U'8'}, u"§2.1用户环境示例"_s},
        {u"$3.8 盒子"_s, 0, {U'S', U'8', U's'}, u"§3.8 盒子"_s},
        {u"\\usepackage[pstricks}"_s, 11, {U'{', U'('}, u"\\usepackage{pstricks}"_s},
        {u"\\begin[pspicture}(0,0)"_s, 6, {U'(', U'{'}, u"\\begin{pspicture}(0,0)"_s},
        {u"EMCMoT = motmod"_s, 4, {U'O', U'0'}, u"EMCMOT = motmod"_s},
        {u"MAX_VEL0CITY"_s, 7, {U'O'}, u"MAX_VELOCITY"_s},
        // The neighbours do not tell: as read.
        {u"IDs"_s, 2, {U'S'}, u"IDs"_s},
        {u"MiKTEX"_s, 1, {U'I'}, u"MiKTEX"_s},
        {u"A0B"_s, 1, {U'8'}, u"A0B"_s},
        {u"x1, x2"_s, 1, {U'l'}, u"x1, x2"_s},
        {u"extra1source"_s, 5, {U'l', U'i'}, u"extra1source"_s},
        {u"x_0}"_s, 2, {U'O'}, u"x_0}"_s},
        {u"{\\beginf}"_s, 7, {U'{'}, u"{\\beginf}"_s},
        {u"of}"_s, 1, {U'r'}, u"of}"_s},
        {u"getLine"_s, 3, {U'I'}, u"getLine"_s},
        {u"Lenny"_s, 0, {U'l'}, u"Lenny"_s},
        {u"see Lenny"_s, 4, {U'l'}, u"see Lenny"_s},
        {u"配备了Intel"_s, 3, {U'l'}, u"配备了Intel"_s},
        {u"echo $HOME"_s, 5, {U'§'}, u"echo $HOME"_s},
        {u"$3.8 million"_s, 0, {U'S'}, u"$3.8 million"_s},
        {u"售价$3.8元"_s, 2, {U'S'}, u"售价$3.8元"_s},
        {u"\\usepackage[utf8]{ctex}"_s, 11, {U'{'}, u"\\usepackage[utf8]{ctex}"_s},
    };
    for (const Case& c : cases) {
        Reading reading = readingOf(c.in, [](char32_t ch) { return ReadChar{ch, 0.99f}; });
        reading[c.unsure].confidence = 0.55f;
        reading[c.unsure].alternatives = c.alternatives;
        lookAlikesByTheirNeighbours(reading);
        EXPECT_EQ(textOf(reading), c.out) << c.in.toStdString();
    }
    // Sure characters stay whatever their neighbours.
    Reading sure = readingOf(u"\\1im"_s, [](char32_t c) { return ReadChar{c, 0.95f, {U'l'}}; });
    lookAlikesByTheirNeighbours(sure);
    EXPECT_EQ(textOf(sure), u"\\1im"_s);
}

TEST(TextCleanup, UnsureGreekLettersOfMathematicsWithoutGreekAroundAreLatin) {
    // Every α and a read unsure (0.6), the other letter its runner-up.
    const QList<std::pair<QString, QString>> cases = {
        {u"满足α=1，αn+1"_s, u"满足a=1，an+1"_s},
        {u"设α，b为两个正数"_s, u"设a，b为两个正数"_s},
        // Greek around: an angle after sin or cos, another Greek letter in the line.
        {u"P(cosα, sina)"_s, u"P(cosα, sinα)"_s},
        {u"cos(α+β)"_s, u"cos(α+β)"_s},
        {u"a sin C"_s, u"a sin C"_s},
    };
    for (const auto& [in, out] : cases) {
        Reading reading = readingOf(in, [](char32_t c) {
            const bool unsure = c == U'α' || c == 'a';
            return unsure ? ReadChar{c, 0.6f, {c == 'a' ? U'α' : U'a'}} : ReadChar{c, 0.99f};
        });
        latinLettersOfMathematics(reading);
        EXPECT_EQ(textOf(reading), out) << in.toStdString();
    }
}

TEST(TextCleanup, SimplifiedFormsLeftOnATraditionalPageTakeTheirTraditionalForms) {
    ScriptConverter converter;
    const auto toTraditional = [&](const QString& t) { return converter.ToTraditionalChinese(t); };
    const QList<std::pair<QString, QString>> cases = {
        {u"過則勿惮改。"_s, u"過則勿憚改。"_s},
        {u"必须有一個許可證"_s, u"必須有一個許可證"_s},
        // Forms both scripts use stay, as do a phrase's own (皇后, not 皇後).
        {u"閏余成歲，菜重芥姜。"_s, u"閏余成歲，菜重芥姜。"_s},
        {u"皇后 Debian"_s, u"皇后 Debian"_s},
    };
    for (const auto& [in, out] : cases) {
        Reading reading;
        for (char32_t c : in.toUcs4())
            reading << ReadChar{c};
        traditionalFormsLeft(reading, toTraditional);
        EXPECT_EQ(textOf(reading), out) << in.toStdString();
    }
}

TEST(HanScript, TellsSimplifiedOnlyFromTraditionalOnlyCharacters) {
    const QList<std::pair<char32_t, HanForm>> cases = {
        {U'说', HanForm::Simplified},  {U'說', HanForm::Traditional}, {U'阙', HanForm::Simplified},
        {U'闕', HanForm::Traditional}, {U'人', HanForm::Shared},      {U'A', HanForm::Shared},
        {U'，', HanForm::Shared},
    };
    for (const auto& [c, form] : cases)
        EXPECT_EQ(hanForm(c), form) << QString::fromUcs4(&c, 1).toStdString();
    // Two traditional variants of one character share its simplified form.
    EXPECT_EQ(simplifiedForm(U'爲'), simplifiedForm(U'為'));
    EXPECT_NE(simplifiedForm(U'爲'), simplifiedForm(U'鳥'));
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
        // PP-OCR's word spaces stay; Tesseract's own go with it.
        {u"The dpkg command 软件"_s, u"Thedpkgcommand 軟件"_s, u"The dpkg command 軟件"_s},
        // A character Tesseract alone put against Latin print, nothing Chinese on its other
        // side, is noise; one PP-OCR cannot give, or one beside Chinese, is not.
        {u"CHAPTER 2. 預備"_s, u"C五HAPTER 2. 預備"_s, u"CHAPTER 2. 預備"_s},
        {u"提交一份ITP，或是"_s, u"提交一份ITP還，或是"_s, u"提交一份ITP，或是"_s},
        {u"Debian 開發者"_s, u"Debian 開發者"_s, u"Debian 開發者"_s},
        {u"使Debian"_s, u"使用Debian"_s, u"使用Debian"_s},
        {u"QtDebian"_s, u"Qt駒Debian"_s, u"Qt駒Debian"_s},
        {u"hack, ..."_s, u"hack, ...和"_s, u"hack, ..."_s},
        // A cell's rule at the edge of the cut-out read as a bracket is no bracket; a pair
        // of brackets PP-OCR missed is.
        {u"大小"_s, u"「大小"_s, u"大小"_s},
        {u"說明"_s, u"說明」"_s, u"說明"_s},
        {u"大小"_s, u"「大小」"_s, u"「大小」"_s},
        // So is the rule between two cells where PP-OCR read a gap.
        {u"大小　類型"_s, u"「大小「類型"_s, u"大小　類型"_s},
        {u"23817 XGUI程式"_s, u"23817「XGUI程式"_s, u"23817 XGUI程式"_s},
        {u"大小　類型"_s, u"大小「類型」"_s, u"大小「類型」"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combineReadings(c.paddle, c.tesseract, knows), c.combined)
            << c.paddle.toStdString() << " + " << c.tesseract.toStdString();
}

}  // namespace
}  // namespace moye

namespace moye {
namespace {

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
        {"a doubled mark dropped before the character added: the count weighs that "
         "character, not the mark now at its former place",
         reading(u"天。"_s, {1, 1}), reading(u"，，天玄。"_s, {1, 1, 1, 1, 1}), 3, u"天玄。"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combineReadings(c.paddle, c.tesseract, knows, c.printedCount), c.combined)
            << c.name;
}

TEST(CombineReadings, EachReadersSurenessDecidesWhereTheyDiffer) {
    const auto knows = [](char32_t c) { return c != U'剷' && c != U'誤'; };
    struct Case {
        const char* name;
        Reading paddle, tesseract;
        QString combined;
    };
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
        {"PP-OCR torn between two forms of one character is sure of the character",
         reading(u"將為你"_s, {1, 0.6f, 1}, {{1, u"爲"_s}}), reading(u"將誤你"_s, {1, 0.9f, 1}),
         u"將為你"_s},
        {"torn between two characters it is not",
         reading(u"將為你"_s, {1, 0.6f, 1}, {{1, u"鳥"_s}}), reading(u"將誤你"_s, {1, 0.9f, 1}),
         u"將誤你"_s},
        {"simplified and traditional forms line up", reading(u"积恶"_s, {1, 0.96f}),
         reading(u"積惡"_s, {0.98f, 0.99f}), u"積惡"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combineReadings(c.paddle, c.tesseract, knows), c.combined) << c.name;
}

TEST(CombineReadings, TheCombinedReadingTellsWhereTheReadersDisagreedAndWhatElseToPick) {
    const auto knows = [](char32_t) { return true; };
    // disagreed: one letter a place, "x" where the readers disagreed; alternatives and
    // confidence: of the first such place (confidence -1: a character PP-OCR did not give).
    struct Case {
        const char* name;
        Reading paddle, tesseract;
        QString combined, disagreed, alternatives;
        float confidence = -1;
    };
    const Case cases[] = {
        {"Tesseract's character taken: PP-OCR's leads the runners-up",
         reading(u"知過必改已"_s, {1, 1, 1, 1, 0.78f}, {{4, u"己"_s}}),
         reading(u"知過必改己"_s, {1, 1, 1, 1, 0.99f}), u"知過必改己"_s, u"....x"_s, u"已"_s},
        {"PP-OCR's kept however sure: Tesseract's first, then PP-OCR's own runners-up",
         reading(u"不亦說乎"_s, {1, 1, 1, 0.99f}, {{3, u"手平"_s}}),
         reading(u"不亦說平"_s, {1, 1, 1, 0.95f}), u"不亦說乎"_s, u"...x"_s, u"平手"_s, 0.99f},
        {"Tesseract unsure of its different character: no sign against PP-OCR's",
         reading(u"天地元黃"_s, {1, 1, 0.97f, 1}), reading(u"天地玄黃"_s, {1, 1, 0.3f, 1}),
         u"天地元黃"_s, u"...."_s, u""_s},
        {"a character only Tesseract saw", reading(u"天地黃"_s, {1, 1, 1}),
         reading(u"天地玄黃"_s, {1, 1, 0.9f, 1}), u"天地玄黃"_s, u"..x."_s, u""_s},
        {"a mark and a character at one place: the character only Tesseract gave",
         reading(u"餘力，以學"_s, {1, 1, 0.6f, 1, 1}), reading(u"餘力則以學"_s, {1, 1, 1, 1, 1}),
         u"餘力，則以學"_s, u"...x.."_s, u""_s},
        {"simplified and traditional forms of one character agree", reading(u"积恶"_s, {1, 0.96f}),
         reading(u"積惡"_s, {0.98f, 0.99f}), u"積惡"_s, u".."_s, u""_s},
        {"full-width and half-width marks agree", reading(u"學，習"_s, {1, 1, 1}),
         reading(u"學,習"_s, {1, 1, 1}), u"學，習"_s, u"..."_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading combined = combinedReading(c.paddle, c.tesseract, knows);
        EXPECT_EQ(textOf(combined), c.combined);
        EXPECT_EQ(combineReadings(c.paddle, c.tesseract, knows), c.combined);
        QString disagreed;
        for (const ReadChar& ch : combined)
            disagreed += ch.disagreed ? u'x' : u'.';
        EXPECT_EQ(disagreed, c.disagreed);
        const qsizetype first = disagreed.indexOf(u'x');
        if (first < 0)
            continue;
        QString alternatives;
        for (char32_t a : combined[first].alternatives)
            alternatives += QString::fromUcs4(&a, 1);
        EXPECT_EQ(alternatives, c.alternatives);
        EXPECT_FLOAT_EQ(combined[first].confidence, c.confidence);
    }
}

// The box turned by `degrees` about a point, as a turned scan shows it.
TextBox turned(const TextBox& b, double degrees, QPointF about) {
    const QTransform t = QTransform()
                             .translate(about.x(), about.y())
                             .rotate(degrees)
                             .translate(-about.x(), -about.y());
    return {t.map(b.corners), b.score};
}

// Each item's text, from the boxes' names (the index of each box in `names`), joined as
// the service joins them: a line per item, parts of a line after their separator.
QString arranged(const std::vector<TextBox>& boxes, const QStringList& names) {
    QString out;
    for (const TextItem& item : arrangeText(boxes)) {
        if (!out.isEmpty())
            out += item.joinsPrevious ? QChar(item.joinsPrevious) : u'\n';
        QStringList parts;
        for (int r : item.regions)
            parts << names[r];
        std::sort(parts.begin(), parts.end());
        out += parts.join(u'+');
    }
    return out;
}

TEST(PageSkew, TheTurnOfThePageComesFromItsLinesAndColumns) {
    for (double degrees : {0.0, 0.7, 1.5, -2.0, 3.0, 5.0}) {
        std::vector<TextBox> rows, columns;
        for (int i = 0; i < 12; ++i) {
            rows.push_back(turned(box(100, 100 + 50 * i, 900, 30), degrees, {600, 400}));
            columns.push_back(turned(box(1000 - 60 * i, 100, 40, 700), degrees, {600, 400}));
        }
        rows.push_back(box(300, 900, 40, 40));  // a lone character says nothing
        EXPECT_NEAR(pageSkew(rows), degrees, 0.05) << degrees;
        EXPECT_NEAR(pageSkew(columns), degrees, 0.05) << degrees;
    }
}

TEST(TextLayout, LinesOfATurnedPageStayApartAndInOrder) {
    // Lines 40 apart, 30 high, 1200 long: turned by 2° each line's upright box covers its
    // neighbours' (1200 × sin 2° = 42).
    for (double degrees : {-3.0, -1.0, 1.0, 2.0, 3.0, 5.0}) {
        std::vector<TextBox> boxes;
        QStringList names;
        for (int i = 0; i < 10; ++i) {
            boxes.push_back(turned(box(100, 100 + 40 * i, 1200, 30), degrees, {700, 300}));
            names << QString::number(i);
        }
        std::reverse(boxes.begin(), boxes.end());
        std::reverse(names.begin(), names.end());
        EXPECT_EQ(arranged(boxes, names), u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9"_s) << degrees;
    }
}

TEST(TextLayout, BlocksSideBySideAreReadOneAfterTheOther) {
    struct Case {
        const char* name;
        std::vector<TextBox> boxes;
        QStringList names;
        QString expected;
    };
    std::vector<Case> cases;
    {
        // A heading over two columns of text, their lines level with each other.
        Case c{"two columns under a heading", {box(300, 40, 400, 40)}, {u"H"_s}, u"H"_s};
        for (int i = 0; i < 4; ++i) {
            c.boxes.push_back(box(100, 100 + 40 * i, 500, 30));
            c.names << u"L"_s + QString::number(i);
            c.boxes.push_back(box(630, 100 + 40 * i, 500, 30));
            c.names << u"R"_s + QString::number(i);
        }
        c.expected += u"\nL0\nL1\nL2\nL3\nR0\nR1\nR2\nR3"_s;
        cases.push_back(c);
        // The same down an exam sheet with a sealing strip in its left margin (single
        // characters far apart, a label set as a column beside them): the strip's gutters
        // do not keep the heading with the columns, whose own gutter the heading closes.
        c.name = "two columns under a heading beside a sealing strip";
        c.boxes.insert(c.boxes.end(), {box(4, 100, 24, 24), box(4, 300, 24, 24),
                                       box(42, 110, 24, 90), box(42, 240, 24, 90)});
        c.names << u"S0"_s << u"S1"_s << u"N0"_s << u"N1"_s;
        c.expected = u"H\nS0\nS1\nN0\nN1\nL0\nL1\nL2\nL3\nR0\nR1\nR2\nR3"_s;
        cases.push_back(c);
    }
    {
        // Two columns of a section, then under a band of blank page the next section's
        // heading, narrow, and a line across both columns: the heading after the columns.
        // Columns that go on under such a band stay columns.
        Case c{"a section's heading under two columns", {}, {}, {}};
        Case on{"two columns going on under a band of blank page", {}, {}, {}};
        for (int i = 0; i < 4; ++i) {
            const int top = i < 2 ? 100 + 40 * i : 260 + 40 * i;  // the band: 180 to 340
            for (Case* k : {&c, &on}) {
                k->boxes.push_back(box(100, top, 500, 30));
                k->names << u"L"_s + QString::number(i);
                k->boxes.push_back(box(630, top, 500, 30));
                k->names << u"R"_s + QString::number(i);
            }
        }
        on.expected = u"L0\nL1\nL2\nL3\nR0\nR1\nR2\nR3"_s;
        cases.push_back(on);
        c.boxes.resize(4);
        c.names = c.names.mid(0, 4);
        c.boxes.insert(c.boxes.end(), {box(100, 240, 160, 40), box(100, 300, 1030, 30)});
        c.names << u"H"_s << u"A"_s;
        c.expected = u"L0\nL1\nR0\nR1\nH\nA"_s;
        cases.push_back(c);
    }
    {
        // An open book: two pages with lines at their own heights, a last short line.
        Case c{"an open book", {}, {}, {}};
        for (int i = 0; i < 5; ++i) {
            c.boxes.push_back(box(100, 100 + 44 * i, i == 4 ? 200 : 480, 30));
            c.names << u"L"_s + QString::number(i);
            c.boxes.push_back(box(700, 120 + 44 * i, 480, 30));
            c.names << u"R"_s + QString::number(i);
        }
        c.expected = u"L0\nL1\nL2\nL3\nL4\nR0\nR1\nR2\nR3\nR4"_s;
        cases.push_back(c);
    }
    {
        // A table: short cells in rows; each row one line, its cells after a tab.
        Case c{"a table", {}, {}, {}};
        for (int r = 0; r < 4; ++r) {
            QStringList row;
            for (int k = 0; k < 3; ++k) {
                c.boxes.push_back(box(100 + 250 * k, 100 + 46 * r, 90, 30));
                c.names << QString::number(r) + QString::number(k);
                row << c.names.last();
            }
            c.expected += (r ? u"\n"_s : QString()) + row.join(u'\t');
        }
        cases.push_back(c);
    }
    {
        // A table row with a cell of two lines, its other cells set in the middle of the
        // row's height (one a little lower than the other): they are that row's, and the
        // cell's second line follows the row.
        Case c{"a table row with a cell of two lines",
               {box(100, 100, 90, 26), box(350, 100, 90, 26), box(600, 100, 90, 26),
                box(600, 146, 90, 26), box(100, 157, 90, 26), box(350, 160, 90, 26),
                box(600, 170, 90, 26), box(100, 216, 90, 26), box(350, 216, 90, 26),
                box(600, 216, 90, 26)},
               {u"a0"_s, u"b0"_s, u"c0"_s, u"c1"_s, u"a1"_s, u"b1"_s, u"d1"_s, u"a2"_s, u"b2"_s,
                u"c2"_s},
               u"a0\tb0\tc0\na1\tb1\tc1\nd1\na2\tb2\tc2"_s};
        cases.push_back(c);
    }
    {
        // Cells of figures stacked as squares read as rows, not as a column of characters.
        Case c{"a table of narrow figures", {}, {}, {}};
        for (int r = 0; r < 5; ++r) {
            c.boxes.push_back(box(100, 100 + 46 * r, 120, 30));
            c.names << u"w"_s + QString::number(r);
            c.boxes.push_back(box(400, 98 + 46 * r, 40, 36));
            c.names << u"n"_s + QString::number(r);
            c.expected +=
                (r ? u"\n"_s : QString()) + c.names[c.names.size() - 2] + u'\t' + c.names.last();
        }
        cases.push_back(c);
    }
    {
        // Code indented and back: each line under the one before, whatever its indent.
        Case c{"indented code",
               {box(100, 100, 400, 30), box(160, 140, 500, 30), box(100, 180, 30, 30),
                box(100, 220, 300, 30)},
               {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
               u"a\nb\nc\nd"_s};
        cases.push_back(c);
    }
    {
        // A running head with a part at each end, over short lines at the left margin.
        Case c{"a running head",
               {box(100, 40, 300, 30), box(800, 40, 300, 30)},
               {u"h1"_s, u"h2"_s},
               u"h1 h2"_s};
        for (int i = 0; i < 5; ++i) {
            c.boxes.push_back(box(100, 100 + 40 * i, 400, 30));
            c.names << u"b"_s + QString::number(i);
            c.expected += u"\n"_s + c.names.last();
        }
        cases.push_back(c);
    }
    {
        // A title over both columns, then a label and a heading at the left beside the
        // right column's first lines (an exam paper): the title alone, then each column.
        Case c{"a title over columns that begin at different heights",
               {box(500, 20, 500, 40), box(100, 100, 100, 30), box(250, 140, 350, 30)},
               {u"T"_s, u"L0"_s, u"L1"_s},
               u"T\nL0\nL1"_s};
        for (int i = 0; i < 4; ++i) {
            c.boxes.push_back(box(100, 220 + 40 * i, 560, 30));
            c.names << u"L"_s + QString::number(i + 2);
            c.expected += u"\n"_s + c.names.last();
        }
        for (int i = 0; i < 6; ++i) {
            c.boxes.push_back(box(800, 100 + 40 * i, 560, 30));
            c.names << u"R"_s + QString::number(i);
        }
        for (int i = 0; i < 6; ++i)
            c.expected += u"\nR"_s + QString::number(i);
        cases.push_back(c);
    }
    {
        // Aligned assignments in code: a ragged left side, values after a narrow gap; the
        // longest name sets the edge. Rows, not two columns of text.
        Case c{"aligned code", {box(100, 60, 280, 30)}, {u"s"_s}, u"s"_s};
        const int names[] = {330, 290, 380};
        for (int r = 0; r < 3; ++r) {
            c.boxes.push_back(box(100, 100 + 40 * r, names[r], 30));
            c.names << u"k"_s + QString::number(r);
            c.boxes.push_back(box(500, 100 + 40 * r, r ? 150 : 700, 30));
            c.names << u"v"_s + QString::number(r);
            c.expected += u"\nk"_s + QString::number(r) + u"\tv"_s + QString::number(r);
        }
        cases.push_back(c);
    }
    {
        // A paragraph's last character over a boxed label, the label's text a little
        // lower: lines, not a column.
        Case c{"a short line end over a label",
               {box(100, 100, 900, 30), box(100, 140, 36, 30), box(100, 190, 40, 34),
                box(180, 215, 800, 30)},
               {u"p"_s, u"e"_s, u"t"_s, u"x"_s},
               u"p\ne\nt\nx"_s};
        cases.push_back(c);
    }
    {
        // An open book whose left page has an icon (a lone tall box) beside a line: the
        // icon is part of that line, and the pages still read one after the other.
        Case c{"an open book with an icon", {box(100, 190, 26, 56)}, {u"I"_s}, {}};
        for (int i = 0; i < 5; ++i) {
            const int indent = i == 2 || i == 3 ? 40 : 0;
            c.boxes.push_back(box(100 + indent, 100 + 44 * i, 480 - indent, 30));
            c.names << u"L"_s + QString::number(i);
            c.boxes.push_back(box(700, 120 + 44 * i, 480, 30));
            c.names << u"R"_s + QString::number(i);
        }
        c.expected = u"L0\nL1\nI+L2\nL3\nL4\nR0\nR1\nR2\nR3\nR4"_s;
        cases.push_back(c);
    }
    {
        // An open book whose right page has its number in the top corner, beyond its lines:
        // the number stays with its page's head, and the pages read one after the other.
        Case c{"an open book with a page number in the corner",
               {box(100, 40, 200, 30), box(700, 40, 200, 30), box(1200, 40, 20, 30)},
               {u"g"_s, u"h"_s, u"p"_s},
               u"g"_s};
        for (int i = 0; i < 5; ++i) {
            c.boxes.push_back(box(100, 100 + 44 * i, 480, 30));
            c.names << u"L"_s + QString::number(i);
            c.boxes.push_back(box(700, 100 + 44 * i, 480, 30));
            c.names << u"R"_s + QString::number(i);
            c.expected += u"\nL"_s + QString::number(i);
        }
        c.expected += u"\nh p"_s;
        for (int i = 0; i < 5; ++i)
            c.expected += u"\nR"_s + QString::number(i);
        cases.push_back(c);
    }
    {
        // A screenshot's rows of buttons with a button alone in its column between others:
        // rows, not columns.
        Case c{"rows of buttons, one alone in its column",
               {box(100, 100, 200, 30), box(400, 100, 100, 30), box(700, 100, 200, 30),
                box(100, 140, 200, 30), box(700, 140, 200, 30)},
               {u"a1"_s, u"B"_s, u"c1"_s, u"a2"_s, u"c2"_s},
               u"a1 B c1\na2 c2"_s};
        cases.push_back(c);
    }
    {
        // Notes in the left margin of a page of running text (a function's name beside
        // its description): each before the line it stands level with.
        Case c{"notes in a margin",
               {box(100, 140, 150, 30), box(100, 220, 150, 30)},
               {u"N0"_s, u"N1"_s},
               u"T0\nN0\nT1\nT2\nN1\nT3\nT4\nT5"_s};
        for (int i = 0; i < 6; ++i) {
            c.boxes.push_back(box(300, 100 + 40 * i, 600, 30));
            c.names << u"T"_s + QString::number(i);
        }
        cases.push_back(c);
    }
    {
        // A question's four choices two by two, each as long as its neighbour: rows of
        // choices (A B, C D), not two columns.
        Case c{"choices two by two",
               {box(100, 60, 560, 30), box(130, 100, 260, 30), box(410, 100, 260, 30),
                box(130, 140, 260, 30), box(410, 140, 260, 30), box(100, 180, 560, 30)},
               {u"q"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"n"_s},
               u"q\nA\tB\nC\tD\nn"_s};
        cases.push_back(c);
    }
    {
        // The same under the wrapped end of the question, as long as the choices: three
        // lines of one length on the left are no column of text either.
        Case c{"choices two by two under a question's last line",
               {box(100, 60, 1000, 30), box(130, 100, 270, 30), box(130, 140, 260, 30),
                box(600, 140, 260, 30), box(130, 180, 260, 30), box(600, 180, 260, 30)},
               {u"q"_s, u"t"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s},
               u"q\nt\nA\tB\nC\tD"_s};
        cases.push_back(c);
    }
    for (const Case& c : cases)
        EXPECT_EQ(arranged(c.boxes, c.names).toStdString(), c.expected.toStdString()) << c.name;
}

TEST(TextLayout, AnExclamationMarkAboveAColumnStartsIt) {
    // Two columns of square characters; a tall, thin ！ just above the left one's top.
    std::vector<TextBox> boxes;
    QStringList names;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 6; ++i) {
            boxes.push_back(box(600 - 100 * k, 130 + 60 * i, 50, 50));
            names << QString::number(k) + QString::number(i);
        }
    boxes.push_back(box(518, 70, 14, 50));
    names << u"!"_s;
    const std::vector<TextItem> items = arrangeText(boxes);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(std::ranges::find(items[1].regions, 12) != items[1].regions.end());
}

TEST(TextLayout, APieceOfATitleOverAColumnIsNoPartOfIt) {
    // A strip between two markers: a piece of the title across the columns, then, a gap
    // below, a mark and the column's characters (as the detector boxes them in a strip).
    std::vector<TextBox> boxes = {box(0, 100, 80, 55), box(30, 222, 14, 14)};
    for (int i = 0; i < 8; ++i)
        boxes.push_back(box(18, 240 + 50 * i, 45, 45));
    const std::vector<TextItem> items = arrangeText(boxes);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].regions, std::vector<int>{0});
    EXPECT_TRUE(items[1].column);
    EXPECT_EQ(items[1].regions.size(), 9u);
    EXPECT_EQ(items[1].bounds.top(), 222);
    // A column whose head is as wide as its characters keeps it, gap or not.
    boxes[0] = box(18, 150, 45, 45);
    EXPECT_EQ(arrangeText(boxes).size(), 1u);
}

TEST(TextLayout, ProseLinesSplitAtOnePlaceAreNoTable) {
    // Four lines of prose; the middle two split by the detector at one place (after a
    // comma, whose cell is half blank). The same with the wide gap of a table's cells.
    auto tabs = [](double gap) {
        std::vector<TextBox> boxes = {box(100, 100, 900, 30), box(100, 250, 900, 30)};
        for (int y : {150, 200}) {
            boxes.push_back(box(100, y, 780, 30));
            boxes.push_back(box(880 + gap, y, 120 - gap, 30));
        }
        return std::ranges::count_if(arrangeText(boxes),
                                     [](const TextItem& i) { return i.joinsPrevious == u'\t'; });
    };
    EXPECT_EQ(tabs(13), 0);
    EXPECT_EQ(tabs(26), 2);
}

TEST(TextLayout, LinesOfSmallPrintSetCloseStayApart) {
    // Four lines of three cells, the lines' boxes reaching a little into the next, the
    // last cell of each set a little lower: still four lines, not one.
    std::vector<TextBox> boxes;
    for (int k = 0; k < 4; ++k)
        for (int cell = 0; cell < 3; ++cell)
            boxes.push_back(box(100 + 120 * cell, 500 + 17 * k + (cell == 2 ? 7 : 0), 100, 20));
    const std::vector<TextItem> items = arrangeText(boxes);
    EXPECT_EQ(std::ranges::count_if(items, [](const TextItem& i) { return !i.joinsPrevious; }), 4);
}

TEST(TextLayout, CellsOfATableStayApartWhereNoGutterRunsDownItAll) {
    // A column of labels, then a header across the rest over rows of three cells set a
    // blank of 0.75 line heights apart: the header crosses those blanks, yet the cells
    // are read one by one, not as one cut-out run together: each, and the header, after
    // its neighbour and a space or a tab.
    std::vector<TextBox> boxes = {box(100, 100, 80, 20), box(300, 100, 480, 20)};
    for (int y : {140, 180}) {
        boxes.push_back(box(100, y, 80, 20));
        for (int cell = 0; cell < 3; ++cell)
            boxes.push_back(box(300 + 165 * cell, y, 150, 20));
    }
    const std::vector<TextItem> items = arrangeText(boxes);
    EXPECT_EQ(std::ranges::count_if(items, [](const TextItem& i) { return i.joinsPrevious != 0; }),
              7);
}

TEST(TextLayout, EveryRegionIsInExactlyOneItem) {
    std::vector<TextBox> boxes;
    for (int i = 0; i < 8; ++i) {
        boxes.push_back(turned(box(100, 100 + 40 * i, 500, 30), 1.5, {400, 300}));
        boxes.push_back(turned(box(650, 100 + 40 * i, 500, 30), 1.5, {400, 300}));
        boxes.push_back(box(1300, 100 + 60 * i, 48, 48));  // a column of single characters
    }
    const ReadingPlan plan = layOutPage(boxes);
    std::vector<int> seen(boxes.size());
    for (const TextItem& item : plan.items)
        for (int r : item.regions)
            ++seen[size_t(r)];
    EXPECT_EQ(std::ranges::count(seen, 1), qsizetype(boxes.size()));
}

// A line of text drawn as print sets it, on white.
QImage line(const QString& text, const QFont& font, int height) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 2 * height, height, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(height, 0, image.width(), height), Qt::AlignVCenter, text);
    return image;
}

TEST(RegionSplit, ALineRunAcrossAGutterOrARuleIsSplitTextIsNot) {
    QFont font(u"Noto Sans CJK SC"_s);
    font.setPixelSize(24);
    QImage page(1200, 200, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Two columns' lines 40 apart; a table row ruled between its cells; a line of Chinese
    // with long upright strokes in a region as tight as its characters.
    painter.drawText(20, 40, u"天地玄黄宇宙洪荒"_s);
    painter.drawText(250, 40, u"日月盈昃辰宿列张"_s);
    painter.drawText(20, 110, u"983"_s);
    painter.drawLine(80, 70, 80, 140);
    painter.drawText(90, 110, u"199"_s);
    painter.drawText(20, 180, u"中华书串申甲由"_s);
    painter.end();
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    const SplitRegions split =
        splitAtGaps(grey, 128, {box(10, 14, 450, 34), box(10, 88, 130, 30), box(18, 157, 172, 28)});
    ASSERT_EQ(split.regions.size(), 5u);
    EXPECT_LT(split.regions[0].bounds().right(), 240);  // the left column's line
    EXPECT_GT(split.regions[1].bounds().left(), 200);
    EXPECT_LT(split.regions[2].bounds().right(), 80);  // the rule in neither cell
    EXPECT_GT(split.regions[3].bounds().left(), 80);
    EXPECT_EQ(split.regions[4].bounds().width(), 172);

    // A ruling line the detector took for text is left out.
    QImage ruled(400, 60, QImage::Format_Grayscale8);
    ruled.fill(255);
    QPainter(&ruled).fillRect(20, 29, 360, 2, Qt::black);
    const SplitRegions rule = splitAtGaps(ruled, 128, {box(15, 20, 370, 20)});
    EXPECT_TRUE(rule.regions.empty());
    EXPECT_EQ(rule.rulingLines, 1);
    // A row of equals signs, two strokes, is text.
    QPainter(&ruled).fillRect(20, 35, 360, 2, Qt::black);
    EXPECT_EQ(splitAtGaps(ruled, 128, {box(15, 20, 370, 24)}).regions.size(), 1u);
}

TEST(UnreadInk, RunsOfMarksOutsideTheRegionsAreFoundRulesAndPicturesAreNot) {
    QFont font(u"DejaVu Sans Mono"_s);
    font.setPixelSize(20);
    QImage page(900, 260, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter painter(&page);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 30, u"I: set parameters"_s);  // inside a region
    painter.drawText(20, 60, u"I: ================================"_s);
    painter.fillRect(20, 90, 600, 2, Qt::black);     // a ruling line
    painter.fillRect(20, 120, 200, 100, Qt::black);  // a picture
    painter.drawText(300, 160, u"**"_s);             // a mark or two
    painter.drawText(20, 250, u"I: set parameters"_s);
    painter.end();
    const std::vector<TextBox> regions{box(15, 12, 260, 24), box(15, 232, 260, 24)};
    const QList<QRect> runs = inkOutsideRegions(page, 128, regions, 24);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_LT(runs[0].left(), 30);  // the letters before the run come with it
    EXPECT_GT(runs[0].right(), 350);
    EXPECT_NEAR(runs[0].center().y(), 54, 8);
    // Everything inside regions: nothing left out.
    EXPECT_TRUE(inkOutsideRegions(page, 128, {box(0, 0, 900, 260)}, 24).isEmpty());
}

TEST(UnreadInk, DotsInARowOnALineOfTheirOwnAreARun) {
    // Lines 24 pixels high: three dots of 3 pixels 10 apart at a line's foot; three specks
    // of unlike sizes; three dots not on one level.
    QImage page(400, 200, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter painter(&page);
    for (int k = 0; k < 3; ++k)
        painter.fillRect(30 + 10 * k, 40, 3, 3, Qt::black);
    painter.fillRect(30, 100, 2, 2, Qt::black);
    painter.fillRect(40, 99, 5, 5, Qt::black);
    painter.fillRect(50, 100, 3, 3, Qt::black);
    for (int k = 0; k < 3; ++k)
        painter.fillRect(30 + 10 * k, 160 - 4 * k, 3, 3, Qt::black);
    painter.end();
    const QList<QRect> runs = inkOutsideRegions(page, 128, {}, 24);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_NEAR(runs[0].left(), 30, 2);
    EXPECT_NEAR(runs[0].right(), 53, 2);
    // Read with the room of a line above the dots.
    EXPECT_NEAR(runs[0].bottom(), 46, 2);
    EXPECT_GT(runs[0].height(), 12);
}

TEST(UnreadInk, LettersAndMarksTheDetectorLeftBeforeALineAreOneRun) {
    // Code (line boxes 24 high round capitals 15 high): "I: ***" before a region that
    // begins at "start"; its letters and stars a space apart are one run.
    QFont font(u"DejaVu Sans Mono"_s);
    font.setPixelSize(20);
    QImage page(600, 50, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter painter(&page);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 32, u"I: *** start packaging"_s);
    painter.end();
    const int start = 20 + QFontMetrics(font).horizontalAdvance(u"I: *** "_s);
    const QList<QRect> runs = inkOutsideRegions(page, 128, {box(start - 2, 13, 300, 24)}, 24);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_LT(runs[0].left(), 25);
    EXPECT_LT(runs[0].right(), start);
}

TEST(UnreadInk, ARowTakesInTheBulletBesideItNothingElse) {
    // Rows of 40 pixels whose regions start at the text (x 100): a disc to the left at the
    // middle of the line is taken in; a mark at the line's top, two marks, and a mark as
    // large as a character are not.
    QImage page(600, 300, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter painter(&page);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int r = 0; r < 4; ++r)
        painter.drawRect(100, 20 + 70 * r + 8, 400, 24);  // the text
    painter.drawEllipse(QPoint(70, 40), 5, 5);            // a bullet
    painter.drawEllipse(QPoint(70, 94), 5, 5);            // a mark at the top
    painter.drawEllipse(QPoint(55, 180), 5, 5);           // two marks
    painter.drawEllipse(QPoint(80, 180), 5, 5);
    painter.drawRect(58, 238, 32, 32);  // a square as large as a character
    painter.end();
    std::vector<TextBox> regions;
    for (int r = 0; r < 4; ++r)
        regions.push_back(box(96, 20 + 70 * r, 408, 40));
    takeInLeadingMarks(page, 128, regions);
    EXPECT_LT(regions[0].corners.boundingRect().left(), 65);
    EXPECT_GT(regions[0].corners.boundingRect().left(), 40);
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(regions[size_t(r)].corners.boundingRect().left(), 96) << r;
}

TEST(UnreadInk, ARowEndingInTheMiddleOfAStrokeTakesItIn) {
    // Rows of 40 pixels whose regions end at x 500: a hyphen the end cuts through is taken
    // in; a hyphen wholly inside, a table's rule the end crosses, and a character of the
    // next region are not.
    QImage page(700, 300, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter painter(&page);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int r = 0; r < 4; ++r)
        painter.drawRect(100, 20 + 70 * r + 8, 380, 24);  // the text
    painter.drawRect(490, 38, 14, 4);                     // a hyphen across the end
    painter.drawRect(484, 108, 12, 4);                    // a hyphen inside
    painter.drawRect(499, 150, 4, 140);                   // a rule down the page
    painter.drawRect(495, 250, 14, 4);                    // a stroke of the next region
    painter.drawRect(509, 238, 40, 24);
    painter.end();
    std::vector<TextBox> regions;
    for (int r = 0; r < 4; ++r)
        regions.push_back(box(96, 20 + 70 * r, 405, 40));
    regions.push_back(box(507, 230, 50, 40));
    takeInInkCutAtTheEnd(page, 128, regions);
    EXPECT_GE(regions[0].corners.boundingRect().right(), 504);
    EXPECT_LT(regions[0].corners.boundingRect().right(), 512);
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(regions[size_t(r)].corners.boundingRect().right(), 501) << r;
}

TEST(UnreadInk, ALineBesideTwoStackedCasesIsFoundOnItsOwn) {
    // A formula's two cases stacked to the right of a line that stands between them in
    // height: together they are higher than a line; the line alone is a run.
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(20);
    QImage page(700, 120, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter painter(&page);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(20, 60, u"Let a(n+1) be the value of"_s);
    painter.drawText(296, 50, u"a + 1, n odd"_s);
    painter.drawText(296, 68, u"a + 2, n even"_s);
    painter.end();
    const QList<QRect> runs = inkOutsideRegions(page, 128, {}, 20);
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_LT(runs[0].left(), 30);
    EXPECT_GT(runs[0].right(), 250);
    EXPECT_LT(runs[0].right(), 296);
    EXPECT_LE(runs[0].height(), 24);
}

// A reading of a line with each character's place taken from where it is drawn, and the
// spaces at the given places left out, as the recognizer leaves them out (all of them in
// lines of code, a few in prose).
Reading placedWithoutSpaces(const QString& text, const QFont& font, int height, int width,
                            const QList<qsizetype>& dropped) {
    const QFontMetrics metrics(font);
    Reading out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u' ' && (dropped.isEmpty() || dropped.contains(i)))
            continue;
        const double left = height + metrics.horizontalAdvance(text.left(i));
        const double right = left + metrics.horizontalAdvance(text[i]);
        out << ReadChar{text[i].unicode(), 0.99f, {}, float(left / width), float(right / width)};
    }
    return out;
}

TEST(WordSpaces, SpacesComeBackWherePrintLeavesThemNotInsideWords) {
    struct Case {
        const char* face;
        QString text;
        QList<qsizetype> dropped;  // the spaces the recognizer left out; none listed: all
    };
    const Case cases[] = {
        {"DejaVu Sans Mono", u"$ ln foo bar # hard link"_s, {}},
        {"DejaVu Sans Mono", u"-rw-r--r-- 2 root 0 17 Oct 16 21:42 bar"_s, {}},
        {"DejaVu Serif", u"Spaces come out as printed, 17 Oct 2016 at 21:42."_s, {30, 34, 39}},
        {"Noto Sans CJK SC", u"使用Python编程"_s, {}},
    };
    for (const Case& c : cases) {
        QFont font(QString::fromLatin1(c.face));
        font.setPixelSize(24);
        const QImage image = line(c.text, font, 36);
        Reading reading = placedWithoutSpaces(c.text, font, 36, image.width(), c.dropped);
        spacesFromGaps(reading, image);
        EXPECT_EQ(textOf(reading), c.text) << c.face;
    }
    // Two cells of figures: the recognizer read the space between them, and one beside the
    // narrow 1 of the second, which goes.
    QFont serif(u"DejaVu Serif"_s);
    serif.setPixelSize(24);
    const QString cells = u"0.067        0.016"_s;
    const QImage image = line(cells, serif, 36);
    Reading reading =
        placedWithoutSpaces(cells, serif, 36, image.width(), {6, 7, 8, 9, 10, 11, 12});
    ASSERT_EQ(textOf(reading), u"0.067 0.016"_s);
    reading.insert(9, ReadChar{U' ', 0.9f, {}, reading[8].right, reading[9].left});
    spacesFromGaps(reading, image);
    EXPECT_EQ(textOf(reading), u"0.067 0.016"_s);
    // A cell of its own, read without spaces: its 1 is no word.
    for (const QString& cell : {u"0.016"_s, u"1743"_s, u"2011"_s}) {
        const QImage alone = line(cell, serif, 36);
        Reading figures = placedWithoutSpaces(cell, serif, 36, alone.width(), {});
        for (ReadChar& c : figures)  // a figure of one width: the 1 stands in a wide cell
            if (c.c == U'1') {
                c.left -= 0.04f;
                c.right += 0.04f;
            }
        spacesFromGaps(figures, alone);
        EXPECT_EQ(textOf(figures), cell);
    }
}

TEST(WordSpaces, TheRecognizersSenseOfASpaceTellsWhereTheGapsCannot) {
    QFont font(u"Noto Sans CJK SC"_s);
    font.setPixelSize(28);
    // Words set as close as letters, no space read but each one seen (Out of memory).
    const QString words = u"如果程序提示Out of memory，请关闭"_s;
    QImage image = line(words, font, 40);
    Reading reading = placedWithoutSpaces(words, font, 40, image.width(), {});
    bool space = false;
    for (qsizetype i = 0, k = 0; i < words.size(); ++i) {
        if (words[i] == u' ') {
            space = true;
            continue;
        }
        reading[k++].spaceBefore = space ? 0.3f : 0.001f;
        space = false;
    }
    spacesFromGaps(reading, image);
    EXPECT_EQ(textOf(reading), words);
    // Spaces read and sure of stay, though the face's letters stand in cells of nearly
    // one width.
    const QString cells = u"字体：Noto Sans CJK、AR PL UMing和GCC 12.2"_s;
    image = line(cells, font, 40);
    reading = placedWithoutSpaces(cells, font, 40, image.width(), {-1});
    for (ReadChar& c : reading) {
        c.spaceBefore = c.c == U' ' ? 0.8f : 0.001f;
        c.confidence = c.c == U' ' ? 0.8f : c.confidence;
    }
    spacesFromGaps(reading, image);
    EXPECT_EQ(textOf(reading), cells);
    // A code face's dot inside a name stands in a cell as wide as a letter (thin spaces
    // here): spaces by the gaps alone, none where the recognizer saw none; the dot of a
    // command's argument keeps its space all the same. So do brackets beside what they
    // hold; angle brackets that pair with nothing are signs, whose spaces the gaps tell.
    QFont sans(u"DejaVu Sans"_s);
    sans.setPixelSize(14);
    for (const auto& [printed, expected, unseen] :
         {std::tuple{u"in /etc/pxeinstall\u2009.\u2009conf and"_s, u"in /etc/pxeinstall.conf and"_s,
                     u"pxeinstall . conf"_s},
          std::tuple{u"dpkg-source -b ."_s, u"dpkg-source -b ."_s, u"-b ."_s},
          std::tuple{u"• <width\u2009> - sets the width"_s, u"• <width> - sets the width"_s,
                     u"width >"_s},
          std::tuple{u"if x\u2009<\u20094 and p\u2009>\u20090 then"_s, u"if x < 4 and p > 0 then"_s,
                     u"x < 4"_s}}) {
        image = line(printed, sans, 20);
        reading = placedWithoutSpaces(printed, sans, 20, image.width(), {-1});
        reading.removeIf([](const ReadChar& c) { return c.c == U'\u2009'; });
        for (ReadChar& c : reading) {
            c.spaceBefore = c.c == U' ' ? 0.8f : 0.004f;
            c.confidence = c.c == U' ' ? 0.8f : c.confidence;
        }
        Reading unknown = reading;
        for (ReadChar& c : unknown)
            c.spaceBefore = -1;
        spacesFromGaps(unknown, image);
        EXPECT_TRUE(textOf(unknown).contains(unseen));
        spacesFromGaps(reading, image);
        EXPECT_EQ(textOf(reading), expected);
    }
    // A wide gap inside a word of small print: a space by the gaps alone, none where the
    // recognizer saw none (Skolelin ux at 150 dpi).
    font.setPixelSize(14);
    const QString gapped = u"管理Skolelin\u2009ux网络"_s;
    image = line(gapped, font, 20);
    reading = placedWithoutSpaces(gapped, font, 20, image.width(), {});
    reading.removeAt(gapped.indexOf(u'\u2009'));
    Reading unknown = reading;
    spacesFromGaps(unknown, image);
    EXPECT_EQ(textOf(unknown), u"管理Skolelin ux网络"_s);
    for (ReadChar& c : reading)
        c.spaceBefore = 0.001f;
    spacesFromGaps(reading, image);
    EXPECT_EQ(textOf(reading), u"管理Skolelinux网络"_s);
}

TEST(WordSpaces, NarrowLettersOfACodeFaceLeaveNoSpaceInsideAWord) {
    // Small print of a code face, its characters placed to the recognizer's step (a third
    // of a cell here), as the recognizer places them: the blanks in the cells of narrow
    // letters are no spaces; the spaces of a line are, and so are those of a text face.
    struct Case {
        const char* face;
        int pixels;
        QString text;
    };
    const Case cases[] = {
        // Words alone, as in the cells of a table.
        {"DejaVu Sans Mono", 13, u"whois"_s},
        {"DejaVu Sans Mono", 13, u"passwd"_s},
        {"DejaVu Sans Mono", 13, u"libnss-ldap"_s},
        {"DejaVu Sans Mono", 13, u"aria2"_s},
        {"DejaVu Sans Mono", 13, u"/usr/sbin/sendmail"_s},
        {"DejaVu Sans Mono", 13, u"if [ -f /usr/lib/mc/mc.sh ]; then"_s},
        {"DejaVu Sans", 13, u"Send patches to the Debian helper scripts"_s},
        {"DejaVu Serif", 13, u"Ian Jackson wrote it in April, at his desk"_s},
    };
    for (const Case& c : cases) {
        QFont font(QString::fromLatin1(c.face));
        font.setPixelSize(c.pixels);
        const QImage image = line(c.text, font, 20);
        Reading reading = placedWithoutSpaces(c.text, font, 20, image.width(), {});
        const double step = QFontMetrics(font).horizontalAdvance(u'x') / 3.0 / image.width();
        for (ReadChar& r : reading) {
            const double middle = std::round((r.left + r.right) / 2 / step) * step;
            r.left = float(middle - step / 2);
            r.right = float(middle + step / 2);
        }
        spacesFromGaps(reading, image);
        EXPECT_EQ(textOf(reading), c.text) << c.face;
    }
}

TEST(WordSpaces, ChineseLabelsSetApartHaveAnIdeographicSpaceBetweenThem) {
    // Labels in the bordered boxes of buttons, as a screenshot shows them; the same labels
    // set as prose; and prose with a character the recognizer left out (its ink is there).
    QFont font(u"Noto Sans CJK SC"_s);
    font.setPixelSize(24);
    const QFontMetrics metrics(font);
    auto read = [&](const QStringList& labels, int apart, bool boxes, const QString& left) {
        QImage image(40 + int(labels.size()) * (metrics.horizontalAdvance(labels[0]) + apart), 40,
                     QImage::Format_RGB888);
        image.fill(QColor(240, 240, 240));
        QPainter painter(&image);
        painter.setFont(font);
        Reading reading;
        int x = 20;
        for (const QString& label : labels) {
            const int w = metrics.horizontalAdvance(label);
            if (boxes) {
                painter.setPen(QPen(QColor(110, 110, 110), 2));
                painter.drawRect(x - 5, 2, w + 10, 35);
            }
            painter.setPen(Qt::black);
            painter.drawText(QRect(x, 0, w, 40), Qt::AlignVCenter, label);
            for (qsizetype i = 0; i < label.size(); ++i) {
                const double l = x + metrics.horizontalAdvance(label.left(i));
                const double r = l + metrics.horizontalAdvance(label[i]);
                if (label[i] != left)
                    reading << ReadChar{label[i].unicode(),
                                        0.99f,
                                        {},
                                        float(l / image.width()),
                                        float(r / image.width())};
            }
            x += w + apart;
        }
        painter.end();
        spacesFromGaps(reading, image);
        return textOf(reading);
    };
    EXPECT_EQ(read({u"粘贴图片"_s, u"打开文件"_s, u"清空图片"_s}, 20, true, {}),
              u"粘贴图片　打开文件　清空图片"_s);
    EXPECT_EQ(read({u"粘贴图片"_s, u"打开文件"_s, u"清空图片"_s}, 0, false, {}),
              u"粘贴图片打开文件清空图片"_s);
    EXPECT_EQ(read({u"左右以水颒面稍解"_s}, 0, false, u"颒"_s), u"左右以水面稍解"_s);
}

TEST(MarkShapes, ACommaInTheMiddleOfItsCellIsACommaASemicolonStays) {
    // 拳，動 with the comma raised to the middle of its cell, as Taiwan faces set it, and
    // 葉；陽 with a real semicolon; the recognizer read both marks as semicolons.
    QFont font(u"Noto Serif CJK SC"_s);
    font.setPixelSize(28);
    const QFontMetrics metrics(font);
    const int cell = metrics.horizontalAdvance(u"拳"_s);
    QImage image(cell * 7, 44, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(0, 32, u"拳"_s);
    painter.drawText(cell + cell / 3, 32 - 10, u"，"_s);
    painter.drawText(2 * cell, 32, u"動"_s);
    painter.drawText(4 * cell, 32, u"葉；陽"_s);
    painter.end();
    auto at = [&](char32_t c, int k) {
        return ReadChar{c, 0.9f, {}, float(k) / 7, float(k + 1) / 7};
    };
    Reading reading = {at(U'拳', 0), at(U'；', 1), at(U'動', 2),
                       at(U'葉', 4), at(U'；', 5), at(U'陽', 6)};
    marksAsPrinted(reading, image);
    EXPECT_EQ(textOf(reading), u"拳，動葉；陽"_s);
}

// A line set character by character in cells `cell` pixels wide from 10 pixels in, its
// baseline at four fifths of its height.
QImage setInCells(const QString& text, const QFont& font, int cell, int height) {
    QImage image(cell * int(text.size()) + 20, height, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype k = 0; k < text.size(); ++k)
        painter.drawText(10 + cell * int(k), height * 4 / 5, text.at(k));
    return image;
}

TEST(MarkShapes, ARunOfOneMarkHasAsManyMarksAsItsInkShows) {
    // Lines set character by character in cells of 24 pixels, and what the reader made of
    // them: a dense run comes back with some of its marks or none.
    QFont font(u"DejaVu Sans Mono"_s);
    font.setPixelSize(18);
    constexpr int kCell = 24;
    struct Case {
        const char* name;
        QString printed;
        QString read;  // spread evenly over the printed cells
        char32_t mark;
        QString expected;
    };
    const QString hashes(40, u'#'), equals(30, u'=');
    const std::vector<Case> cases{
        {"a row of # read as nothing, named by its first marks", hashes, {}, U'#', hashes},
        {"a row of # read as nothing, no mark named", hashes, {}, 0, {}},
        {"a run of = after a prefix, read short", u"I: "_s + equals, u"I: ======"_s, 0,
         u"I: "_s + equals},
        {"a sum ending a line is no run", u"x = y + 1."_s, u"x = y + 1."_s, 0, u"x = y + 1."_s},
        {"an ellipsis of three dots stays", u"Loading..."_s, u"Loading..."_s, 0, u"Loading..."_s},
        {"letters after the run are no marks of it", u"==== Title"_s, u"===="_s, 0, u"===="_s},
    };
    for (const Case& c : cases) {
        const QImage image = setInCells(c.printed, font, kCell, 32);
        // The reader's places: its characters over the cells of the printed prefix, then
        // spread over the rest.
        const qsizetype prefix = c.read.indexOf(u'=') < 0 ? c.read.size() : c.read.indexOf(u'=');
        const double rest = double(c.printed.size() - prefix) /
                            double(std::max<qsizetype>(1, c.read.size() - prefix));
        Reading reading;
        for (qsizetype k = 0; k < c.read.size(); ++k) {
            const double at = k < prefix ? double(k) : double(prefix) + double(k - prefix) * rest;
            reading << ReadChar{c.read.at(k).unicode(),
                                0.9f,
                                {},
                                float(10 + at * kCell) / float(image.width()),
                                float(10 + (at + 0.8) * kCell) / float(image.width())};
        }
        runsOfMarksCounted(reading, image, c.mark);
        EXPECT_EQ(textOf(reading), c.expected) << c.name;
        if (c.read.isEmpty() && c.mark) {
            EXPECT_FALSE(firstMarksOfARun(image).isEmpty()) << c.name;
        }
    }
}

TEST(MarkShapes, SunAndSayAreTheShapePrinted) {
    // Each line printed, and read with 日 and 曰 the other way round (or as printed), the
    // other the runner-up: the shape of the ink decides, in a sans and a serif face. Where a
    // table cell's rule runs along the print's top, touching it, the reading stays.
    struct Case {
        QString printed, read;
        bool ruled = false;
    };
    const std::vector<Case> cases{
        {u"雖曰未學"_s, u"雖日未學"_s},       {u"吾日三省"_s, u"吾曰三省"_s},
        {u"吾日三省"_s, u"吾日三省"_s},       {u"子曰"_s, u"子日"_s},
        {u"中央日志"_s, u"中央日志"_s, true}, {u"子曰"_s, u"子曰"_s, true},
    };
    for (const QString& family : {u"Noto Sans CJK TC"_s, u"Noto Serif CJK TC"_s}) {
        QFont font(family);
        font.setPixelSize(32);
        constexpr int kCell = 40;
        for (const Case& c : cases) {
            QImage image = setInCells(c.printed, font, kCell, 48);
            if (c.ruled) {  // the rule's lower row on the print's top row
                int top = 0;
                auto blank = [&](int y) {
                    for (int x = 0; x < image.width(); ++x)
                        if (qGray(image.pixel(x, y)) < 128)
                            return false;
                    return true;
                };
                while (top + 1 < image.height() && blank(top))
                    ++top;
                QPainter(&image).fillRect(0, top - 1, image.width(), 2, Qt::black);
            }
            // The recognizer doubted: the other one is its runner-up.
            Reading reading;
            for (qsizetype k = 0; k < c.read.size(); ++k) {
                const char16_t ch = c.read.at(k).unicode();
                QList<char32_t> doubt;
                if (ch == u'日' || ch == u'曰')
                    doubt = {ch == u'日' ? U'曰' : U'日'};
                reading << ReadChar{ch, 0.9f, doubt, float(10 + kCell * k) / float(image.width()),
                                    float(10 + kCell * (k + 1) - 8) / float(image.width())};
            }
            sunOrSayByShape(reading, image);
            EXPECT_EQ(textOf(reading), c.printed)
                << family.toStdString() << ": " << c.read.toStdString();
        }
    }
}

TEST(MarkShapes, RulesReadAsDashesGoDashesOfThePrintStay) {
    // Lines of 40 pixels set in cells of 30: what is printed in them, a rule drawn or not,
    // and what the reader read at each cell with how sure it was.
    QFont font(u"Noto Sans CJK SC"_s);
    font.setPixelSize(24);
    constexpr int kCell = 30;
    struct Case {
        const char* name;
        QString printed;
        bool ruleUnderLastCell;
        QString read;
        float sure;
        QString expected;
    };
    const std::vector<Case> cases{
        {"a short rule under a header cell", u"bp "_s, true, u"bp一"_s, 0.95f, u"bp"_s},
        {"a rule beside Chinese print", u"說明 "_s, true, u"說明一"_s, 0.95f, u"說明"_s},
        {"一 of the print", u"第一章"_s, false, u"第一章"_s, 0.95f, u"第一章"_s},
        {"a dash of the print", u"a-b"_s, false, u"a-b"_s, 0.95f, u"a-b"_s},
        {"an unsure 一 beside a letter, nothing Chinese", u"X "_s, false, u"X一"_s, 0.6f, u"X"_s},
        {"a sure one stays", u"X "_s, false, u"X一"_s, 0.99f, u"X一"_s},
    };
    for (const Case& c : cases) {
        QImage image = setInCells(c.printed, font, kCell, 40);
        if (c.ruleUnderLastCell) {
            QPainter painter(&image);
            const int x = 10 + kCell * int(c.printed.size() - 1);
            painter.fillRect(x, 37, kCell - 4, 2, Qt::black);
        }
        Reading reading;
        for (qsizetype k = 0; k < c.read.size(); ++k)
            reading << ReadChar{c.read.at(k).unicode(),
                                c.sure,
                                {},
                                float(10 + kCell * k) / float(image.width()),
                                float(10 + kCell * (k + 1) - 4) / float(image.width())};
        rulesReadAsDashes(reading, image);
        EXPECT_EQ(textOf(reading), c.expected) << c.name;
    }
}

TEST(MarkShapes, ABulletTheReaderPassedOverIsPutInAsItsShape) {
    // Lines of 40 pixels: a bullet at the start, a gap, then the text the reader read
    // (placed from the text's start on); a line starting with a letter gets nothing.
    QFont font(u"Noto Sans CJK SC"_s);
    font.setPixelSize(28);
    struct Case {
        const char* name;
        std::function<void(QPainter&)> bullet;
        QString expected;
    };
    const QPolygon diamond{QPoint(14, 12), QPoint(22, 20), QPoint(14, 28), QPoint(6, 20)};
    const std::vector<Case> cases{
        {"hollow diamond",
         [&](QPainter& p) {
             p.setPen(QPen(Qt::black, 2));
             p.setBrush(Qt::NoBrush);
             p.drawPolygon(diamond);
         },
         u"◇每一页"_s},
        {"filled disc",
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             p.drawEllipse(QPoint(14, 20), 5, 5);
         },
         u"•每一页"_s},
        {"filled square",
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             p.drawRect(9, 15, 10, 10);
         },
         u"■每一页"_s},
        {"dash", [](QPainter& p) { p.fillRect(6, 19, 14, 3, Qt::black); }, u"–每一页"_s},
        {"a comma in the middle of its cell",
         [&](QPainter& p) {
             p.setFont(font);
             p.drawText(0, 22, u"，"_s);
         },
         u"每一页"_s},
        {"a letter the reader read",
         [&](QPainter& p) {
             p.setFont(font);
             p.drawText(4, 30, u"A"_s);
         },
         u"A每一页"_s},
    };
    for (const Case& c : cases) {
        QImage image(200, 40, QImage::Format_RGB888);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        c.bullet(painter);
        painter.setPen(Qt::black);
        painter.setFont(font);
        painter.drawText(40, 30, u"每一页"_s);
        painter.end();
        Reading reading;
        if (c.expected.startsWith(u'A'))
            reading << ReadChar{U'A', 0.9f, {}, 6.0f / 200, 20.0f / 200};
        for (int k = 0; k < 3; ++k)
            reading << ReadChar{QString(u"每一页"_s).toUcs4()[k],
                                0.9f,
                                {},
                                float(44 + 28 * k) / 200,
                                float(60 + 28 * k) / 200};
        bulletAsPrinted(reading, image);
        EXPECT_EQ(textOf(reading), c.expected) << c.name;
    }
    // A disc the reader read as the middle dot is the bullet; a dot of a middle dot's
    // size stays one.
    for (const auto& [radius, expected] :
         {std::pair{5, u"•每一页"_s}, std::pair{2, u"·每一页"_s}}) {
        QImage image(200, 40, QImage::Format_RGB888);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPoint(14, 20), radius, radius);
        painter.setPen(Qt::black);
        painter.setFont(font);
        painter.drawText(40, 30, u"每一页"_s);
        painter.end();
        Reading reading{ReadChar{U'·', 0.9f, {}, 8.0f / 200, 20.0f / 200}};
        for (int k = 0; k < 3; ++k)
            reading << ReadChar{QString(u"每一页"_s).toUcs4()[k],
                                0.9f,
                                {},
                                float(44 + 28 * k) / 200,
                                float(60 + 28 * k) / 200};
        bulletAsPrinted(reading, image);
        EXPECT_EQ(textOf(reading), expected) << radius;
    }
}

TEST(CombineReadings, NoCharacterIsTakenFromAnotherPlaceOfTheLine) {
    // Tesseract read 說 far to the right of where PP-OCR read 進 (its reading of the line
    // slipped); PP-OCR was unsure of 進, Tesseract sure of 說: 進 stays.
    // A line of ten characters, each a tenth of it.
    auto reading = [](const QString& text, float confidence, int firstAt = 0) {
        Reading out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const float left = float((i == 0 ? firstAt : i)) / 10;
            out << ReadChar{text[i].unicode(), confidence, {}, left, left + 0.1f};
        }
        return out;
    };
    Reading paddle = reading(u"進行變量爲一二三四五"_s, 0.99f);
    paddle[0].confidence = 0.4f;
    const auto knows = [](char32_t) { return true; };
    EXPECT_EQ(combineReadings(paddle, reading(u"說行變量爲一二三四五"_s, 0.95f, 6), knows),
              u"進行變量爲一二三四五"_s);
    // Nor is the slipped reading a disagreement at PP-OCR's place.
    EXPECT_FALSE(
        combinedReading(paddle, reading(u"說行變量爲一二三四五"_s, 0.95f, 6), knows)[0].disagreed);
    // Read at the same place, Tesseract's surer reading wins as before.
    EXPECT_EQ(combineReadings(paddle, reading(u"說行變量爲一二三四五"_s, 0.95f), knows),
              u"說行變量爲一二三四五"_s);
}

TEST(CombineReadings, WhatEachReaderAloneSawStandsWhereItWasPrinted) {
    // PP-OCR lacks 稱 and read 名。; Tesseract missed the mark and read 名稱. Each reader's
    // own characters keep their order; between them, where they stood on the line decides.
    const auto knows = [](char32_t c) { return c != U'稱' && c != U'們'; };
    auto placed = [](const QString& text, const QList<float>& lefts) {
        Reading out;
        for (qsizetype i = 0; i < text.size(); ++i)
            out << ReadChar{text[i].unicode(), 0.95f, {}, lefts[i], lefts[i] + 0.1f};
        return out;
    };
    struct Case {
        Reading paddle, tesseract;
        QString combined;
    };
    const Case cases[] = {
        {placed(u"名。"_s, {0.0f, 0.2f}), placed(u"名稱"_s, {0.0f, 0.1f}), u"名稱。"_s},
        {placed(u"組，"_s, {0.0f, 0.1f}), placed(u"組稱"_s, {0.0f, 0.2f}), u"組，稱"_s},
        {placed(u"我，。"_s, {0.0f, 0.1f, 0.4f}), placed(u"我們稱"_s, {0.0f, 0.2f, 0.3f}),
         u"我，們稱。"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combineReadings(c.paddle, c.tesseract, knows), c.combined)
            << c.combined.toStdString();
}

TEST(CtcDecoder, RepeatsAndBlanksGoEachCharacterKeepsItsPlaceAndRunnersUp) {
    const QStringList keys = {u"甲"_s, u"乙"_s, u"丙"_s};  // classes 1..3; 4 is the space
    // Steps: 甲 甲 blank 甲 乙(丙 likely too) space blank — five of the eight steps cover
    // the line, the rest is padding.
    const std::vector<std::vector<float>> steps = {
        {0.0f, 0.9f, 0.1f, 0.0f, 0.0f}, {0.0f, 0.8f, 0.2f, 0.0f, 0.0f},
        {0.9f, 0.1f, 0.0f, 0.0f, 0.0f}, {0.1f, 0.9f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.6f, 0.4f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    std::vector<float> flat;
    for (const auto& s : steps)
        flat.insert(flat.end(), s.begin(), s.end());
    const Reading r = decodeCtc({flat.data(), steps.size(), 5, 5.0}, keys);
    ASSERT_EQ(textOf(r), u"甲甲乙"_s);  // the space at the end is dropped
    EXPECT_FLOAT_EQ(r[0].left, 0.0f);
    EXPECT_FLOAT_EQ(r[0].right, 0.4f);  // held over two steps of five
    EXPECT_FLOAT_EQ(r[2].left, 0.8f);
    EXPECT_FLOAT_EQ(r[2].confidence, 0.6f);
    EXPECT_EQ(r[2].alternatives, QList<char32_t>{U'丙'});
    EXPECT_NEAR(meanConfidence(r), (0.9 + 0.9 + 0.6) / 3, 1e-6);
}

TEST(RecognizerInput, LinesOfLikeShapeShareABatchWithinItsWidth) {
    const std::vector<double> ratios = {40, 2, 3, 41, 2.5, 60, 60, 60};
    const std::vector<RecognizerBatch> batches = planBatches(ratios);
    std::vector<int> seen(ratios.size());
    for (const RecognizerBatch& b : batches) {
        double widest = 0;
        for (size_t i : b.lines) {
            ++seen[i];
            widest = std::max(widest, ratios[i]);
            EXPECT_LE(lineInputWidth(ratios[i], b.width), b.width);
        }
        // Never narrower than the model's trained width, nor much wider than its widest.
        EXPECT_GE(b.width, 320);
        EXPECT_LE(b.width, std::max(320, int(std::ceil(widest * kRecognizerLineHeight))));
        EXPECT_LE(double(b.lines.size()) * b.width, 3600.0 + b.width);
    }
    EXPECT_EQ(std::ranges::count(seen, 1), qsizetype(ratios.size()));
    // The three short lines share the first batch.
    EXPECT_EQ(batches.front().lines.size(), 3u);
}

}  // namespace
}  // namespace moye
