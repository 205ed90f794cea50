#include "ocr/PageOutput.h"
#include "ocr/ProofLinks.h"
#include "ocr/Recognition.h"
#include "ocr/ResultAssembly.h"

#include <gtest/gtest.h>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Every span names the text of its entry in its line, and the lines are those the pane
// has always shown.
TEST(PaneLines, SpansCoverEachEntrysTextInTheLinesThePaneShows) {
    const QString reply =
        uR"({"words_result":[{"words":"甲乙","location":{"top":10,"left":300}},)"
        uR"({"words":"丙","location":{"top":50,"left":305}},)"
        uR"({"words":"","location":{"top":90,"left":302}},)"
        uR"({"words":"丁戊己","location":{"top":10,"left":100}}]})"_s;
    const QList<RecognizedWords> words = *parseWordsResult(reply);
    // An empty entry still gets its separator, as the pane has always shown it.
    struct Case {
        QList<PaneLine> lines;
        QStringList texts;
    };
    const Case cases[] = {
        {resultPaneLines(reply, false, true), {u"甲乙"_s, u"丙"_s, u""_s, u"丁戊己"_s}},
        {resultPaneLines(reply, true, true), {u"甲乙X丙X"_s, u"丁戊己"_s}},
        {resultPaneLines(reply, true, false), {u"丁戊己"_s, u"甲乙X丙X"_s}},
        {{columnPaneLine(words, 5, 3)}, {u"列4 甲乙X丙XX丁戊己"_s}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.lines.size(), c.texts.size());
        qsizetype spans = 0;
        for (qsizetype l = 0; l < c.lines.size(); ++l) {
            EXPECT_EQ(c.lines[l].text, c.texts[l]);
            for (const EntrySpan& span : c.lines[l].spans) {
                EXPECT_EQ(c.lines[l].text.mid(span.offset, span.length), words[span.entry].words);
                ++spans;
            }
        }
        EXPECT_EQ(spans, words.size());  // every entry once
    }
    EXPECT_EQ(resultLines(reply, true, true), cases[1].texts);
    const PaneLine column = columnPaneLine(words, 5, 3);
    EXPECT_EQ(column.spans[1].offset, 6);  // after "列4 " and "甲乙X"
    EXPECT_EQ(column.spans[3].offset, 9);

    // A refusal is shown but is no one's text.
    const QList<PaneLine> refused = resultPaneLines(
        uR"({"error_code":18,"error_msg":"Open api qps request limit reached"})"_s, false, true);
    ASSERT_EQ(refused.size(), 2);
    EXPECT_TRUE(refused[0].spans.isEmpty() && refused[1].spans.isEmpty());
}

PlacedLine entry(const QString& text, const QStringList& chars) {
    PlacedLine line{.text = text};
    for (const QString& c : chars)
        line.chars << PlacedChar{c, QRect(0, 0, 10, 10), 0.5};
    return line;
}

TEST(CharOffsets, FollowTheTextAndRefuseCharactersThatDoNotSpellIt) {
    struct Case {
        PlacedLine line;
        QList<qsizetype> offsets;
    };
    const Case cases[] = {
        {entry(u"甲乙"_s, {u"甲"_s, u"乙"_s}), {0, 1}},
        {entry(u"on the"_s, {u"o"_s, u"n"_s, u"t"_s, u"h"_s, u"e"_s}),
         {0, 1, 3, 4, 5}},                                       // spaces left out
        {entry(u"a b"_s, {u"a"_s, u" "_s, u"b"_s}), {0, 1, 2}},  // the space given
        {entry(u"𠀀字"_s, {u"𠀀"_s, u"字"_s}), {0, 2}},          // two units, then one
        {entry(u"甲乙"_s, {u"甲"_s, u"丙"_s}), {}},              // another reading
        {entry(u"甲"_s, {u"甲"_s, u"乙"_s}), {}},                // more than the text
    };
    for (const Case& c : cases)
        EXPECT_EQ(charOffsets(c.line), c.offsets) << c.line.text.toStdString();
}

TEST(CropAround, HoldsTheCharacterWithItsNeighboursInsideThePicture) {
    const QImage picture(400, 100, QImage::Format_RGB32);
    // A character at the left edge of a horizontal line: cut at the picture's edge,
    // two characters' room to its right, not much above or below.
    const CharCrop crop = cropAround(picture, QRect(2, 40, 20, 20), QRect(0, 35, 300, 30));
    EXPECT_EQ(crop.mark, QRect(2, 5, 20, 20));
    EXPECT_EQ(crop.picture.size(), QSize(2 + 20 + 40, 30));
    // Along a vertical line.
    const CharCrop column = cropAround(picture, QRect(200, 40, 20, 20), QRect(195, 0, 30, 100));
    EXPECT_EQ(column.picture.width(), 30);
    EXPECT_EQ(column.picture.height(), 100);
    EXPECT_TRUE(QRect(QPoint(), column.picture.size()).contains(column.mark));
}

TEST(SentOffset, IsWhereThePictureSentWasCut) {
    const QImage working(700, 300, QImage::Format_RGB32);
    const QList<qint32> markers = {0, 50, 120};
    const EdgeRect selection{10, 20, 200, 280};
    struct Case {
        bool partial;
        int column;
        QPoint offset;
    };
    for (const Case& c : {Case{false, 0, {}}, Case{true, 0, {10, 20}}, Case{false, 2, {50, 0}},
                          Case{true, 2, {60, 20}}}) {
        const SendSource source{.working = working,
                                .view = working,
                                .partial = c.partial,
                                .selection = selection,
                                .markers = markers,
                                .column = c.column};
        EXPECT_EQ(sentOffset(source), c.offset);
        // The offset and the cut agree: the cut is the picture at that place.
        EXPECT_TRUE(QRect(QPoint(), working.size())
                        .contains(QRect(c.offset, pictureToSend(source).size())));
    }
}

class Links : public ::testing::Test {
protected:
    QTextDocument document;
    ProofLinks links{&document};

    // The pane's text with a line tied to each of its paragraphs.
    void tieParagraphs(const QString& text) {
        document.setPlainText(text);
        links.startLines({100, 100});
        int y = 0;
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next(), y += 10)
            links.addLine(QRect(0, y, 100, 10), b.position(), b.position() + b.length() - 1);
    }
    QString lineText(int line) const {
        const auto range = links.lineText(line);
        if (!range)
            return u"<gone>"_s;
        QTextCursor c(const_cast<QTextDocument*>(&document));
        c.setPosition(range->first);
        c.setPosition(range->second, QTextCursor::KeepAnchor);
        return c.selectedText();
    }
    void insert(int at, const QString& text) {
        QTextCursor c(&document);
        c.setPosition(at);
        c.insertText(text);
        links.settle(at, 0, int(text.size()));
    }
    void remove(int from, int to) {
        QTextCursor c(&document);
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        links.settle();
    }
};

TEST_F(Links, LinesFollowEditsAndALineEditedAwayLosesOnlyItsOwnTie) {
    tieParagraphs(u"甲乙\n丙丁\n戊己"_s);
    insert(0, u"前言\n"_s);  // an edit before every line
    EXPECT_EQ(lineText(0), u"甲乙"_s);
    EXPECT_EQ(lineText(2), u"戊己"_s);
    EXPECT_EQ(links.lineAt(document.find(u"丁"_s).position()), 1);

    insert(document.find(u"丙"_s).selectionStart(), u"〔"_s);  // typed at a line's start
    insert(document.find(u"丁"_s).selectionEnd(), u"〕"_s);    // and at its end
    EXPECT_EQ(lineText(1), u"〔丙丁〕"_s);
    // A paragraph typed before a line key by key, and one after it.
    for (const QString& key : {u"新"_s, u"段"_s, u"\n"_s})
        insert(document.find(u"戊"_s).selectionStart(), key);
    insert(document.find(u"己"_s).selectionEnd(), u"\n又一段"_s);  // pasted
    EXPECT_EQ(lineText(2), u"戊己"_s);

    const int second = document.find(u"〔丙丁〕"_s).selectionStart();
    remove(second, second + 4);  // the second line's text deleted
    EXPECT_EQ(lineText(1), u"<gone>"_s);
    insert(second, u"新"_s);  // and something else typed there: still no tie
    EXPECT_EQ(lineText(1), u"<gone>"_s);
    EXPECT_EQ(lineText(0), u"甲乙"_s);
    EXPECT_EQ(lineText(2), u"戊己"_s);
    EXPECT_EQ(links.lineAt(second), -1);                     // "新" belongs to no line
    insert(document.find(u"戊"_s).selectionEnd(), u"\n"_s);  // a line broken in two
    EXPECT_EQ(lineText(2), u"己"_s);

    // In a column's line the label and the separators belong to the lines beside them.
    document.setPlainText(u"列1 甲乙X丙"_s);
    links.startLines({100, 100});
    links.addLine(QRect(0, 0, 10, 20), 3, 5);
    links.addLine(QRect(0, 20, 10, 10), 6, 7);
    EXPECT_EQ(links.lineAt(0), 0);
    EXPECT_EQ(links.lineAt(5), 0);
    EXPECT_EQ(links.lineAt(7), 1);
}

TEST_F(Links, TheProgramsOwnLinesJoinNoLineAtTheirEdge) {
    tieParagraphs(u"甲乙"_s);
    // Appended after the last line and put in above the first one, as the assembly does.
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    links.insertByProgram(end.position(), [&] { end.insertText(u"\n丁"_s); });
    links.insertByProgram(0, [&] { QTextCursor(&document).insertText(u"列1 \n"_s); });
    EXPECT_EQ(lineText(0), u"甲乙"_s);
    // Typing at the line's ends afterwards still joins it.
    insert(document.find(u"甲"_s).selectionStart(), u"〔"_s);
    EXPECT_EQ(lineText(0), u"〔甲乙"_s);
}

TEST_F(Links, DoubtfulCharactersStayOnTheirCharacterUntilReplaced) {
    document.setPlainText(u"甲乙丙\n丁𠀀戊"_s);
    const int second = document.find(u"乙"_s).selectionStart();
    const int rare = document.find(u"𠀀"_s).selectionStart();
    links.addDoubt(rare, 2, {0.4, {}});
    links.addDoubt(second, 1, {0.6, {}});
    EXPECT_EQ(links.doubtRanges(), (QList<std::pair<int, int>>{{1, 2}, {rare, rare + 2}}));

    insert(second + 1, u"X"_s);  // typed right after: not taken in
    insert(second, u"Y"_s);      // right before: not taken in either
    EXPECT_EQ(links.doubtRanges().constFirst(), std::pair(second + 1, second + 2));
    // From the top: the first, the next, then round again.
    const int first = links.nextDoubt(-1);
    EXPECT_EQ(links.doubtText(first)->first, second + 1);
    const int next = links.nextDoubt(second + 1);
    EXPECT_EQ(links.doubtText(next)->first, rare + 2);
    EXPECT_EQ(links.nextDoubt(rare + 2), first);
    EXPECT_DOUBLE_EQ(links.doubt(next).confidence, 0.4);

    // The doubtful character replaced by the right one: its mark goes, the other stays.
    QTextCursor c(&document);
    c.setPosition(second + 1);
    c.setPosition(second + 2, QTextCursor::KeepAnchor);
    c.insertText(u"己"_s);
    links.settle();
    EXPECT_EQ(links.doubtCount(), 1);
    EXPECT_EQ(links.doubtRanges(), (QList<std::pair<int, int>>{{rare + 2, rare + 4}}));
    // Half of a two-unit character gone takes its mark too.
    remove(rare + 3, rare + 4);
    EXPECT_TRUE(links.doubtRanges().isEmpty());
    EXPECT_EQ(links.nextDoubt(0), -1);
}

TEST_F(Links, AClearedPaneLetsEveryTieGo) {
    tieParagraphs(u"甲乙\n丙丁"_s);
    links.addDoubt(0, 1, {0.3, {}});
    document.clear();
    links.settle();
    EXPECT_FALSE(links.lineText(0));
    EXPECT_FALSE(links.lineText(1));
    EXPECT_EQ(links.doubtCount(), 0);
    EXPECT_EQ(links.lineCount(), 2);  // the boxes stay, without their text
}

}  // namespace
}  // namespace moye
