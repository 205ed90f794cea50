// Batch recognition: Timer3 walks the list from the selected entry to the last, one
// entry per tick, loading and recognising each. The walk itself is a BatchRun.
#include "app/Services.h"
#include "app/TForm1.h"
#include "intake/Entries.h"
#include "ocr/BatchRun.h"
#include "ocr/Caps.h"
#include "ocr/RecognitionSession.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/NativeName.h"
#include "ui_TForm1.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

void TForm1::finishBatchControls() {
    batch_->stop();
    ui->Button20->setEnabled(false);
    ui->Button17->setEnabled(true);
}

void TForm1::stopBatchAtCap() {
    addMemo2Line(moye::capRefusalLine(moye::CapRefusal::Batch));
    finishBatchControls();
    setStatusNote(u"批量识别已停止"_s);
}

void TForm1::Button17Click() {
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

    const int start = std::max(0, list->currentRow());
    batch_->start(list->count() - start);
    setStatusNote(batch_->startText());
    ui->Label11->repaint();
    if (list->currentRow() < 0)
        selectListEntry(0);
    ui->Button20->setEnabled(true);
    ui->Button17->setEnabled(false);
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
    Button2Click(Caller::Timer3);
}

void TForm1::Button20Click() {
    finishBatchControls();
    ui->Memo1->appendPlainText(u"***已停止。"_s);
    setStatusNote(batch_->endText(true));
}
