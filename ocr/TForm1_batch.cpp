// Batch recognition: Timer3 walks the list from the selected entry to the last, one
// entry per tick, loading and recognising each. The walk itself is a BatchRun, which
// also writes the searchable PDF of a batch started for one, a page as each entry ends.
#include "app/Services.h"
#include "app/TForm1.h"
#include "intake/Entries.h"
#include "intake/PdfDocument.h"
#include "intake/PictureLoader.h"
#include "ocr/BatchRun.h"
#include "ocr/Caps.h"
#include "ocr/RecognitionSession.h"
#include "ocr/SearchablePdf.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/NativeName.h"
#include "ui_TForm1.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

void TForm1::finishBatchControls() {
    batch_->stop();
    ui->Button20->setEnabled(false);
    ui->Button17->setEnabled(true);
    ui->PDF3->setEnabled(true);
    // An entry still being read ends the PDF when its page is in.
    if (!batch_->entryInProgress())
        finishBatchPdf();
}

void TForm1::finishBatchPdf() {
    if (!batch_->writingPdf())
        return;
    session_->setDetailedReplies(false);
    if (const QString note = batch_->finishPdf(); !note.isEmpty())
        addMemo2Line(note);
}

void TForm1::stopBatchAtCap() {
    addMemo2Line(moye::capRefusalLine(moye::CapRefusal::Batch));
    finishBatchControls();
    setStatusNote(u"批量识别已停止"_s);
}

void TForm1::Button17Click() {
    startBatch({});
}

namespace {

// The file of an entry: the picture, or the PDF a page entry names.
QString fileOfEntry(const QString& entry) {
    const std::optional<moye::PageRef> page = moye::parsePageEntry(entry);
    return page ? page->pdfPath : entry;
}

}  // namespace

void TForm1::PDF3Click() {
    QListWidget* list = ui->ListBox1;
    if (list->count() == 0) {
        services_.dialogs.showMessage(u"请先打开图片文件。"_s);
        return;
    }
    if (batch_->running())
        return;  // one batch at a time; the stop button ends this one
    const QFileInfo first(fileOfEntry(list->item(std::max(0, list->currentRow()))->text()));
    const moye::FileDialogOptions options{u"PDF文件(*.pdf)|*.pdf"_s, u"pdf"_s, false, true};
    const std::optional<QString> path = services_.dialogs.saveFile(
        options, first.absoluteDir().filePath(first.completeBaseName() + u"_可搜索.pdf"_s));
    if (!path || path->isEmpty())
        return;
    // Writing over a file the batch is about to read would destroy it.
    const QFileInfo target(*path);
    for (int i = 0; i < list->count(); ++i) {
        const QFileInfo source(fileOfEntry(list->item(i)->text()));
        if (source.exists() && target.exists() &&
            source.canonicalFilePath() == target.canonicalFilePath()) {
            services_.dialogs.showMessage(
                u"可搜索PDF不能保存到列表中要识别的文件上，请换一个文件名。"_s);
            return;
        }
    }
    startBatch(*path);
}

void TForm1::startBatch(const QString& pdfPath) {
    const bool capped = session_->capsApply();
    if (session_->batchCapReached()) {
        stopBatchAtCap();
        return;
    }
    QListWidget* list = ui->ListBox1;
    if (list->count() == 0) {
        services_.dialogs.showMessage(u"请先打开图片文件。"_s);
        return;
    }
    if (capped)
        services_.dialogs.showMessage(
            u"默认每天限批量识别50次，单个识别500次，如果添加了独立接口则不限量。注：接口免费申请，详情可看使用说明"_s);
    if (list->currentRow() + 1 == list->count() &&
        services_.dialogs.askYesNo(u"提示"_s, u"当前已经到最后一张，是否从第一张开始识别？"_s))
        selectListEntry(0);

    if (!pdfPath.isEmpty()) {
        QString error;
        if (!batch_->startPdf(pdfPath, error)) {
            services_.dialogs.showMessage(error);
            return;
        }
        session_->setDetailedReplies(true);  // each line's place, for the text layer
    }
    const int start = std::max(0, list->currentRow());
    batch_->start(list->count() - start);
    setStatusNote(batch_->startText());
    ui->Label11->repaint();
    if (list->currentRow() < 0)
        selectListEntry(0);
    ui->Button20->setEnabled(true);
    ui->Button17->setEnabled(false);
    ui->PDF3->setEnabled(false);
}

void TForm1::Timer3Timer() {
    if (state_.RecognitionBusy || batch_->entryInProgress())
        return;  // a tick that arrived inside an entry's work
    if (!state_.StartTextCleared) {
        ui->Memo1->clear();
        state_.StartTextCleared = true;
    }
    QListWidget* list = ui->ListBox1;
    const int i = list->currentRow();
    if (i < 0) {
        Button20Click();
        return;
    }
    const QString entry = list->item(i)->text();
    const QString number = QString::number(i + 1);
    const bool framed = !ui->CheckBox11->isChecked();
    if (framed) {
        ui->Memo1->appendPlainText(number);
        ui->Memo1->appendPlainText(entry);
    }
    if (moye::entryKind(entry) != moye::EntryKind::PdfPage && !moye::isNativeFile(entry)) {
        ui->Memo1->appendPlainText(number + u"***图片文件不存在***"_s + entry);
        batch_->countPassedOver();
    } else {
        recognizeBatchEntry(entry, number);
        if (!batch_->running())
            finishBatchPdf();  // stopped while the entry was read: its page is in now
        if (framed)
            ui->Memo1->appendPlainText(u"-----------"_s + number + u"识别结束----------------"_s);
    }
    if (batch_->running())
        setStatusNote(batch_->progressText());
    ui->Memo1->appendPlainText(u" "_s);
    // The entry selected now: the user may have moved the walk while the request ran.
    if (list->currentRow() + 1 >= list->count()) {
        finishBatchControls();
        ui->Memo1->appendPlainText(u"***批量识别结束***"_s);
        setStatusNote(batch_->endText(false));
        if (ui->CheckBox10->isChecked())
            playCompletionSound();
    } else {
        selectListEntry(list->currentRow() + 1);
    }
}

void TForm1::recognizeBatchEntry(const QString& entry, const QString& number) {
    // Busy from loading to the end of the request, whichever way the entry ends: a
    // refusal (a cap), a failure or a damaged picture never holds the walk.
    const moye::BatchRun::Entry busy(*batch_);
    try {
        LoadEntry(entry);
    } catch (const moye::Error& e) {
        ui->Memo1->appendPlainText(number + u"***图片无法载入***"_s + e.text());
        return;
    }
    session_->forgetLastReply();
    Button2Click(Caller::Timer3);
    if (batch_->writingPdf())
        addBatchPdfPage(entry);
}

void TForm1::addBatchPdfPage(const QString& entry) {
    // An entry refused before sending, or whose request failed, has no page.
    const std::optional<moye::RecognitionReply>& reply = session_->lastReply();
    if (!reply || !picture_.hasPicture() || moye::entryKind(entry) == moye::EntryKind::Unsupported)
        return;
    // The picture as it was sent; the reply's boxes are in its pixels.
    const QImage& sent = picture_.working();
    moye::SearchablePage page;
    try {
        if (const std::optional<moye::PageRef> ref = moye::parsePageEntry(entry))
            page = moye::renderedPdfPage(sent, FCtrl->document()->pageSizePoints(ref->page - 1),
                                         sent.size());
        else
            page = moye::pictureFilePage(entry, sent, sent.size());
    } catch (const moye::Error& e) {
        addMemo2Line(e.text());
        return;
    }
    // A column pass has no place in a batch: its page goes in without text.
    if (!ui->CheckBox3->isChecked()) {
        const bool wholePage = ui->PageControl1->currentWidget() == ui->TabSheet2 &&
                               (ui->CheckBox20->isChecked() || ui->CheckBox21->isChecked());
        page.lines = moye::paneOrderedLines(reply->text, wholePage, ui->CheckBox14->isChecked())
                         .value_or(QList<moye::PlacedLine>());
    }
    if (const QString failed = batch_->addPdfPage(page); !failed.isEmpty())
        addMemo2Line(failed);
}

void TForm1::Button20Click() {
    finishBatchControls();
    ui->Memo1->appendPlainText(u"***已停止。"_s);
    setStatusNote(batch_->endText(true));
}
