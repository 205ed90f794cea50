// Batch recognition: Timer3 walks the list from the selected entry to the last, one
// entry per tick, loading and recognising each.
#include "app/LocalTime.h"
#include "app/Services.h"
#include "app/TForm1.h"
#include "intake/Entries.h"
#include "ocr/Batch.h"
#include "ocr/Credentials.h"
#include "ocr/Recognition.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/NativeName.h"
#include "ui_TForm1.h"

#include <QFileInfo>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

qint64 TForm1::batchSeconds() const {
    return (services_.clock.tickMs() - state_.BatchStartTick) / 1000;
}

void TForm1::stopBatchAtCap() {
    addMemo2Line(u"当天批量识别已达50次请明天再识别。或添加独立接口（免费5万次每天）"_s);
    Timer3->stop();
    ui->Button20->setEnabled(false);
    ui->Button17->setEnabled(true);
    ui->Label11->setText(u"批量识别已停止"_s);
}

void TForm1::Button17Click() {
    const qint64 today = moye::dayNumber(services_.clock.localNow().date());
    const bool capped = state_.UsingSharedCredentials &&
                        !moye::isLocalService(moye::serviceHost({state_.APIKey, state_.SecretKey},
                                                                services_.settings));
    if (capped && state_.counters.batchCapReached(today)) {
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

    state_.BatchStartTick = services_.clock.tickMs();
    state_.BatchDoneCount = 0;
    const int start = std::max(0, list->currentRow());
    state_.BatchTotal = list->count() - start;
    ui->Label11->setText(u"总计"_s + QString::number(state_.BatchTotal) +
                         u"张，批量识别进行中……"_s);
    ui->Label11->repaint();
    if (list->currentRow() < 0)
        selectListEntry(0);
    ui->Button20->setEnabled(true);
    Timer3->start();
    ui->Button17->setEnabled(false);
}

void TForm1::Timer3Timer() {
    if (state_.RecognitionBusy)
        return;  // a tick that arrived inside a request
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
        ++state_.BatchDoneCount;
    } else {
        state_.RecognitionBusy = true;
        ++state_.BatchDoneCount;
        bool loaded = false;
        try {
            LoadEntry(entry);
            loaded = true;
        } catch (const moye::Error& e) {
            // A damaged entry is reported and passed over; the walk goes on.
            state_.RecognitionBusy = false;
            ui->Memo1->appendPlainText(number + u"***图片无法载入***"_s + e.text());
        }
        if (loaded)
            Button2Click(Caller::Timer3);
        if (framed)
            ui->Memo1->appendPlainText(u"-----------"_s + number + u"识别结束----------------"_s);
    }
    if (Timer3->isActive())
        ui->Label11->setText(
            moye::batchProgressText(state_.BatchDoneCount, state_.BatchTotal, batchSeconds()));
    ui->Memo1->appendPlainText(u" "_s);
    if (list->currentRow() + 1 >= list->count()) {
        Timer3->stop();
        ui->Button20->setEnabled(false);
        ui->Button17->setEnabled(true);
        ui->Memo1->appendPlainText(u"***批量识别结束***"_s);
        ui->Label11->setText(moye::batchEndText(false, state_.BatchDoneCount, batchSeconds()));
        if (ui->CheckBox10->isChecked())
            playCompletionSound();
    } else {
        selectListEntry(list->currentRow() + 1);
    }
}

void TForm1::Button20Click() {
    Timer3->stop();
    ui->Button20->setEnabled(false);
    ui->Button17->setEnabled(true);
    ui->Memo1->appendPlainText(u"***已停止。"_s);
    ui->Label11->setText(moye::batchEndText(true, state_.BatchDoneCount, batchSeconds()));
}
