// Proofreading against the picture: the boxes of the recognised lines over the picture,
// tied both ways to their text in the upper pane, and the characters the reader doubted
// marked in the pane with their piece of the picture a key away.
#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/TForm1.h"
#include "ocr/DoubtPopup.h"
#include "ocr/PageOutput.h"
#include "ocr/ProofLinks.h"
#include "ocr/ResultAssembly.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/FileErrorText.h"
#include "platform/HandlerGuard.h"
#include "ui_TForm1.h"

#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// Underlined on the screen only: the marks are the pane's extra selections, never formats
// of its text, so copying, saving and printing never carry them.
QTextCharFormat doubtFormat() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(QColor(230, 60, 0));
    return format;
}

QRect scaledBox(const QRect& box, double sx, double sy) {
    return QRectF(box.left() * sx, box.top() * sy, box.width() * sx, box.height() * sy)
        .toAlignedRect();
}

}  // namespace

void TForm1::wireProofHandlers() {
    doubtPopup_ = new moye::DoubtPopup(this);
    doubtPopup_->hide();
    doubtPopup_->watchKeysOf(ui->Memo1);
    // A runner-up picked replaces the doubtful character the popup was shown for, which
    // stays selected while the popup shows (a caret move or an edit closes it).
    doubtPopup_->onPick([this](const QString& choice) {
        moye::runGuarded(services_.dialogs, [&] {
            QTextCursor selection = ui->Memo1->textCursor();
            if (!selection.hasSelection())
                return;
            const int doubt = proof_->nextDoubt(selection.selectionStart() - 1);
            const std::pair<int, int> selected{selection.selectionStart(),
                                               selection.selectionEnd()};
            if (doubt < 0 || proof_->doubtText(doubt) != selected)
                return;
            // One undo step; the line's box keeps its text, the character's mark goes.
            selection.beginEditBlock();
            selection.insertText(choice);
            selection.endEditBlock();
            ui->Memo1->setTextCursor(selection);
        });
    });
    // The keys work while the main menu is hidden.
    addAction(ui->LineBoxes1);
    addAction(ui->NextDoubtful1);
    on(ui->LineBoxes1, &QAction::toggled, &TForm1::LineBoxes1Click);
    on(ui->NextDoubtful1, &QAction::triggered, &TForm1::NextDoubtful1Click);
    on(ui->CheckBoxDoubtful, &QCheckBox::toggled, &TForm1::CheckBoxDoubtfulClick);
    connect(ui->Memo1, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { guarded(&TForm1::Memo1CaretMoved); });
    connect(ui->Memo1->document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                moye::runGuarded(services_.dialogs,
                                 [&] { Memo1Changed(position, removed, added); });
            });
    ui->NextDoubtful1->setEnabled(ui->CheckBoxDoubtful->isChecked());
}

void TForm1::LineBoxes1Click() {
    showLineBoxes();
    if (!ui->LineBoxes1->isChecked())
        return;
    if (proof_->lineCount() == 0)
        addMemo2Line(
            u"没有可显示的文字行框：请先识别当前图片（百度云接口只有竖排整体识别返回文字位置）。"_s);
    Memo1CaretMoved();
}

void TForm1::showLineBoxes() {
    QList<QRect> boxes;
    QList<bool> linked;
    for (qsizetype i = 0; i < proof_->lineCount(); ++i) {
        boxes << proof_->lineBox(i);
        linked << proof_->lineText(i).has_value();
    }
    ui->Image1->setBoxes(proof_->pictureSize(), boxes, linked);
    ui->Image1->setBoxesShown(ui->LineBoxes1->isChecked());
}

void TForm1::showDoubtMarks() {
    QList<QTextEdit::ExtraSelection> marks;
    if (ui->CheckBoxDoubtful->isChecked()) {
        const QTextCharFormat format = doubtFormat();
        for (const auto& [start, end] : proof_->doubtRanges()) {
            QTextCursor mark(ui->Memo1->document());
            mark.setPosition(start);
            mark.setPosition(end, QTextCursor::KeepAnchor);
            marks << QTextEdit::ExtraSelection{mark, format};
        }
    }
    ui->Memo1->setExtraSelections(marks);
}

void TForm1::proofPictureChanged() {
    proof_->dropLines();
    showLineBoxes();
}

void TForm1::linkRecognition(const QString& reply, const QList<moye::PaneLine>& lines,
                             const QList<int>& starts, const moye::SentPicture& sent) {
    const std::optional<QList<moye::PlacedLine>> entries = moye::placedLines(reply);
    if (!entries)
        return;
    const QSize working = picture_.working().size();
    if (proof_->pictureSize().isEmpty())
        proof_->startLines(working);
    // The boxes stay in the pixels of the picture the lines began on (a zoom step in the
    // middle of a column pass changes the working picture's size).
    const QSize reference = proof_->pictureSize();
    const double sx = working.isEmpty() ? 1.0 : double(reference.width()) / working.width();
    const double sy = working.isEmpty() ? 1.0 : double(reference.height()) / working.height();
    for (qsizetype l = 0; l < lines.size(); ++l) {
        for (const moye::EntrySpan& span : lines[l].spans) {
            if (span.entry >= entries->size())
                continue;
            const moye::PlacedLine& entry = (*entries)[span.entry];
            const int at = starts[l] + int(span.offset);
            if (!entry.box.isEmpty())
                proof_->addLine(scaledBox(entry.box.translated(sent.offset), sx, sy), at,
                                at + int(span.length));
            const QList<qsizetype> offsets = moye::charOffsets(entry);
            for (qsizetype c = 0; c < offsets.size(); ++c) {
                const moye::PlacedChar& placed = entry.chars[c];
                if (offsets[c] < 0 || !moye::isDoubtful(placed))
                    continue;
                proof_->addDoubt(
                    at + int(offsets[c]), int(placed.text.size()),
                    {placed.confidence, moye::cropAround(sent.picture, placed.box, entry.box),
                     placed.alternatives, placed.disagreed});
            }
        }
    }
    showLineBoxes();
    showDoubtMarks();
}

void TForm1::Memo1Changed(int position, int removed, int added) {
    // The marks' own cursors follow the other edits.
    if (proof_->settle(position, removed, added))
        showDoubtMarks();
    showLineBoxes();
    doubtPopup_->hide();
}

void TForm1::Memo1CaretMoved() {
    if (!jumpingToDoubt_)
        doubtPopup_->hide();
    if (!ui->LineBoxes1->isChecked())
        return;
    const int line = proof_->lineAt(ui->Memo1->textCursor().position());
    ui->Image1->setCurrentBox(line);
    if (line < 0)
        return;
    // A line longer than the view shows from its start (the top left of the box).
    constexpr int kMargin = 24;
    QRect box = ui->Image1->boxInView(line);
    const QSize room = ui->ScrollBox1->viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
    box.setWidth(std::min(box.width(), std::max(1, room.width())));
    box.setHeight(std::min(box.height(), std::max(1, room.height())));
    const QPoint centre = ui->Image1->mapTo(ui->ScrollBox1->widget(), box.center());
    ui->ScrollBox1->ensureVisible(centre.x(), centre.y(), box.width() / 2 + kMargin,
                                  box.height() / 2 + kMargin);
}

void TForm1::Image1LineClick(QPoint at) {
    if (!ui->LineBoxes1->isChecked())
        return;
    const int line = ui->Image1->boxAt(at);
    if (line < 0)
        return;
    ui->Image1->setCurrentBox(line);
    const std::optional<std::pair<int, int>> text = proof_->lineText(line);
    if (!text)
        return;  // its text was edited away
    QTextCursor selection(ui->Memo1->document());
    selection.setPosition(text->first);
    selection.setPosition(text->second, QTextCursor::KeepAnchor);
    ui->Memo1->setTextCursor(selection);
    ui->Memo1->ensureCursorVisible();
}

void TForm1::NextDoubtful1Click() {
    if (!ui->CheckBoxDoubtful->isChecked())
        return;
    const QTextCursor caret = ui->Memo1->textCursor();
    // A doubtful character right at the caret comes first; past the one selected.
    const int from = caret.hasSelection() ? caret.selectionStart() : caret.position() - 1;
    const int next = proof_->nextDoubt(from);
    const auto besideCaret = [this] {
        const QRect at = ui->Memo1->cursorRect();
        return ui->Memo1->viewport()->mapToGlobal(at.bottomLeft() + QPoint(0, 6));
    };
    if (next < 0) {
        doubtPopup_->showNote(u"没有存疑字。"_s, besideCaret());
        return;
    }
    const auto [start, end] = *proof_->doubtText(next);
    QTextCursor selection(ui->Memo1->document());
    selection.setPosition(start);
    selection.setPosition(end, QTextCursor::KeepAnchor);
    jumpingToDoubt_ = true;
    ui->Memo1->setTextCursor(selection);
    ui->Memo1->ensureCursorVisible();
    // Typing replaces the selected character.
    ui->Memo1->setFocus();
    jumpingToDoubt_ = false;
    const moye::ProofLinks::Doubt& doubt = proof_->doubt(next);
    doubtPopup_->showDoubt(doubt, besideCaret());
}

void TForm1::CheckBoxDoubtfulClick() {
    const bool on = ui->CheckBoxDoubtful->isChecked();
    ui->NextDoubtful1->setEnabled(on);
    if (!on)
        doubtPopup_->hide();
    showDoubtMarks();
    try {
        settingsStore().update({{u"MarkDoubtful"_s, on ? u"1"_s : u"0"_s}});
    } catch (const moye::Error& e) {
        services_.dialogs.showMessage(
            moye::fileErrorText(u"无法保存设置文件"_s, settingsStore().filePath(), e));
    }
}
