// The text tools in the real window: script conversion, error-word tables, the panes.
#include "support/Gb18030.h"
#include "support/ShellFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QPlainTextEdit>
#include <QTextCursor>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

class TextTools : public test::ShellFixture {
protected:
    void startWindow() {
        start();
        QApplication::setActiveWindow(window.get());
    }
    QPlainTextEdit* pane(const char* name) { return find<QPlainTextEdit>(name); }
    QComboBox* tableList() { return find<QComboBox>("ComboBox2"); }

    // The pane emptied and the text pasted into it with Ctrl+V.
    void replaceByPaste(const char* name, const QString& text) {
        QPlainTextEdit* p = pane(name);
        p->setFocus();
        QTest::keyClick(p, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(p, Qt::Key_Delete);
        clipboard.picture.reset();
        clipboard.content = text;
        QTest::keyClick(p, Qt::Key_V, Qt::ControlModifier);
    }
    // Characters from..to of the pane's text selected with the keyboard.
    void selectWithKeys(const char* name, int from, int to) {
        QPlainTextEdit* p = pane(name);
        p->setFocus();
        QTest::keyClick(p, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < from; ++i)
            QTest::keyClick(p, Qt::Key_Right);
        for (int i = from; i < to; ++i)
            QTest::keyClick(p, Qt::Key_Right, Qt::ShiftModifier);
    }
    // A double click on the character at `position` of the pane.
    void doubleClickAt(const char* name, int position) {
        QPlainTextEdit* p = pane(name);
        QTextCursor at(p->document());
        at.setPosition(position);
        const QPoint point = p->cursorRect(at).center() + QPoint(4, 0);
        QTest::mouseDClick(p->viewport(), Qt::LeftButton, {}, point);
    }
    // The drop-down list opened and the item clicked.
    void chooseTable(const QString& item) {
        QComboBox* box = tableList();
        showPage(box);
        const int index = box->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        box->showPopup();
        QAbstractItemView* view = box->view();
        const QModelIndex at = box->model()->index(index, 0);
        view->scrollTo(at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(window.get());  // the closed pop-up had it
    }
    void showPage(QWidget* widget) {
        for (QWidget* w = widget; w && w->parentWidget(); w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
                tabs && tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
    }
    QStringList items() {
        QStringList all;
        for (int i = 0; i < tableList()->count(); ++i)
            all << tableList()->itemText(i);
        return all;
    }
    void tables(const QList<QPair<QString, QByteArray>>& files) {
        dir.mkdir(u"documents/墨叶OCR"_s);
        for (const auto& [name, bytes] : files)
            dir.write(u"documents/墨叶OCR/"_s + name, bytes);
    }
    QByteArray table(const QString& name) const {
        QFile file(dataFolder + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(TextTools, ASelectionIsConvertedInPlace) {
    startWindow();
    replaceByPaste("Memo1", u"甲頭髮乙\n第二行頭髮"_s);
    selectWithKeys("Memo1", 1, 3);
    click("Button12");
    EXPECT_EQ(pane("Memo1")->toPlainText(), u"甲头发乙\n第二行頭髮"_s);
    EXPECT_EQ(pane("Memo1")->textCursor().selectedText(), u"头发"_s);

    // A selection over a line break, to traditional.
    replaceByPaste("Memo1", u"头发\n干燥 ok"_s);
    selectWithKeys("Memo1", 1, 5);
    click("Button35");
    EXPECT_EQ(pane("Memo1")->toPlainText(), u"头發\n乾燥 ok"_s);
}

TEST_F(TextTools, AWholePaneIsConvertedLineForLine) {
    startWindow();
    const QString simplified = u"头发干燥\n\n二恶英 OCR\n团𪢮"_s;
    replaceByPaste("Memo1", simplified);
    click("Button35");
    EXPECT_EQ(lines("Memo1"), (QStringList{u"頭髮乾燥"_s, {}, u"二噁英 OCR"_s, u"團𪢮"_s}));
    click("Button12");
    EXPECT_EQ(lines("Memo1"), (QStringList{u"头发干燥"_s, {}, u"二恶英 OCR"_s, u"团𪢮"_s}));
    // The menu items do what their captions say.
    choose("N12");  // "转换为繁体字"
    EXPECT_EQ(lines("Memo1").constFirst(), u"頭髮乾燥"_s);
    choose("N13");  // "转换为简体字"
    EXPECT_EQ(lines("Memo1").constFirst(), u"头发干燥"_s);

    replaceByPaste("Memo1", QString());
    click("Button12");
    EXPECT_EQ(pane("Memo1")->toPlainText(), QString());
}

TEST_F(TextTools, DictionariesComeFromTheDeploySettingAndTheirLackIsSaid) {
    settings.OpenccFolder = u"../no-opencc"_s;  // relative: from the program's folder
    startWindow();
    replaceByPaste("Memo1", u"頭髮"_s);
    click("Button12");
    EXPECT_EQ(pane("Memo1")->toPlainText(), u"頭髮"_s);
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_TRUE(dialogs.texts().constLast().contains(dir.path(u"no-opencc"_s)))
        << dialogs.texts().constLast().toStdString();
}

TEST_F(TextTools, TheLowerButtonTogglesAndLeavesLatinAlone) {
    startWindow();
    replaceByPaste("Memo2", u"头发 OCR\n书"_s);
    click("Button11");
    EXPECT_EQ(lines("Memo2"), (QStringList{u"頭髮 OCR"_s, u"書"_s}));
    click("Button11");
    EXPECT_EQ(lines("Memo2"), (QStringList{u"头发 OCR"_s, u"书"_s}));
    replaceByPaste("Memo2", u"Latin text 123"_s);
    click("Button11");
    EXPECT_EQ(pane("Memo2")->toPlainText(), u"Latin text 123"_s);
}

TEST_F(TextTools, ATableIsAppliedAndADoubleClickRestoresOneWord) {
    tables({{u"常用.txt"_s, test::gb18030(u"己=已\r\n错字=正确字\r\n"_s)}});
    startWindow();
    EXPECT_EQ(items(), (QStringList{u"常用.txt"_s, u"新增错字替换表"_s}));

    // The pane's word selection decides what a double click restores: a run of Han
    // characters between spaces is one word.
    replaceByPaste("Memo1", u"己 错字\n知己"_s);
    click("Button13");
    EXPECT_EQ(lines("Memo1"), (QStringList{u"已 正确字"_s, u"知已"_s}));
    doubleClickAt("Memo1", 0);
    EXPECT_EQ(lines("Memo1"), (QStringList{u"己 正确字"_s, u"知已"_s}));
    doubleClickAt("Memo1", 3);
    EXPECT_EQ(lines("Memo1"), (QStringList{u"己 错字"_s, u"知已"_s}));
    doubleClickAt("Memo1", 5);  // 知 is no value of the table
    EXPECT_EQ(lines("Memo1"), (QStringList{u"己 错字"_s, u"知已"_s}));
    doubleClickAt("Memo1", 6);  // the pane selects 知已; the 已 under the pointer is meant
    EXPECT_EQ(lines("Memo1"), (QStringList{u"己 错字"_s, u"知己"_s}));

    // Prose, with no space between words: each replaced word is restored by itself.
    replaceByPaste("Memo1", u"他己经写完错字了。"_s);
    click("Button13");
    EXPECT_EQ(pane("Memo1")->toPlainText(), u"他已经写完正确字了。"_s);
    doubleClickAt("Memo1", 7);  // 字 of 正确字
    EXPECT_EQ(pane("Memo1")->toPlainText(), u"他已经写完错字了。"_s);
    doubleClickAt("Memo1", 1);
    EXPECT_EQ(pane("Memo1")->toPlainText(), u"他己经写完错字了。"_s);
    EXPECT_EQ(lines("Memo2").size(), 1);  // nothing cut into the lower pane

    // The lower pane restores only with CheckBox6, and on any 已, changed or not.
    replaceByPaste("Memo2", u"已 己"_s);
    click("Button21");
    EXPECT_EQ(pane("Memo2")->toPlainText(), u"已 已"_s);
    doubleClickAt("Memo2", 0);
    EXPECT_EQ(pane("Memo2")->toPlainText(), u"已 已"_s);
    click("CheckBox6");
    EXPECT_TRUE(find<QCheckBox>("CheckBox5")->isChecked());  // checking 6 checks 5
    doubleClickAt("Memo2", 0);
    EXPECT_EQ(pane("Memo2")->toPlainText(), u"己 已"_s);
    click("CheckBox5");
    EXPECT_FALSE(find<QCheckBox>("CheckBox6")->isChecked());  // unchecking 5 unchecks 6
}

// A large table takes seconds to read, lay out and apply: the pointer says so meanwhile.
TEST_F(TextTools, ALargeTableIsEditedAndAppliedUnderTheBusyCursor) {
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += "w" + QByteArray::number(i) + "=r" + QByteArray::number(i) + "\r\n";
    tables({{u"大表.txt"_s, big}});
    startWindow();
    QList<std::optional<Qt::CursorShape>> seen;
    const auto record = [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen << (cursor ? std::optional(cursor->shape()) : std::nullopt);
    };
    QObject::connect(pane("Memo2"), &QPlainTextEdit::textChanged, record);
    QObject::connect(pane("Memo1"), &QPlainTextEdit::textChanged, record);
    click("Button14");
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.constLast(), Qt::WaitCursor);
    replaceByPaste("Memo1", u"w7 w19999"_s);
    seen.clear();
    click("Button13");
    EXPECT_EQ(pane("Memo1")->toPlainText(), u"r7 r19999"_s);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.constLast(), Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(TextTools, ANewTableIsCreatedEditedSavedAndApplied) {
    tables({{u"常用.txt"_s, "a=b\r\n"}});
    startWindow();
    dialogs.queueText(u"abc"_s);
    chooseTable(u"新增错字替换表"_s);
    EXPECT_EQ(dialogs.shown().constLast().title, u"新增"_s);
    EXPECT_EQ(dialogs.shown().constLast().text, u"请输入错字替换表名称"_s);
    EXPECT_EQ(items(), (QStringList{u"abc.txt"_s, u"常用.txt"_s, u"新增错字替换表"_s}));
    EXPECT_EQ(tableList()->currentIndex(), 0);
    EXPECT_EQ(table(u"abc.txt"_s), u"错字=正确字\r\n"_s.toUtf8());
    EXPECT_EQ(pane("Memo2")->toPlainText(), u"错字=正确字"_s);  // edit mode
    EXPECT_TRUE(find<QWidget>("Button15")->isEnabled());

    // Three corrections typed into the editor, saved, applied.
    QPlainTextEdit* editor = pane("Memo2");
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    clipboard.content = u"\n戍=戌\n己=已\nA=B"_s;
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    choose("N18");  // the menu's save
    EXPECT_EQ(table(u"abc.txt"_s), u"错字=正确字\r\n戍=戌\r\n己=已\r\nA=B\r\n"_s.toUtf8());
    EXPECT_EQ(editor->toPlainText(), QString());
    EXPECT_FALSE(find<QWidget>("Button15")->isEnabled());
    replaceByPaste("Memo1", u"戍时 自己 AA 错字"_s);
    choose("N15");
    EXPECT_EQ(pane("Memo1")->toPlainText(), u"戌时 自已 BB 正确字"_s);

    // Once saved, the menu's save writes nothing: the lower pane holds no table.
    replaceByPaste("Memo2", u"通知行"_s);
    choose("N18");
    click("Button15");
    EXPECT_EQ(table(u"abc.txt"_s), u"错字=正确字\r\n戍=戌\r\n己=已\r\nA=B\r\n"_s.toUtf8());
}

TEST_F(TextTools, CreatingRefusesBadNamesKeepsTablesAndCancelsCleanly) {
    const QByteArray kept = test::gb18030(u"己=已\r\n"_s);
    tables({{u"常用.txt"_s, kept}, {u"b.txt"_s, "x=y\r\n"}});
    startWindow();
    const QStringList before = items();
    chooseTable(u"b.txt"_s);
    const int chosen = tableList()->currentIndex();

    dialogs.queueText(std::nullopt);  // cancel
    chooseTable(u"新增错字替换表"_s);
    dialogs.queueText(u"../outside"_s);
    chooseTable(u"新增错字替换表"_s);
    EXPECT_TRUE(dialogs.texts().constLast().contains(u".."))
        << dialogs.texts().join('\n').toStdString();
    EXPECT_EQ(items(), before);
    EXPECT_EQ(tableList()->currentIndex(), chosen);
    EXPECT_FALSE(QFile::exists(dir.path(u"documents/outside.txt"_s)));
    EXPECT_EQ(QDir(dataFolder).entryList({u"*.txt"_s}, QDir::Files).size(), 2);

    // An existing name chooses that table and opens it, unchanged.
    dialogs.queueText(u"常用"_s);
    chooseTable(u"新增错字替换表"_s);
    EXPECT_EQ(items(), before);
    EXPECT_EQ(tableList()->currentText(), u"常用.txt"_s);
    EXPECT_EQ(pane("Memo2")->toPlainText(), u"己=已"_s);
    EXPECT_EQ(table(u"常用.txt"_s), kept);
    // Saved without a change, the GBK table comes back byte for byte.
    click("Button15");
    EXPECT_EQ(table(u"常用.txt"_s), kept);
}

TEST_F(TextTools, ATableThatCannotBeReadLeavesTheLowerPane) {
    tables({{u"a.txt"_s, "a=b\r\n"}, {u"b.txt"_s, "x=y\r\n"}});
    startWindow();
    replaceByPaste("Memo2", u"留着的文字"_s);
    QFile::remove(dataFolder + tableList()->currentText());
    click("Button14");
    EXPECT_EQ(pane("Memo2")->toPlainText(), u"留着的文字"_s);
    EXPECT_FALSE(find<QWidget>("Button15")->isEnabled());
    EXPECT_TRUE(dialogs.texts().constLast().startsWith(u"无法读取错字替换表"_s));

    // Choosing it keeps the table in use, and the list shows that one.
    const QString gone = tableList()->currentText();
    const QString other = items().at(1);
    chooseTable(other);
    EXPECT_EQ(tableList()->currentText(), other);
    chooseTable(gone);
    EXPECT_EQ(tableList()->currentText(), other);
    replaceByPaste("Memo1", u"a x"_s);
    click("Button13");
    EXPECT_EQ(pane("Memo1")->toPlainText(), other == u"b.txt"_s ? u"a y"_s : u"b x"_s);
}

TEST_F(TextTools, CopyFollowsTheFocusedPaneAndEmptiesIt) {
    startWindow();
    const QString help = pane("Memo1")->toPlainText();
    ASSERT_FALSE(help.isEmpty());
    click("Button24");  // right after start: the help text
    EXPECT_EQ(clipboard.content, help);
    EXPECT_EQ(pane("Memo1")->toPlainText(), QString());

    replaceByPaste("Memo1", u"上窗"_s);
    const QString lower = pane("Memo2")->toPlainText();
    QTest::mouseClick(pane("Memo2")->viewport(), Qt::LeftButton);
    click("Button24");
    EXPECT_EQ(clipboard.content, lower);
    EXPECT_EQ(pane("Memo2")->toPlainText(), QString());
    EXPECT_EQ(pane("Memo1")->toPlainText(), u"上窗"_s);
}

TEST_F(TextTools, CtrlASelectsAPaneWhole) {
    startWindow();
    replaceByPaste("Memo2", u"第一行\n第二行"_s);
    for (const char* name : {"Memo1", "Memo2"}) {
        QPlainTextEdit* p = pane(name);
        p->setFocus();
        QTest::keyClick(p, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(p, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(p->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'),
                  p->toPlainText())
            << name;
    }
}

}  // namespace
}  // namespace moye
