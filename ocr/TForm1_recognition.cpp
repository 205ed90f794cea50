// Recognition: the request (whole picture, selection or one column), its errors and
// counters, the column pass driven by Timer1, and the result in the panes.
#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/TForm1.h"
#include "net/HttpClient.h"
#include "ocr/BatchRun.h"
#include "ocr/Caps.h"
#include "ocr/ColumnPass.h"
#include "ocr/Credentials.h"
#include "ocr/Recognition.h"
#include "ocr/ResultAssembly.h"
#include "platform/BusyCursor.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/LocalTime.h"
#include "platform/Numbers.h"
#include "ui_TForm1.h"
#include "vertical/MarkerEditor.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>

using namespace Qt::Literals::StringLiterals;
using Outcome = moye::RecognitionOutcome;

Outcome TForm1::Button2Click(Caller caller) {
    state_.Memo1InUse = true;
    if (!picture_.hasPicture()) {
        services_.dialogs.showMessage(u"请先粘贴或者导入或者选择图片"_s);
        return Outcome::NothingToDo;
    }
    settingsStore().waitForSecrets();  // a saved token or key still sealed: open it first
    const qint64 today = moye::dayNumber(services_.clock.localNow().date());
    const QString host = moye::serviceHost({state_.APIKey, state_.SecretKey}, services_.settings);
    if (moye::capsApply(state_.UsingSharedCredentials, host)) {
        const moye::CapRefusal refusal = moye::checkCaps(
            state_.counters, today, caller == Caller::Timer3, ui->CheckBox1->isChecked());
        if (refusal == moye::CapRefusal::Batch)
            stopBatchAtCap();
        else if (refusal != moye::CapRefusal::None)
            addMemo2Line(moye::capRefusalLine(refusal));
        if (refusal != moye::CapRefusal::None)
            return Outcome::Refused;
    }
    const qint64 startTick = services_.clock.tickMs();

    if (!ui->CheckBox3->isChecked() && markers_->interval() != 0 &&
        services_.dialogs.askYesNo(u"提示"_s,
                                   u"设置了垂直间隔但没有勾选按列识别，是否勾选按列识别？"_s))
        ui->CheckBox3->setChecked(true);

    const bool columnMode = ui->CheckBox3->isChecked();
    if (columnMode) {
        if (markers_->interval() < 15) {
            services_.dialogs.showMessage(u"在勾选按列提交时，水平间隔的数值不能小于15"_s);
            ui->Edit5->setFocus();
            return Outcome::Refused;
        }
        if (columnPass_->pastLastColumn(markers_->markers(), picture_.working().width())) {
            endColumnPass();
            return Outcome::NothingToDo;
        }
        columnPass_->beforeRequest(ui->CheckBox4->isChecked());
    }

    state_.RecognitionBusy = true;
    const auto notBusy = qScopeGuard([this] { state_.RecognitionBusy = false; });
    if (!state_.FirstRequestNoticeShown) {
        addMemo2Line(u"首次识别正在建立SSL链接大约需要几秒钟，请稍后。"_s);
        state_.FirstRequestNoticeShown = true;
    }
    if (ui->Edit1->text().isEmpty()) {
        addMemo2Line(u"首次使用或token过期，正在获取新授权码大约需要10秒钟，请稍后。"_s);
        Button3Click();
    }
    if (!state_.StartTextCleared) {
        ui->Memo1->clear();
        state_.StartTextCleared = true;
    }
    const Outcome outcome = sendRecognition(host, caller, columnMode, today, startTick);
    if (ui->CheckBox4->isChecked())
        ui->CheckBox4->setChecked(false);  // single step covers one request
    return outcome;
}

Outcome TForm1::sendRecognition(const QString& host, Caller caller, bool columnMode, qint64 today,
                                qint64 startTick) {
    moye::RecognitionReply reply;
    {
        ui->Button2->setEnabled(false);
        const auto enable = qScopeGuard([this] { ui->Button2->setEnabled(true); });
        moye::BusyCursor busy;
        if (columnMode && markers_->markers().size() >= 2) {
            ui->Label11->setText(
                columnPass_->progressText(markers_->drawnColumns(), markers_->markers().size()));
            ui->Label11->repaint();
        }
        std::optional<int> language;
        const QList<QRadioButton*> languages = {
            ui->RadioButton5,  ui->RadioButton6,  ui->RadioButton7,  ui->RadioButton8,
            ui->RadioButton9,  ui->RadioButton10, ui->RadioButton11, ui->RadioButton12,
            ui->RadioButton13, ui->RadioButton14};
        for (int i = 0; i < languages.size() && !language; ++i)
            if (languages[i]->isChecked())
                language = i;
        const QByteArray body =
            moye::recognitionBody(pictureForRequest(columnMode), moye::languageTypeCode(language));
        try {
            reply = moye::postRecognition(
                *NetHTTPClient1, recognitionUrl(host), body, columnMode, [this] {
                    addMemo2Line(QString::number(columnPass_->nextColumn()) +
                                 u"返回空数据，已重新提交（仅重提一次）"_s);
                });
        } catch (const moye::HttpError& e) {
            recognitionFailed(e, columnMode);
            return Outcome::Failed;
        }
        if (columnMode)
            columnPass_->columnAnswered();  // also past a column that stayed empty
    }
    state_.counters.recordAnswered(today, caller == Caller::Timer3);
    if (moye::replyRejectsToken(reply.text))
        dropToken();
    assembleResult(reply, columnMode, startTick);
    return Outcome::Sent;
}

QImage TForm1::pictureForRequest(bool columnMode) const {
    const QImage view = ui->Image1->picture();
    return moye::pictureToSend({.working = picture_.working(),
                                .view = view,
                                .partial = markers_->partialMode(),
                                .selection = markers_->selection(),
                                .markers = markers_->markers(),
                                .column = columnMode ? columnPass_->nextColumn() : 0});
}

QString TForm1::recognitionUrl(const QString& host) const {
    moye::ModeBoxes boxes;
    boxes.rare = ui->CheckBox1->isChecked();
    boxes.accurate = ui->CheckBox7->isChecked();
    boxes.handwriting = ui->CheckBox9->isChecked();
    boxes.table = ui->CheckBox19->isChecked();
    boxes.verticalPage = ui->PageControl1->currentWidget() == ui->TabSheet2;
    boxes.wholePage = ui->CheckBox20->isChecked();
    boxes.wholePageAccurate = ui->CheckBox21->isChecked();
    return host + moye::recognitionEndpoint(boxes) + u"?access_token="_s + ui->Edit1->text();
}

void TForm1::recognitionFailed(const moye::HttpError& error, bool columnMode) {
    // In a column pass the column is sent again by the next tick.
    if (columnMode)
        columnPass_->requestFailed();
    if (moye::errorExpiresToken(error.text()))
        dropToken();
    addMemo2Line(moye::networkErrorLine(columnMode, ui->CheckBox4->isChecked(), error.text(),
                                        services_.settings.SupportGroupNumber));
    if (error.isSocketLevel())
        services_.dialogs.showMessage(
            u"网络错误，如有百度网盘客户端开着请先退出百度网盘，有冲突。一般再重试一下就会恢复，如果重试还不行那么先关闭程序，再重新开启也可以解决这个问题。"_s);
}

void TForm1::dropToken() {
    ui->Edit1->clear();
    addMemo2Line(u"tokend 已过期，请点击“获取token”按钮重新获取新的授权码即可。"_s);
}

void TForm1::assembleResult(const moye::RecognitionReply& reply, bool columnMode,
                            qint64 startTick) {
    QPlainTextEdit* memo = ui->Memo1;
    memo->setUpdatesEnabled(false);  // a long result is painted at once
    {
        const auto repaint = qScopeGuard([memo] { memo->setUpdatesEnabled(true); });
        const bool rightToLeft = ui->CheckBox14->isChecked();
        if (!columnMode) {
            const bool wholePage = ui->PageControl1->currentWidget() == ui->TabSheet2 &&
                                   (ui->CheckBox20->isChecked() || ui->CheckBox21->isChecked());
            for (const QString& line : moye::resultLines(reply.text, wholePage, rightToLeft))
                memo->appendPlainText(line);
        } else if (const auto words =
                       reply.wordsAt < 0 ? std::nullopt : moye::parseWordsResult(reply.text)) {
            const QString line =
                moye::columnLine(*words, markers_->drawnColumns(), columnPass_->nextColumn());
            if (rightToLeft) {
                QTextCursor(memo->document()).insertText(line + u"\n"_s);
                memo->verticalScrollBar()->setValue(0);
            } else {
                memo->appendPlainText(line);
            }
        } else {
            const QString explanation = moye::refusalExplanation(reply.text);
            if (!explanation.isEmpty())
                memo->appendPlainText(explanation);
            memo->appendPlainText(u"第"_s + QString::number(columnPass_->nextColumn() - 1) +
                                  u"列没有返回数据(已重复提交一次)："_s + reply.text);
        }
    }
    if (columnMode)
        return;  // the statistics come once, at the end of the pass
    addMemo2Line(moye::statisticsLine(services_.clock.tickMs() - startTick, state_.counters));
    if (ui->CheckBox10->isChecked() && !batch_->running())
        playCompletionSound();
}

void TForm1::endColumnPass() {
    const moye::ColumnPass::Summary pass = columnPass_->end();
    ui->Label11->setText(statusNote_);
    addMemo2Line(moye::columnPassEndLine(pass.columns, pass.networkErrors, state_.counters));
    if (ui->CheckBox10->isChecked() && !batch_->running())
        playCompletionSound();
    if (!isActiveWindow())
        QApplication::alert(this);
}

void TForm1::Timer1Timer() {
    if (ui->Button2->isEnabled())
        Button2Click(Caller::Timer1);
}

void TForm1::CheckBox1Click(QObject* sender) {
    const QList<QCheckBox*> boxes = {ui->CheckBox1, ui->CheckBox7, ui->CheckBox9, ui->CheckBox19};
    auto* clicked = qobject_cast<QCheckBox*>(sender);
    if (!clicked || !clicked->isChecked())
        return;  // unchecking has no further effect
    for (QCheckBox* box : boxes)
        if (box != clicked) {
            const QSignalBlocker quiet(box);  // the others only follow
            box->setChecked(false);
        }
    if (ui->CheckBox19->isChecked())
        services_.dialogs.showMessage(u"表格识别升级中，请等待下个版本。"_s);
}

void TForm1::CheckBox3Click() {
    ui->Label17->hide();
    const bool on = ui->CheckBox3->isChecked();
    ui->Edit7->setEnabled(on);
    ui->CheckBox4->setEnabled(on);
    if (on) {
        ui->CheckBox21->setChecked(false);
        ui->CheckBox20->setChecked(false);
    } else if (columnPass_->timerRunning()) {
        // Leaving column mode ends a running pass instead of sending whole pictures.
        endColumnPass();
    }
}

void TForm1::CheckBox20Click() {
    if (!ui->CheckBox20->isChecked())
        return;
    ui->CheckBox3->setChecked(false);
    ui->CheckBox21->setChecked(false);
    ui->Label17->hide();
}

void TForm1::CheckBox21Click() {
    if (!ui->CheckBox21->isChecked())
        return;
    ui->CheckBox3->setChecked(false);
    ui->Label17->hide();
    ui->CheckBox20->setChecked(false);
}

void TForm1::playCompletionSound() {
    if (services_.playSound)
        services_.playSound(state_.CompletionSound);
}
