// Recognition: the request (whole picture, selection or one column), its errors and
// counters, the column pass driven by Timer1, and the result in the panes.
#include "app/LocalTime.h"
#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/TForm1.h"
#include "net/HttpClient.h"
#include "ocr/Credentials.h"
#include "ocr/Recognition.h"
#include "ocr/ResultAssembly.h"
#include "platform/BusyCursor.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Numbers.h"
#include "ui_TForm1.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

void TForm1::Button2Click(Caller caller) {
    state_.Memo1InUse = true;
    if (state_.WorkingImage.isNull()) {
        services_.dialogs.showMessage(u"请先粘贴或者导入或者选择图片"_s);
        return;
    }
    settingsStore().waitForSecrets();  // a saved token or key still sealed: open it first
    const qint64 today = moye::dayNumber(services_.clock.localNow().date());
    const moye::KeyPair own{state_.APIKey, state_.SecretKey};
    const QString host = moye::serviceHost(own, services_.settings);
    // The caps protect the shared quota of the cloud; the embedded service has none.
    const bool capped = state_.UsingSharedCredentials && !moye::isLocalService(host);
    if (capped && state_.counters.dailyCapReached(today)) {
        addMemo2Line(u"今天识别已达500次，请明天再识别。或添加独立接口（免费5万次每天）"_s);
        return;
    }
    if (capped && caller == Caller::Timer3 && state_.counters.batchCapReached(today)) {
        stopBatchAtCap();
        return;
    }
    if (capped && ui->CheckBox1->isChecked()) {
        addMemo2Line(
            u"生僻字识别百度没有提供免费额度，请添加百度独立接口自行付费使用，添加接口方式请参看文件夹内的使用说明。"_s);
        return;
    }
    const qint64 startTick = services_.clock.tickMs();
    bool resubmitted = false;

    if (!ui->CheckBox3->isChecked() && ui->Edit5->text() != u"0"_s &&
        !ui->Edit5->text().isEmpty() &&
        services_.dialogs.askYesNo(u"提示"_s,
                                   u"设置了垂直间隔但没有勾选按列识别，是否勾选按列识别？"_s))
        ui->CheckBox3->setChecked(true);

    const bool columnMode = ui->CheckBox3->isChecked();
    int column = 0;
    if (columnMode) {
        if (moye::parseInteger(ui->Edit5->text()) < 15) {
            services_.dialogs.showMessage(u"在勾选按列提交时，水平间隔的数值不能小于15"_s);
            ui->Edit5->setFocus();
            return;
        }
        if (ui->Edit7->text() == u"1"_s)
            state_.NetworkErrorCount = 0;
        column = std::max(1, moye::parseInteger(ui->Edit7->text()));
        const QList<qint32>& markers = state_.ColumnMarkers;
        if (column > markers.size() - 1 || markers[column] > state_.WorkingImage.width()) {
            endColumnPass(column);
            return;
        }
        if (!ui->CheckBox4->isChecked() && ui->Edit7->text() == u"1"_s && !Timer1->isActive())
            Timer1->start();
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

    QString reply;
    qsizetype wordsAt = -1;
    {
        ui->Button2->setEnabled(false);
        const auto enable = qScopeGuard([this] { ui->Button2->setEnabled(true); });
        moye::BusyCursor busy;

        // The picture to send: one column between markers, the selection, or all of it.
        QImage picture;
        const moye::EdgeRect& s = state_.SelectionRect;
        if (columnMode && state_.ColumnMarkers.size() >= 2) {
            const auto n = state_.ColumnMarkers.size();
            ui->Label11->setText(
                u"正在识别第"_s + ui->Edit7->text() + u"列，总共"_s + ui->Label9->text() +
                u"列，已完成:"_s +
                QString::number(double(column - 1) / double(n - 1) * 100.0, 'f', 2) + u"%"_s);
            ui->Label11->repaint();
            const int x0 = state_.ColumnMarkers[column - 1];
            const int x1 = state_.ColumnMarkers[column];
            picture =
                state_.PartialMode
                    ? ui->Image1->picture().copy(x0 + s.left, s.top, x1 - x0, s.bottom - s.top)
                    : state_.WorkingImage.copy(x0, 0, x1 - x0, state_.WorkingImage.height());
        } else if (state_.PartialMode) {
            picture = ui->Image1->picture().copy(s.left, s.top, s.right - s.left, s.bottom - s.top);
        } else {
            picture = state_.WorkingImage;
        }

        std::optional<int> language;
        const QList<QRadioButton*> languages = {
            ui->RadioButton5,  ui->RadioButton6,  ui->RadioButton7,  ui->RadioButton8,
            ui->RadioButton9,  ui->RadioButton10, ui->RadioButton11, ui->RadioButton12,
            ui->RadioButton13, ui->RadioButton14};
        for (int i = 0; i < languages.size() && !language; ++i)
            if (languages[i]->isChecked())
                language = i;
        const QByteArray body = moye::recognitionBody(picture, moye::languageTypeCode(language));

        moye::ModeBoxes boxes;
        boxes.rare = ui->CheckBox1->isChecked();
        boxes.accurate = ui->CheckBox7->isChecked();
        boxes.handwriting = ui->CheckBox9->isChecked();
        boxes.table = ui->CheckBox19->isChecked();
        boxes.verticalPage = ui->PageControl1->currentWidget() == ui->TabSheet2;
        boxes.wholePage = ui->CheckBox20->isChecked();
        boxes.wholePageAccurate = ui->CheckBox21->isChecked();
        const QString url =
            host + moye::recognitionEndpoint(boxes) + u"?access_token="_s + ui->Edit1->text();
        try {
            for (;;) {
                reply = NetHTTPClient1->post(url, body, u"application/x-www-form-urlencoded"_s);
                wordsAt = moye::wordsPosition(reply);
                if (!columnMode)
                    break;
                if (wordsAt < 0 && !resubmitted) {
                    resubmitted = true;
                    addMemo2Line(ui->Edit7->text() + u"返回空数据，已重新提交（仅重提一次）"_s);
                    continue;
                }
                ui->Edit7->setText(QString::number(column + 1));  // also past an empty column
                break;
            }
        } catch (const moye::HttpError& e) {
            reply.clear();
            ++state_.NetworkErrorCount;
            if (e.text().contains(u"token expired"_s))
                dropToken();
            addMemo2Line(moye::networkErrorLine(columnMode, ui->CheckBox4->isChecked(), e.text(),
                                                services_.settings.SupportGroupNumber));
            if (e.isSocketLevel())
                services_.dialogs.showMessage(
                    u"网络错误，如有百度网盘客户端开着请先退出百度网盘，有冲突。一般再重试一下就会恢复，如果重试还不行那么先关闭程序，再重新开启也可以解决这个问题。"_s);
        }
    }

    if (!reply.isEmpty()) {
        state_.counters.recordAnswered(today, caller == Caller::Timer3);
        // The cloud answers an expired or invalid token in an ordinary reply.
        const std::optional<qint64> code = moye::replyErrorCode(reply);
        if (code == 110 || code == 111)
            dropToken();
        assembleResult(reply, wordsAt, columnMode, startTick);
    }
    if (ui->CheckBox4->isChecked())
        ui->CheckBox4->setChecked(false);
}

void TForm1::dropToken() {
    ui->Edit1->clear();
    addMemo2Line(u"tokend 已过期，请点击“获取token”按钮重新获取新的授权码即可。"_s);
}

void TForm1::assembleResult(const QString& reply, qsizetype wordsAt, bool columnMode,
                            qint64 startTick) {
    QPlainTextEdit* memo = ui->Memo1;
    memo->setUpdatesEnabled(false);  // a long result is painted at once
    {
        const auto repaint = qScopeGuard([memo] { memo->setUpdatesEnabled(true); });
        const bool rightToLeft = ui->CheckBox14->isChecked();
        if (!columnMode) {
            const bool wholePage = ui->PageControl1->currentWidget() == ui->TabSheet2 &&
                                   (ui->CheckBox20->isChecked() || ui->CheckBox21->isChecked());
            for (const QString& line : moye::resultLines(reply, wholePage, rightToLeft))
                memo->appendPlainText(line);
        } else if (const auto words = wordsAt < 0 ? std::nullopt : moye::parseWordsResult(reply)) {
            const QString line = moye::columnLine(*words, moye::IntOrZero(ui->Label9->text()),
                                                  moye::parseInteger(ui->Edit7->text()));
            if (rightToLeft) {
                QTextCursor(memo->document()).insertText(line + u"\n"_s);
                memo->verticalScrollBar()->setValue(0);
            } else {
                memo->appendPlainText(line);
            }
        } else {
            const QString explanation = moye::refusalExplanation(reply);
            if (!explanation.isEmpty())
                memo->appendPlainText(explanation);
            memo->appendPlainText(u"第"_s +
                                  QString::number(moye::parseInteger(ui->Edit7->text()) - 1) +
                                  u"列没有返回数据(已重复提交一次)："_s + reply);
        }
    }
    if (columnMode)
        return;  // the statistics come once, at the end of the pass
    addMemo2Line(moye::statisticsLine(services_.clock.tickMs() - startTick, state_.counters));
    if (ui->CheckBox10->isChecked() && !ui->Button20->isEnabled())
        playCompletionSound();
}

void TForm1::endColumnPass(int nextColumn) {
    Timer1->stop();
    ui->Label11->setText(state_.SavedStatusText);
    addMemo2Line(
        moye::columnPassEndLine(nextColumn - 1, state_.NetworkErrorCount, state_.counters));
    if (ui->CheckBox10->isChecked() && !ui->Button20->isEnabled())
        playCompletionSound();
    ui->Edit7->setText(u"1"_s);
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
    if (clicked && clicked->isChecked())
        for (QCheckBox* box : boxes)
            if (box != clicked)
                box->setChecked(false);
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
    } else if (Timer1->isActive()) {
        // Leaving column mode ends a running pass instead of sending whole pictures.
        endColumnPass(moye::IntOrZero(ui->Edit7->text()));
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
