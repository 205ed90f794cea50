// Text tools: traditional/simplified conversion, error-word tables, the text panes.
#include "app/Services.h"
#include "app/TForm1.h"
#include "platform/BusyCursor.h"
#include "platform/Clipboard.h"
#include "platform/Error.h"
#include "platform/FileErrorText.h"
#include "text/ScriptConversion.h"
#include "text/TextEdits.h"
#include "ui_TForm1.h"

#include <QDir>
#include <QEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The last entry of ComboBox2. The handlers recognise it by its text, not by its index, which
// moves with the number of tables.
const QString kNewTableItem = u"新增错字替换表"_s;

// The panes' focus and double clicks. A double click is handed on to the pane first,
// so that the handler sees the word the pane has selected.
class PaneEvents final : public QObject {
public:
    PaneEvents(QObject* parent, std::function<void(QObject*)> onEnter,
               std::function<void(QObject*, QPoint)> onDoubleClick)
        : QObject(parent), onEnter_(std::move(onEnter)), onDoubleClick_(std::move(onDoubleClick)) {}

protected:
    // The double click sent on below passes through this filter a second time; inDoubleClick_ lets
    // that pass go straight to the pane. The outer call then returns true, because the pane has
    // already had the event and would otherwise handle it twice.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            onEnter_(watched);
        if (event->type() == QEvent::MouseButtonDblClick && !inDoubleClick_) {
            inDoubleClick_ = true;
            const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
            QCoreApplication::sendEvent(watched, event);
            inDoubleClick_ = false;
            onDoubleClick_(watched, point);
            return true;
        }
        return false;
    }

private:
    std::function<void(QObject*)> onEnter_;
    std::function<void(QObject*, QPoint)> onDoubleClick_;
    bool inDoubleClick_ = false;
};

// Replaces the pane's whole text as one edit the user can undo. Only what changed is
// written, so the ties of the unchanged lines to the picture stay.
void replaceAllText(QPlainTextEdit* pane, const QString& text) {
    const QList<moye::TextEdit> edits = moye::changedSpans(pane->toPlainText(), text);
    QTextCursor cursor(pane->document());
    cursor.beginEditBlock();
    // Positions count in the old text, so the edits are applied from the last to the first. With
    // edits at 2 and 10, writing the one at 10 first leaves position 2 valid even if the length
    // changes.
    for (auto edit = edits.crbegin(); edit != edits.crend(); ++edit) {
        cursor.setPosition(int(edit->position));
        cursor.setPosition(int(edit->position + edit->length), QTextCursor::KeepAnchor);
        cursor.insertText(edit->replacement);
    }
    cursor.endEditBlock();
}

// The selected text, or the whole pane when nothing is selected, converted and written
// back in its place; the converted selection stays selected.
void convertPane(QPlainTextEdit* pane, const std::function<QString(const QString&)>& convert) {
    QTextCursor cursor = pane->textCursor();
    if (cursor.hasSelection()) {
        const int start = cursor.selectionStart();
        // Converted before anything is written, so an exception leaves the pane and its selection
        // as they were. Line breaks arrive here as U+2029, and insertText turns them back into new
        // lines.
        const QString converted = convert(cursor.selectedText());
        cursor.insertText(converted);
        // insertText leaves the cursor behind the new text with nothing selected, so the selection
        // is rebuilt from the start saved above.
        cursor.setPosition(start);
        cursor.setPosition(start + int(converted.size()), QTextCursor::KeepAnchor);
        pane->setTextCursor(cursor);
        return;
    }
    const QString text = pane->toPlainText();
    if (text.isEmpty())
        return;
    const QString converted = convert(text);
    if (converted != text)
        replaceAllText(pane, converted);
}

}  // namespace

void TForm1::wireTextHandlers() {
    on(ui->Button12, &QPushButton::clicked, &TForm1::Button12Click);
    on(ui->N13, &QAction::triggered, &TForm1::Button12Click);
    on(ui->Button35, &QPushButton::clicked, &TForm1::Button35Click);
    on(ui->N12, &QAction::triggered, &TForm1::Button35Click);  // "转换为繁体字", as it says
    on(ui->Button11, &QPushButton::clicked, &TForm1::Button11Click);

    // `activated` fires only when the user picks an entry, so the setCurrentIndex calls in the
    // handlers do not start ComboBox2Select again.
    connect(ui->ComboBox2, &QComboBox::activated, this,
            [this] { guarded(&TForm1::ComboBox2Select); });
    on(ui->Button14, &QPushButton::clicked, &TForm1::Button14Click);
    on(ui->N17, &QAction::triggered, &TForm1::Button14Click);
    on(ui->Button15, &QPushButton::clicked, &TForm1::Button15Click);
    on(ui->N18, &QAction::triggered, &TForm1::Button15Click);
    on(ui->Button13, &QPushButton::clicked, &TForm1::Button13Click);
    on(ui->N15, &QAction::triggered, &TForm1::Button13Click);
    on(ui->Button21, &QPushButton::clicked, &TForm1::Button21Click);
    on(ui->CheckBox5, &QCheckBox::toggled, &TForm1::CheckBox5Click);
    on(ui->CheckBox6, &QCheckBox::toggled, &TForm1::CheckBox6Click);
    on(ui->Button24, &QPushButton::clicked, &TForm1::Button24Click);
    // Brings the menu action in line with the button's initial state; setTableEditable changes
    // both together from then on.
    ui->N18->setEnabled(ui->Button15->isEnabled());

    auto* events = new PaneEvents(
        this,
        [this](QObject* watched) {
            if (watched == ui->Memo1)
                guarded(&TForm1::Memo1Enter);
            else if (watched == ui->Memo2)
                guarded(&TForm1::Memo2Enter);
        },
        [this](QObject* watched, QPoint point) {
            for (QPlainTextEdit* pane : {ui->Memo1, ui->Memo2}) {
                // Mouse events reach the viewport, while focus events reach the pane itself. That
                // is why the filter is installed on both and the two callbacks compare against
                // different objects.
                if (watched != pane->viewport())
                    continue;
                // The character under the pointer: left of the nearest gap, or right of it.
                const QTextCursor gap = pane->cursorForPosition(point);
                // The nearest gap may lie on either side of the character. On the right half of
                // character 4 the nearest gap is 5 and the pointer is left of it, giving 4; on the
                // left half the gap is 4 and the result is 4 as well. Left of gap 0 it becomes -1,
                // which counts as no position.
                doubleClickAt_ =
                    gap.position() - (point.x() < pane->cursorRect(gap).left() ? 1 : 0);
                guarded(pane == ui->Memo1 ? &TForm1::Memo1DblClick : &TForm1::Memo2DblClick);
                // Back to "no double click", so that restoreWordAtSelection never works with an
                // old position.
                doubleClickAt_ = -1;
            }
        });
    for (QPlainTextEdit* pane : {ui->Memo1, ui->Memo2}) {
        pane->installEventFilter(events);
        pane->viewport()->installEventFilter(events);
    }
}

// Built on first use; the folder setting is read only then, so a later change does not reach an
// existing converter. A relative folder counts from the program folder, not from the working
// directory. An empty one must stay empty, since it stands for the library's own data folder and
// resolving it would yield the program folder.
moye::ScriptConverter& TForm1::scriptConverter() {
    if (!scriptConverter_) {
        const QString folder = services_.settings.OpenccFolder;
        scriptConverter_ = std::make_unique<moye::ScriptConverter>(
            folder.isEmpty()
                ? folder
                : QDir::cleanPath(QDir(services_.programFolder).absoluteFilePath(folder)));
    }
    return *scriptConverter_;
}

void TForm1::Button12Click() {
    const moye::BusyCursor busy;  // the dictionaries load on first use
    convertPane(ui->Memo1, [this](const QString& text) {
        return scriptConverter().ToSimplifiedChinese(text);
    });
}

void TForm1::Button35Click() {
    const moye::BusyCursor busy;
    convertPane(ui->Memo1, [this](const QString& text) {
        return scriptConverter().ToTraditionalChinese(text);
    });
}

// Picks the direction by trying: if the conversion to traditional changes anything, that result is
// used, otherwise the text is converted to simplified. So 汉字 becomes 漢字, and 漢字, which the first
// attempt leaves alone, becomes 汉字. Mixed text goes to traditional.
void TForm1::Button11Click() {
    const moye::BusyCursor busy;
    convertPane(ui->Memo2, [this](const QString& text) {
        const QString traditional = scriptConverter().ToTraditionalChinese(text);
        return traditional != text ? traditional : scriptConverter().ToSimplifiedChinese(text);
    });
}

// Starts over with a new CorrectionTables object, so the former current table and the record of
// the file open for editing are dropped. The first table in the list becomes the current one.
void TForm1::LoadCorrectionTables() {
    correctionTables_ = moye::CorrectionTables(state_.DataFolder);
    const QStringList tables = correctionTables_.tableFiles();
    ui->ComboBox2->clear();
    ui->ComboBox2->addItems(tables);
    ui->ComboBox2->addItem(kNewTableItem);
    ui->ComboBox2->setCurrentIndex(0);
    // The index of the table in use, to which ComboBox2Select returns the list when a choice comes
    // to nothing. Without tables, index 0 is the entry for a new one.
    comboBox2Tag_ = 0;
    if (tables.isEmpty())
        return;
    try {
        correctionTables_.choose(tables.first());
    } catch (const moye::Error& e) {
        // Shown here and not passed on: the list stays filled and the current table is empty.
        services_.dialogs.showMessage(
            moye::fileErrorText(u"无法读取错字替换表"_s, tablePath(tables.first()), e));
    }
}

QString TForm1::tablePath(const QString& fileName) const {
    // Plain joining works because the data folder ends in a separator.
    return correctionTables_.dataFolder() + fileName;
}

// The button's enabled state doubles as the record that Memo2 holds a table; Button15Click tests
// it before saving.
void TForm1::setTableEditable(bool editable) {
    ui->Button15->setEnabled(editable);
    ui->N18->setEnabled(editable);
}

void TForm1::ComboBox2Select() {
    // Saving takes its file name from the list, so it must be off before the list can name another
    // table than the one in Memo2. Otherwise one table's text could be written over another's
    // file.
    setTableEditable(false);
    QComboBox* box = ui->ComboBox2;
    if (box->currentText() != kNewTableItem) {
        const moye::BusyCursor busy;  // a large table takes a while to read
        try {
            moye::namingFile(u"无法读取错字替换表"_s, tablePath(box->currentText()),
                             [&] { correctionTables_.choose(box->currentText()); });
        } catch (const moye::Error&) {
            // The list keeps showing the table that is still in use.
            box->setCurrentIndex(comboBox2Tag_);
            throw;
        }
        // Only a table that has been loaded becomes the one to return to.
        comboBox2Tag_ = box->currentIndex();
        return;
    }
    // Put back before asking, so that a missing, empty or refused name, or a failed creation,
    // leaves the list on the table in use.
    box->setCurrentIndex(comboBox2Tag_);
    const std::optional<QString> name =
        services_.dialogs.inputText(u"新增"_s, u"请输入错字替换表名称"_s, QString());
    if (!name || name->isEmpty())
        return;
    if (const std::optional<QString> refused = moye::CorrectionTables::refusedName(*name)) {
        services_.dialogs.showMessage(*refused);
        return;
    }
    const moye::CorrectionTables::Created table =
        moye::namingFile(u"无法建立错字替换表"_s, tablePath(*name + u".txt"_s),
                         [&] { return correctionTables_.create(*name); });
    // create() may have chosen an existing table, whose name is then usually in the list already.
    int index = box->findText(table.fileName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {  // a file that came after the list was filled
        // Inserting at the front moves the other entries down by one and keeps the entry for a new
        // table last.
        box->insertItem(0, table.fileName);
        index = 0;
    }
    box->setCurrentIndex(index);
    comboBox2Tag_ = index;
    // Opens the table for editing right away. It reads the name from the list, so the index has to
    // be set first.
    Button14Click();
}

void TForm1::Button14Click() {
    const QString table = ui->ComboBox2->currentText();
    if (table == kNewTableItem) {
        services_.dialogs.showMessage(
            u"还没有错字替换表，请先在下拉列表中选择“新增错字替换表”建立一个。"_s);
        return;
    }
    // A large table takes seconds to read and lay out in the pane.
    const moye::BusyCursor busy;
    // The lower pane changes only once the table has been read.
    const QString text = moye::namingFile(u"无法读取错字替换表"_s, tablePath(table),
                                          [&] { return correctionTables_.openForEditing(table); });
    // Reached only after a successful read: on an exception Memo2 keeps its text and saving stays
    // as it was.
    ui->Memo2->setPlainText(text);
    setTableEditable(true);
}

void TForm1::Button15Click() {
    if (!ui->Button15->isEnabled())
        return;  // no table open for editing: the lower pane holds no table
    // Still the table that was opened, because picking any entry in the list switches saving off.
    const QString table = ui->ComboBox2->currentText();
    const moye::BusyCursor busy;
    moye::namingFile(u"无法保存错字替换表"_s, tablePath(table),
                     [&] { correctionTables_.saveEdited(table, ui->Memo2->toPlainText()); });
    // Skipped when saving throws, so the edited text stays in the pane and can be saved again.
    ui->Memo2->clear();
    setTableEditable(false);
}

void TForm1::Button13Click() {
    const moye::BusyCursor busy;
    const QString text = ui->Memo1->toPlainText();
    const QString replaced = moye::applyCorrectionTable(correctionTables_.current(), text);
    // An unchanged text is not written back, which would only add an empty step to the pane.
    if (replaced != text)
        replaceAllText(ui->Memo1, replaced);
}

void TForm1::Button21Click() {
    const moye::BusyCursor busy;
    const QString text = ui->Memo2->toPlainText();
    const QString replaced = moye::applyCorrectionTable(correctionTables_.current(), text);
    if (replaced != text)
        replaceAllText(ui->Memo2, replaced);
}

// Together with CheckBox6Click this keeps one rule: CheckBox6 is checked only while CheckBox5 is.
// Each handler may trigger the other through setChecked, but the second finds the rule already met
// and changes nothing.
void TForm1::CheckBox5Click() {
    if (!ui->CheckBox5->isChecked())
        ui->CheckBox6->setChecked(false);
}

void TForm1::CheckBox6Click() {
    if (ui->CheckBox6->isChecked())
        ui->CheckBox5->setChecked(true);
}

// Puts the wrong word back in place of its correction, and returns whether it did. The selected
// text is looked up first; after a double click the word around doubleClickAt_ is tried next.
bool TForm1::restoreWordAtSelection(QPlainTextEdit* pane) {
    QTextCursor cursor = pane->textCursor();
    std::optional<QString> wrong =
        moye::restoredWord(correctionTables_.current(), cursor.selectedText());
    // In prose the pane selects the whole run up to the next space: the replaced word
    // under the pointer is what the user means.
    if (!wrong && doubleClickAt_ >= 0) {
        if (const auto span = moye::correctedWordAt(correctionTables_.current(),
                                                    pane->toPlainText(), doubleClickAt_)) {
            // Positions in the plain text and in the document agree, with one per UTF-16 unit and
            // one per line break, so the span can be selected directly.
            cursor.setPosition(int(span->start));
            cursor.setPosition(int(span->start + span->length), QTextCursor::KeepAnchor);
            wrong = span->wrong;
        }
    }
    // The cursor is a copy, so the pane's own selection is untouched here.
    if (!wrong)
        return false;
    cursor.insertText(*wrong);
    pane->setTextCursor(cursor);
    return true;
}

void TForm1::Memo1DblClick() {
    restoreWordAtSelection(ui->Memo1);
}

void TForm1::Memo2DblClick() {
    // Memo2 restores words only while CheckBox6 is checked; Memo1 does so on every double click.
    if (ui->CheckBox6->isChecked())
        restoreWordAtSelection(ui->Memo2);
}

void TForm1::Memo1Enter() {
    // Remembers the pane that last had the focus, 0 for Memo1 and 1 for Memo2. Clicking Button24
    // may take the focus away, but the number stays.
    button24Tag_ = 0;
}

void TForm1::Memo2Enter() {
    button24Tag_ = 1;
}

// Moves the whole text of the last focused pane to the clipboard and empties the pane.
void TForm1::Button24Click() {
    QPlainTextEdit* pane = button24Tag_ == 0 ? ui->Memo1 : ui->Memo2;
    pane->selectAll();
    const QString text = pane->toPlainText();
    // An empty pane must not wipe what the clipboard holds.
    if (!text.isEmpty())
        services_.clipboard.setText(text);
    QTextCursor cursor = pane->textCursor();
    // Removing through the cursor can be undone, whereas the pane's clear() would also drop its
    // undo history.
    cursor.removeSelectedText();
    pane->setTextCursor(cursor);
}
