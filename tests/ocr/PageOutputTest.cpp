// The command line's output formats: the lines with places read from a reply, and the
// JSON and hOCR documents written from them.
#include "ocr/PageOutput.h"
#include "ocr/ResultAssembly.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(PageOutput, FormatNamesAndExtensions) {
    EXPECT_EQ(outputFormatNamed(u"txt"_s), OutputFormat::Text);
    EXPECT_EQ(outputFormatNamed(u"JSON"_s), OutputFormat::Json);
    EXPECT_EQ(outputFormatNamed(u"hOCR"_s), OutputFormat::Hocr);
    for (const QString& other : {u""_s, u"xml"_s, u"text"_s, u"html"_s})
        EXPECT_FALSE(outputFormatNamed(other)) << other.toStdString();
    for (const QString& name : outputFormatNames())
        EXPECT_EQ(outputExtension(*outputFormatNamed(name)), name);
}

// The cloud's forms: "probability" of a line is an object, "chars" carry "char" and
// "location"; the embedded service adds each character's probability as a number, its
// runners-up and where the two readers disagreed.
const QString kReply =
    uR"({"log_id":1,"words_result_num":3,"words_result":[
    {"words":"天地","location":{"left":200,"top":10,"width":30,"height":60},
     "probability":{"average":0.9,"min":0.8,"variance":0.01},
     "chars":[{"char":"天","location":{"left":200,"top":10,"width":30,"height":30},"probability":0.8,
               "alternatives":["夭","大","天","夭","ab"," ",7]},
              {"char":"地","location":{"left":200,"top":40,"width":30,"height":30},
               "disagreed":true,"alternatives":["池"]}]},
    {"words":"玄黄","location":{"left":202,"top":80,"width":30,"height":60}},
    {"words":"宇宙","location":{"left":100,"top":12,"width":30,"height":60},
     "probability":{"average":1.5}}]})"_s;

TEST(PageOutput, LinesOfAReplyWithWhatEachEntryGives) {
    const std::optional<QList<PlacedLine>> lines = placedLines(kReply);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 3);
    EXPECT_EQ(lines->at(0).box, QRect(200, 10, 30, 60));
    EXPECT_DOUBLE_EQ(lines->at(0).confidence, 0.9);
    ASSERT_EQ(lines->at(0).chars.size(), 2);
    EXPECT_EQ(lines->at(0).chars[0].text, u"天"_s);
    EXPECT_EQ(lines->at(0).chars[1].box, QRect(200, 40, 30, 30));
    EXPECT_DOUBLE_EQ(lines->at(0).chars[0].confidence, 0.8);
    EXPECT_LT(lines->at(0).chars[1].confidence, 0);  // not given
    // Runners-up: single characters other than the one read, each once.
    EXPECT_EQ(lines->at(0).chars[0].alternatives, (QStringList{u"夭"_s, u"大"_s}));
    EXPECT_FALSE(lines->at(0).chars[0].disagreed);
    EXPECT_TRUE(lines->at(0).chars[1].disagreed);
    EXPECT_EQ(lines->at(0).chars[1].alternatives, QStringList{u"池"_s});
    EXPECT_LT(lines->at(1).confidence, 0);
    EXPECT_LT(lines->at(2).confidence, 0);  // out of range: not believed
    EXPECT_TRUE(lines->at(1).chars.isEmpty());

    const std::optional<QList<PlacedLine>> basic =
        placedLines(uR"({"words_result":[{"words":"一行"}]})"_s);
    ASSERT_TRUE(basic);
    EXPECT_TRUE(basic->at(0).box.isEmpty());
    EXPECT_FALSE(
        placedLines(uR"({"error_code":17,"error_msg":"Open api daily request limit reached"})"_s));
}

TEST(PageOutput, VerticalColumnsAgreeWithTheTextOfTheVerticalMode) {
    const QList<PlacedLine> entries = *placedLines(kReply);
    for (const bool rightToLeft : {true, false}) {
        const QList<PlacedLine> columns = verticalPlacedLines(entries, rightToLeft);
        const QStringList text = resultLines(kReply, true, rightToLeft);
        QStringList texts;
        for (const PlacedLine& column : columns)
            texts << column.text;
        EXPECT_EQ(texts, text) << rightToLeft;
        const PlacedLine& joined = columns[rightToLeft ? 0 : 1];
        EXPECT_EQ(joined.text, u"天地X玄黄"_s);
        EXPECT_EQ(joined.box, QRect(200, 10, 32, 130));
        EXPECT_EQ(joined.chars.size(), 2);
        EXPECT_DOUBLE_EQ(joined.confidence, 0.9);  // the one entry that gave one
    }
}

TEST(PageOutput, BoxesMovedAndScaledBackToTheFile) {
    PlacedLine line{u"天地"_s,
                    QRect(0, 0, 10, 20),
                    -1,
                    {{u"天"_s, QRect(0, 0, 10, 10), -1}, {u"地"_s, {}, -1}}};
    movePlaced(line, QPoint(30, 0));
    EXPECT_EQ(line.box, QRect(30, 0, 10, 20));
    EXPECT_EQ(line.chars[0].box, QRect(30, 0, 10, 10));
    EXPECT_TRUE(line.chars[1].box.isEmpty());  // no place stays no place

    PlacedPage page{u"a.png"_s, 0, QSize(100, 50), {line}};
    scalePage(page, QSize(300, 150));
    EXPECT_EQ(page.size, QSize(300, 150));
    EXPECT_EQ(page.lines[0].box, QRect(90, 0, 30, 60));
    EXPECT_EQ(page.lines[0].chars[0].box, QRect(90, 0, 30, 30));
}

TEST(PageOutput, JsonLeavesOutWhatTheServiceDidNotGive) {
    PlacedPage page{u"书.pdf"_s, 2, QSize(300, 200), *placedLines(kReply)};
    page.lines << PlacedLine{u"无位置"_s};
    const QJsonObject document =
        QJsonDocument::fromJson(jsonDocument(u"书.pdf"_s, {page}, false)).object();
    EXPECT_EQ(document[u"file"_s].toString(), u"书.pdf"_s);
    const QJsonObject p = document[u"pages"_s].toArray()[0].toObject();
    EXPECT_EQ(p[u"page"_s].toInt(), 2);
    EXPECT_EQ(p[u"width"_s].toInt(), 300);
    EXPECT_EQ(p[u"height"_s].toInt(), 200);
    const QJsonArray lines = p[u"lines"_s].toArray();
    ASSERT_EQ(lines.size(), 4);
    const QJsonObject first = lines[0].toObject();
    EXPECT_EQ(first[u"box"_s].toObject()[u"left"_s].toInt(), 200);
    EXPECT_EQ(first[u"box"_s].toObject()[u"height"_s].toInt(), 60);
    EXPECT_DOUBLE_EQ(first[u"confidence"_s].toDouble(), 0.9);
    const QJsonArray chars = first[u"chars"_s].toArray();
    EXPECT_EQ(chars[0].toObject()[u"char"_s].toString(), u"天"_s);
    EXPECT_DOUBLE_EQ(chars[0].toObject()[u"confidence"_s].toDouble(), 0.8);
    EXPECT_FALSE(chars[1].toObject().contains(u"confidence"_s));
    EXPECT_EQ(chars[0].toObject()[u"alternatives"_s].toArray(), QJsonArray({u"夭"_s, u"大"_s}));
    EXPECT_FALSE(chars[0].toObject().contains(u"disagreed"_s));
    EXPECT_TRUE(chars[1].toObject()[u"disagreed"_s].toBool());
    EXPECT_FALSE(lines[1].toObject().contains(u"chars"_s));  // none given
    const QJsonObject last = lines[3].toObject();
    EXPECT_EQ(last.keys(), QStringList{u"text"_s});
}

// The elements of an hOCR document with a class, in document order, each with all the
// text inside it.
struct HocrElement {
    QString cls, title, text, lang;
};
QList<HocrElement> hocrElements(const QByteArray& document, QString* error) {
    QList<HocrElement> elements;
    QXmlStreamReader xml(document);
    QList<qsizetype> open;  // the classed elements still open, by index
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString cls = xml.attributes().value(u"class"_s).toString();
            if (!cls.isEmpty()) {
                elements << HocrElement{cls,
                                        xml.attributes().value(u"title"_s).toString(),
                                        {},
                                        xml.attributes().value(u"lang"_s).toString()};
                open << elements.size() - 1;
            } else {
                open << -1;
            }
        } else if (xml.isEndElement()) {
            open.removeLast();
        } else if (xml.isCharacters()) {
            for (qsizetype index : open)
                if (index >= 0)
                    elements[index].text += xml.text().toString();
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return elements;
}

QRect bboxOf(const QString& title) {
    const QRegularExpressionMatch m =
        QRegularExpression(u"bbox (\\d+) (\\d+) (\\d+) (\\d+)"_s).match(title);
    if (!m.hasMatch())
        return {};
    return QRect(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                 QPoint(m.captured(3).toInt() - 1, m.captured(4).toInt() - 1));
}

TEST(PageOutput, HocrPagesLinesAndWordsWithTheirBoxes) {
    // A Latin line with placed letters, a CJK line, one without places and markup-like text.
    PlacedLine latin{u"ab c"_s, QRect(10, 100, 40, 12), 0.9, {}};
    latin.chars = {{u"a"_s, QRect(10, 100, 8, 12), 0.9},
                   {u"b"_s, QRect(18, 100, 8, 12), 0.7},
                   {u" "_s, {}, -1},
                   {u"c"_s, QRect(42, 100, 8, 12), 0.95}};
    // The characters of a reading may leave out the spaces its text has.
    PlacedLine spaced{u"ok 好"_s, QRect(10, 120, 40, 12), -1, {}};
    spaced.chars = {{u"o"_s, QRect(10, 120, 8, 12), -1},
                    {u"k"_s, QRect(18, 120, 8, 12), -1},
                    {u"好"_s, QRect(34, 120, 12, 12), -1}};
    const QList<PlacedPage> pages = {
        {u"a \"b\".png"_s, 0, QSize(300, 200), *placedLines(kReply) + QList{latin, spaced}},
        {u"doc.pdf"_s, 1, QSize(80, 60), {PlacedLine{u"<&>"_s}}},
        {u"empty.png"_s, 0, QSize(20, 20), {}}};
    const QByteArray document = hocrDocument(pages, u"zh"_s);
    QString error;
    const QList<HocrElement> elements = hocrElements(document, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString() << document.toStdString();
    EXPECT_TRUE(document.contains("xml:lang=\"zh\"")) << document.toStdString();

    QList<HocrElement> pageElements, lineElements, wordElements;
    for (const HocrElement& e : elements) {
        if (e.cls == u"ocr_page"_s)
            pageElements << e;
        else if (e.cls == u"ocr_line"_s)
            lineElements << e;
        else if (e.cls == u"ocrx_word"_s)
            wordElements << e;
    }
    ASSERT_EQ(pageElements.size(), 3);
    EXPECT_EQ(bboxOf(pageElements[0].title), QRect(0, 0, 300, 200));
    EXPECT_TRUE(pageElements[0].title.startsWith(u"image \"a \\\"b\\\".png\"; "_s))
        << pageElements[0].title.toStdString();
    EXPECT_TRUE(pageElements[2].title.contains(u"ppageno 2"_s));
    ASSERT_EQ(lineElements.size(), 6);
    EXPECT_EQ(bboxOf(lineElements[0].title), QRect(200, 10, 30, 60));
    EXPECT_EQ(bboxOf(lineElements[3].title), QRect(10, 100, 40, 12));
    EXPECT_EQ(lineElements[5].text.trimmed(), u"<&>"_s);  // escaped, read back as it was
    EXPECT_TRUE(lineElements[5].title.isEmpty());         // no box: no bbox

    // 天 and 地 each a word; "ab" and "c" words of their letters; x_wconf the lowest.
    ASSERT_EQ(wordElements.size(), 6);
    EXPECT_EQ(wordElements[0].text, u"天"_s);
    EXPECT_TRUE(wordElements[0].title.contains(u"x_wconf 80"_s));
    EXPECT_FALSE(wordElements[1].title.contains(u"x_wconf"_s));  // its confidence unknown
    EXPECT_EQ(wordElements[2].text, u"ab"_s);
    EXPECT_EQ(bboxOf(wordElements[2].title), QRect(10, 100, 16, 12));
    EXPECT_TRUE(wordElements[2].title.contains(u"x_wconf 70"_s));
    EXPECT_EQ(wordElements[3].text, u"c"_s);
    EXPECT_EQ(lineElements[3].text.simplified(), u"ab c"_s);
    EXPECT_EQ(wordElements[4].text, u"ok"_s);
    EXPECT_EQ(wordElements[5].text, u"好"_s);
    EXPECT_EQ(lineElements[4].text.simplified(), u"ok 好"_s);
    EXPECT_EQ(lineElements[0].text.simplified(), u"天地"_s);  // no space put in
    int paragraphs = 0;
    for (const HocrElement& e : elements) {
        if (e.cls == u"ocr_par"_s) {
            EXPECT_EQ(e.lang, u"zh"_s);
            ++paragraphs;
        }
    }
    EXPECT_EQ(paragraphs, 2);  // none on the empty page
}

}  // namespace
}  // namespace moye
