#include "engine/LocalOcrService.h"
#include "engine/TestPages.h"
#include "fakes/FakeService.h"
#include "net/LocalNetworkAccess.h"
#include "support/ShellFixture.h"
#include "view/ImageView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

QImage white(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

class ProofWindow : public ShellFixture {
protected:
    QPlainTextEdit* memo() const { return find<QPlainTextEdit>("Memo1"); }
    ImageView* view() const { return find<ImageView>("Image1"); }
    QString selected() const { return memo()->textCursor().selectedText(); }

    // A click on the picture at the middle of a line's box, as the user aims at it.
    void clickBox(int line) {
        QTest::mouseClick(view(), Qt::LeftButton, {}, view()->boxInView(line).center());
    }
    // The caret put in a paragraph of the upper pane by the keyboard.
    void caretToParagraph(int paragraph) {
        memo()->setFocus();
        QTest::keyClick(memo(), Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < paragraph; ++i)
            QTest::keyClick(memo(), Qt::Key_Down);
        QTest::keyClick(memo(), Qt::Key_Right);
    }
    // Text typed into the upper pane (characters an input method would give).
    void typeInMemo(const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(memo(), &press);
        }
    }
    void pressInMemo(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        memo()->setFocus();
        QTest::keyClick(memo(), key, modifiers);
    }
};

// The embedded service reads a rendered page; its lines' boxes are tied to the text.
class ProofOnThePage : public ProofWindow {
protected:
    LocalOcrService service;
    LocalNetworkAccess local{service};
    TestPage page = horizontalPage(simplifiedParagraphLines().mid(0, 4), 28, 14);

    void SetUp() override {
        settings.OcrServiceHost = u"local:"_s;
        networkOverride = &local;
    }
};

TEST_F(ProofOnThePage, ABoxSelectsItsLineAndTheCaretOutlinesItsBoxThroughEditsAndZoom) {
    start();
    paste(page.image);
    click("Button2");
    const QStringList read = lines("Memo1");
    ASSERT_EQ(read.size(), 4) << read.join(u'\n').toStdString();

    pressInMemo(Qt::Key_L, Qt::ControlModifier);  // the key of "显示文字行框"
    EXPECT_TRUE(find<QAction>("LineBoxes1")->isChecked());
    ASSERT_TRUE(view()->boxesShown());
    // The boxes lie on the page's lines, top to bottom, each in its own band.
    for (int line = 0; line < 4; ++line) {
        const QRect box = view()->boxInView(line);
        EXPECT_TRUE(page.image.rect().contains(box)) << line;
        if (line > 0) {
            EXPECT_GT(box.top(), view()->boxInView(line - 1).bottom()) << line;
        }
    }

    clickBox(2);
    EXPECT_EQ(selected(), read[2]);
    EXPECT_EQ(view()->currentBox(), 2);

    // A new paragraph typed before all lines, and text typed inside the second one.
    caretToParagraph(0);
    QTest::keyClick(memo(), Qt::Key_Home);
    typeInMemo(u"前言"_s);
    QTest::keyClick(memo(), Qt::Key_Return);
    caretToParagraph(2);
    typeInMemo(u"补"_s);
    clickBox(2);
    EXPECT_EQ(selected(), read[2]);
    clickBox(1);
    EXPECT_EQ(selected(), read[1].left(1) + u"补"_s + read[1].mid(1));

    // The caret in the fourth line (the fifth paragraph now) outlines the fourth box.
    caretToParagraph(4);
    EXPECT_EQ(view()->currentBox(), 3);

    // Zoomed in, the boxes grow with the picture and still select their lines.
    const QRect before = view()->boxInView(3);
    click("Button31");
    const QRect after = view()->boxInView(3);
    EXPECT_NEAR(after.left(), before.left() * 1.1, 2);
    EXPECT_NEAR(after.width(), before.width() * 1.1, 2);
    clickBox(0);
    EXPECT_EQ(selected(), read[0]);

    // The first line deleted: its box stays on the picture but selects nothing.
    caretToParagraph(1);
    QTest::keyClick(memo(), Qt::Key_Home);
    QTest::keyClick(memo(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(memo(), Qt::Key_Delete);
    EXPECT_EQ(lines("Memo1")[1], QString());
    clickBox(0);
    EXPECT_EQ(selected(), QString());
    clickBox(3);
    EXPECT_EQ(selected(), read[3]);

    // A new picture takes the boxes away.
    paste(white({200, 100}));
    EXPECT_EQ(view()->boxInView(0), QRect());
}

TEST_F(ProofOnThePage, TheCaretScrollsThePictureToItsLine) {
    // A long page in a small view: the last line lies below what the view shows.
    page = horizontalPage(simplifiedParagraphLines().mid(0, 12), 40, 60);
    start();
    window->resize(900, 500);
    paste(page.image);
    click("Button2");
    ASSERT_GE(lines("Memo1").size(), 8);
    choose("LineBoxes1");
    auto* scroll = find<QScrollArea>("ScrollBox1");
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    caretToParagraph(lines("Memo1").size() - 1);
    const int last = view()->currentBox();
    ASSERT_GE(last, 0);
    const QRect shown(
        QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value()),
        scroll->viewport()->size());
    const QRect box = view()->boxInView(last).translated(view()->pos());
    EXPECT_TRUE(shown.intersects(box)) << box.top() << " not in " << shown.top();
}

// The cloud's whole-page reading gives places and, asked for them, each character's
// confidence.
class Doubtful : public ProofWindow {
protected:
    FakeService cloud;

    void SetUp() override {
        settings.OcrServiceHost = cloud.address();
        settings.CloudServiceHost = cloud.address();
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on(u"/rest/2.0/ocr/v1/general"_s, {.body = reply()});
    }
    static QByteArray column(const QString& words, int left, const QList<double>& confidence) {
        QByteArray chars;
        for (qsizetype i = 0; i < words.size(); ++i)
            chars += (i ? "," : "") +
                     u"{\"char\":\"%1\",\"location\":{\"left\":%2,\"top\":%3,"
                     "\"width\":30,\"height\":30},\"probability\":%4}"_s.arg(words[i])
                         .arg(left)
                         .arg(10 + 32 * i)
                         .arg(confidence[i])
                         .toUtf8();
        return u"{\"words\":\"%1\",\"location\":{\"left\":%2,\"top\":10,\"width\":30,"
               "\"height\":%3},\"chars\":["_s.arg(words)
                   .arg(left)
                   .arg(32 * words.size())
                   .toUtf8() +
               chars + "]}";
    }
    static QByteArray reply() {
        return "{\"words_result\":[" + column(u"天地玄黄"_s, 300, {0.99, 0.45, 0.98, 0.97}) + "," +
               column(u"宇宙洪荒"_s, 100, {0.99, 0.99, 0.6, 0.99}) + "]}";
    }
    void recognizeWholePage() {
        start();
        QImage page = white({400, 200});
        paste(page);
        click("CheckBox20");
        click("Button29");
        ASSERT_EQ(lines("Memo1"), (QStringList{u"天地玄黄"_s, u"宇宙洪荒"_s}));
    }
    QStringList marked() const {
        QStringList out;
        for (const QTextEdit::ExtraSelection& s : memo()->extraSelections())
            if (s.format.underlineStyle() == QTextCharFormat::WaveUnderline)
                out << s.cursor.selectedText();
        return out;
    }
    QWidget* popup() const { return window->findChild<QWidget*>(u"DoubtPopup1"_s); }
};

TEST_F(Doubtful, MarkedJumpedToWithTheirPieceOfThePictureAndReplaced) {
    recognizeWholePage();
    const auto requests = cloud.requests();
    EXPECT_TRUE(requests.back().body.contains("&recognize_granularity=small&probability=true"));
    EXPECT_EQ(marked(), (QStringList{u"地"_s, u"洪"_s}));

    pressInMemo(Qt::Key_Home, Qt::ControlModifier);
    pressInMemo(Qt::Key_F7);  // the key of "下一个存疑字"
    EXPECT_EQ(selected(), u"地"_s);
    ASSERT_TRUE(popup() && popup()->isVisible());
    const QPixmap crop = find<QLabel>("DoubtPicture")->pixmap();
    EXPECT_FALSE(crop.isNull());
    EXPECT_GE(crop.height(), 30);  // the character at least as large as on the page
    EXPECT_TRUE(find<QLabel>("DoubtText")->text().contains(u"45%"_s));
    pressInMemo(Qt::Key_F7);
    EXPECT_EQ(selected(), u"洪"_s);
    pressInMemo(Qt::Key_F7);  // round again
    EXPECT_EQ(selected(), u"地"_s);

    typeInMemo(u"帝"_s);  // the right character typed over the doubtful one
    EXPECT_EQ(lines("Memo1")[0], u"天帝玄黄"_s);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(marked(), QStringList{u"洪"_s});
    pressInMemo(Qt::Key_F7);
    EXPECT_EQ(selected(), u"洪"_s);
    pressInMemo(Qt::Key_Right);
    typeInMemo(u"水"_s);  // typed right after it: the mark stays on the character alone
    EXPECT_EQ(marked(), QStringList{u"洪"_s});

    // Each box of the vertical page selects its column's text.
    choose("LineBoxes1");
    clickBox(0);
    EXPECT_EQ(selected(), u"天帝玄黄"_s);
}

// The embedded service's detail: each character's runners-up, and where the two readers
// disagreed (a mark even at high confidence).
class RunnersUp : public Doubtful {
protected:
    void SetUp() override {
        Doubtful::SetUp();
        cloud.on(u"/rest/2.0/ocr/v1/general"_s, {.body = detailed()});
    }
    static QByteArray detailed() {
        QByteArray first = column(u"天地玄黄"_s, 300, {0.99, 0.45, 0.98, 0.99});
        first.replace("\"probability\":0.45",
                      "\"probability\":0.45,\"alternatives\":[\"池\",\"他\"]");
        // The last character: sure, but the other reader read 黃.
        first.replace("\"top\":106,\"width\":30,\"height\":30},\"probability\":0.99",
                      "\"top\":106,\"width\":30,\"height\":30},\"probability\":0.99,"
                      "\"disagreed\":true,\"alternatives\":[\"黃\"]");
        return "{\"words_result\":[" + first + "," +
               column(u"宇宙洪荒"_s, 100, {0.99, 0.99, 0.6, 0.99}) + "]}";
    }
    QToolButton* choice(int n) const {
        return popup()->findChild<QToolButton*>(u"DoubtChoice%1"_s.arg(n));
    }
};

TEST_F(RunnersUp, APickedRunnerUpReplacesOnlyItsCharacterInOneUndoStep) {
    recognizeWholePage();
    EXPECT_EQ(marked(), (QStringList{u"地"_s, u"黄"_s, u"洪"_s}));

    pressInMemo(Qt::Key_Home, Qt::ControlModifier);
    pressInMemo(Qt::Key_F7);
    ASSERT_EQ(selected(), u"地"_s);
    ASSERT_TRUE(popup()->isVisible());
    ASSERT_TRUE(choice(1) && choice(2));
    EXPECT_EQ(choice(1)->text(), u"1 池"_s);
    EXPECT_EQ(choice(2)->text(), u"2 他"_s);
    EXPECT_FALSE(choice(3));
    pressInMemo(Qt::Key_2);  // the number key of the second runner-up
    EXPECT_EQ(lines("Memo1"), (QStringList{u"天他玄黄"_s, u"宇宙洪荒"_s}));
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(marked(), (QStringList{u"黄"_s, u"洪"_s}));
    // One undo step takes the pick back whole.
    pressInMemo(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines("Memo1")[0], u"天地玄黄"_s);
    pressInMemo(Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(lines("Memo1")[0], u"天他玄黄"_s);

    // Sure but read otherwise by the other reader: the popup says so; a click picks.
    pressInMemo(Qt::Key_Home, Qt::ControlModifier);
    pressInMemo(Qt::Key_F7);
    ASSERT_EQ(selected(), u"黄"_s);
    const QString said = find<QLabel>("DoubtText")->text();
    EXPECT_TRUE(said.contains(u"99%"_s)) << said.toStdString();
    EXPECT_TRUE(said.contains(u"两种识别结果不同"_s)) << said.toStdString();
    ASSERT_TRUE(choice(1));
    QTest::mouseClick(choice(1), Qt::LeftButton);
    EXPECT_EQ(lines("Memo1"), (QStringList{u"天他玄黃"_s, u"宇宙洪荒"_s}));
    EXPECT_EQ(marked(), QStringList{u"洪"_s});
    EXPECT_TRUE(memo()->hasFocus());

    // Without runners-up the popup only shows; Esc closes it and the text stays.
    pressInMemo(Qt::Key_F7);
    ASSERT_EQ(selected(), u"洪"_s);
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_FALSE(choice(1));
    pressInMemo(Qt::Key_Escape);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(lines("Memo1"), (QStringList{u"天他玄黃"_s, u"宇宙洪荒"_s}));

    // The line keeps its box; the text copied is the plain text.
    choose("LineBoxes1");
    clickBox(0);
    EXPECT_EQ(selected(), u"天他玄黃"_s);
    pressInMemo(Qt::Key_A, Qt::ControlModifier);
    pressInMemo(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), u"天他玄黃\n宇宙洪荒"_s);
    EXPECT_FALSE(copied->html().contains(u"underline"_s, Qt::CaseInsensitive));

    // A number no runner-up has is typed as ever.
    pressInMemo(Qt::Key_F7);
    ASSERT_EQ(selected(), u"洪"_s);
    pressInMemo(Qt::Key_1);
    EXPECT_EQ(lines("Memo1")[1], u"宇宙1荒"_s);
}

TEST_F(Doubtful, MarksNeverReachCopiedOrSavedText) {
    recognizeWholePage();
    ASSERT_EQ(marked().size(), 2);
    const QString text = memo()->toPlainText();

    pressInMemo(Qt::Key_A, Qt::ControlModifier);
    pressInMemo(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), text);
    const QString html = copied->html();
    EXPECT_FALSE(html.contains(u"underline"_s, Qt::CaseInsensitive)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"wave"_s, Qt::CaseInsensitive)) << html.toStdString();
    // The document itself (what saving, printing and the text tools read) has no marks.
    for (QTextBlock b = memo()->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            EXPECT_EQ(it.fragment().charFormat().underlineStyle(), QTextCharFormat::NoUnderline);
    EXPECT_FALSE(memo()->document()->toHtml().contains(u"wave"_s, Qt::CaseInsensitive));

    click("Button24");  // the copy button moves the text to the clipboard
    EXPECT_EQ(clipboard.text(), text);
}

TEST_F(Doubtful, TheSettingTurnsTheMarksOffAndIsKept) {
    recognizeWholePage();
    click("CheckBoxDoubtful");
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_FALSE(find<QAction>("NextDoubtful1")->isEnabled());
    pressInMemo(Qt::Key_End, Qt::ControlModifier);
    pressInMemo(Qt::Key_F7);
    EXPECT_FALSE(memo()->textCursor().hasSelection());
    EXPECT_TRUE(setDat().contains("MarkDoubtful=0")) << setDat().constData();

    stop();
    start();
    EXPECT_FALSE(find<QCheckBox>("CheckBoxDoubtful")->isChecked());
    click("CheckBoxDoubtful");
    EXPECT_TRUE(setDat().contains("MarkDoubtful=1")) << setDat().constData();
}

TEST_F(Doubtful, AWholePaneConversionKeepsTheTiesOfWhatItLeavesAlone) {
    recognizeWholePage();
    click("Button35");  // to traditional: only 黄 changes
    EXPECT_EQ(lines("Memo1"), (QStringList{u"天地玄黃"_s, u"宇宙洪荒"_s}));
    EXPECT_EQ(marked(), (QStringList{u"地"_s, u"洪"_s}));
    choose("LineBoxes1");
    clickBox(0);
    EXPECT_EQ(selected(), u"天地玄黃"_s);
    clickBox(1);
    EXPECT_EQ(selected(), u"宇宙洪荒"_s);
}

TEST_F(Doubtful, BoxesAskedForBeforeAnyRecognitionSayWhy) {
    start();
    choose("LineBoxes1");
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"没有可显示的文字行框"_s));
    pressInMemo(Qt::Key_F7);
    ASSERT_TRUE(popup() && popup()->isVisible());
    EXPECT_EQ(find<QLabel>("DoubtText")->text(), u"没有存疑字。"_s);
}

// A column pass: each column's lines are placed where the column lies in the picture.
TEST_F(Doubtful, AColumnPassPlacesEachColumnsBoxesInItsStrip) {
    cloud.on(u"/rest/2.0/ocr/v1/general_basic"_s,
             {.body = R"({"words_result":[{"words":"甲乙","location":)"
                      R"({"left":10,"top":5,"width":30,"height":60}}]})"});
    start();
    paste(white({310, 100}));
    type("Edit5", u"100"_s);  // markers at 0, 100, 200, 300: column mode
    ASSERT_TRUE(find<QCheckBox>("CheckBox3")->isChecked());
    click("Button2");
    tickUntilStopped("Timer1");
    ASSERT_EQ(lines("Memo1").mid(0, 3), (QStringList{u"列1 甲乙"_s, u"列2 甲乙"_s, u"列3 甲乙"_s}));
    choose("LineBoxes1");
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(view()->boxInView(column), QRect(10 + 100 * column, 5, 30, 60));
    clickBox(2);  // the rightmost strip: the first line, its words without the label
    EXPECT_EQ(selected(), u"甲乙"_s);
    EXPECT_EQ(memo()->textCursor().blockNumber(), 0);
}

}  // namespace
}  // namespace moye::test
