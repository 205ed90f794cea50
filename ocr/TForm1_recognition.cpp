// Recognition: the request (whole picture, selection or one column), its errors and
// counters, the column pass driven by Timer1, and the result in the panes.
#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/TForm1.h"
#include "net/HttpClient.h"
#include "ocr/BatchRun.h"
#include "ocr/ColumnPass.h"
#include "ocr/ProofLinks.h"
#include "ocr/RecognitionSession.h"
#include "ocr/ResultAssembly.h"
#include "platform/BusyCursor.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "ui_TForm1.h"
#include "vertical/MarkerEditor.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;

// One recognition request, started by the button, a column tick or a batch entry. The refusals
// come first and return before the busy flag is raised; then sendRecognition cuts the picture,
// sends it and hands a reply to assembleResult, which writes the lines and ties them to their
// boxes. A column pass is a run of such calls that share the column counter in columnPass_: a
// reply moves it on, a failure leaves it, and the call that finds it past the last column ends the
// pass.
void TForm1::Button2Click(Caller caller) {
    state_.Memo1InUse = true;
    if (!picture_.hasPicture()) {
        services_.dialogs.showMessage(u"请先粘贴或者导入或者选择图片"_s);
        return;
    }
    settingsStore().waitForSecrets();  // a saved token or key still sealed: open it first
    const moye::CapRefusal refusal =
        session_->checkCaps(caller == Caller::Timer3, ui->CheckBox1->isChecked());
    // A batch cap stops the whole walk, and stopBatchAtCap writes the line itself; another refusal
    // costs a batch only this entry.
    if (refusal == moye::CapRefusal::Batch)
        stopBatchAtCap();
    else if (refusal != moye::CapRefusal::None)
        addMemo2Line(moye::capRefusalLine(refusal));
    if (refusal != moye::CapRefusal::None)
        return;
    // The elapsed time in the statistics counts from here, so it takes in fetching a token as well
    // as the request.
    const qint64 startTick = services_.clock.tickMs();

    if (!ui->CheckBox3->isChecked() && markers_->interval() != 0 &&
        services_.dialogs.askYesNo(u"提示"_s,
                                   u"设置了垂直间隔但没有勾选按列识别，是否勾选按列识别？"_s))
        ui->CheckBox3->setChecked(true);

    // Read after the question, so a yes there already makes this request a column one.
    const bool columnMode = ui->CheckBox3->isChecked();
    if (columnMode) {
        if (const QString refused =
                moye::columnIntervalRefusal(QString::number(markers_->interval()));
            !refused.isEmpty()) {
            services_.dialogs.showMessage(refused);
            ui->Edit5->setFocus();
            return;
        }
        // The end is noticed one call late: with three columns, the fourth call sends nothing and
        // closes the pass.
        if (columnPass_->pastLastColumn(markers_->markers(),
                                        markers_->span(picture_.working().width()))) {
            endColumnPass();
            return;
        }
        columnPass_->beforeRequest(ui->CheckBox4->isChecked());
    }

    // Timer3Timer and Button40Click stay out while this is set. The guard clears it on every way
    // out from here, an exception included.
    state_.RecognitionBusy = true;
    const auto notBusy = qScopeGuard([this] { state_.RecognitionBusy = false; });
    for (const QString& notice : session_->noticesBeforeRequest())
        addMemo2Line(notice);
    tokenBeforeRequest();
    // A batch tick sets the same flag before it writes an entry's heading; without that, the
    // heading would be wiped here.
    if (!state_.StartTextCleared) {
        ui->Memo1->clear();
        state_.StartTextCleared = true;
    }
    // The boxes shown are those of the last recognition: a column pass is one.
    if (!columnMode || columnPass_->nextColumn() == 1) {
        proof_->startLines(picture_.working().size());
        showLineBoxes();
    }
    sendRecognition(caller, columnMode, startTick);
    // Unticked only after the send, because recognitionFailed still reads the tick for its error
    // line.
    if (ui->CheckBox4->isChecked())
        ui->CheckBox4->setChecked(false);  // single step covers one request
}

// Takes the same markers and span as the pastLastColumn test, so the total shown and the end of
// the pass rest on the same data.
int TForm1::columnsOfPass() const {
    return moye::passColumns(markers_->markers(), markers_->span(picture_.working().width()));
}

void TForm1::sendRecognition(Caller caller, bool columnMode, qint64 startTick) {
    // Both outlive the block below, which closes before any message or result, so the button and
    // the cursor are back by then.
    moye::SessionAnswer answer;
    moye::SentPicture sent;
    {
        // The disabled button is also the lock for Timer1Timer and Button40Click, which test it
        // before starting a request.
        ui->Button2->setEnabled(false);
        const auto enable = qScopeGuard([this] { ui->Button2->setEnabled(true); });
        moye::BusyCursor busy;
        if (columnMode && markers_->markers().size() >= 2) {
            ui->Label11->setText(
                columnPass_->progressText(markers_->drawnColumns(), markers_->markers().size()));
            // Painted at once instead of waiting for the event loop, which the request may hold
            // up.
            ui->Label11->repaint();
        }
        std::optional<int> language;
        // The position in this list is the language number: RadioButton7 gives 2, and none checked
        // leaves it unset. Keep the order equal to checkedLanguage, which feeds the same
        // languageTypeCode.
        const QList<QRadioButton*> languages = {
            ui->RadioButton5,  ui->RadioButton6,  ui->RadioButton7,  ui->RadioButton8,
            ui->RadioButton9,  ui->RadioButton10, ui->RadioButton11, ui->RadioButton12,
            ui->RadioButton13, ui->RadioButton14};
        for (int i = 0; i < languages.size() && !language; ++i)
            if (languages[i]->isChecked())
                language = i;
        sent = pictureForRequest(columnMode);
        const QImage& picture = sent.picture;
        if (picture.width() <= 0 || picture.height() <= 0) {
            // An empty rectangle would be sent as an empty picture and refused.
            addMemo2Line(u"识别区域为空（宽或高为0），请重新框选要识别的区域。"_s);
            if (columnMode)
                endColumnPass();  // every further column would be as empty
            return;
        }
        const moye::ModeBoxes boxes = modeBoxes();
        answer = session_->recognize({.picture = picture,
                                      .boxes = boxes,
                                      .language = moye::languageTypeCode(language),
                                      .batch = caller == Caller::Timer3,
                                      .columnMode = columnMode,
                                      .detailed = wantsPlaces(boxes),
                                      .resubmitting = [this] {
                                          // columnAnswered has not run yet, so nextColumn still
                                          // names the column being sent.
                                          addMemo2Line(QString::number(columnPass_->nextColumn()) +
                                                       u"返回空数据，已重新提交（仅重提一次）"_s);
                                      }});
        // Without a reply the counter stays put, and that is how a failed column comes to be sent
        // again.
        if (answer.reply && columnMode)
            columnPass_->columnAnswered();  // also past a column that stayed empty
    }
    if (answer.tokenDropped)
        tokenDropped();
    if (answer.error) {
        recognitionFailed(*answer.error, columnMode);
        return;
    }
    // Relies on recognize filling in a reply whenever it reports no error.
    assembleResult(*answer.reply, columnMode, startTick, sent);
}

// Returns the piece to send with its offset in the working picture. linkRecognition adds the
// offset to the reply's boxes: x 10 in a piece cut at 200 lies at 210. Column 0 stands for no
// column.
moye::SentPicture TForm1::pictureForRequest(bool columnMode) const {
    const QImage view = ui->Image1->picture();
    const moye::SendSource source{.working = picture_.working(),
                                  .view = view,
                                  .partial = markers_->partialMode(),
                                  .selection = markers_->selection(),
                                  .markers = markers_->markers(),
                                  .column = columnMode ? columnPass_->nextColumn() : 0};
    return {moye::pictureToSend(source), moye::sentOffset(source)};
}

bool TForm1::wantsPlaces(const moye::ModeBoxes& boxes) const {
    // The embedded service gives the lines' and characters' places at no cost; the cloud's
    // operations with places are other operations with their own quota, so only those
    // the mode asks for anyway are sent with the details.
    const QString path = moye::recognitionEndpoint(boxes);
    // The slash makes this match the whole last segment, so a path ending in /general_basic does
    // not count.
    return session_->embedded() || path.endsWith(u"/general"_s) || path.endsWith(u"/accurate"_s);
}

// Copies the ticks without combining them: wholePage may be true while another tab is shown, so it
// means something only together with verticalPage.
moye::ModeBoxes TForm1::modeBoxes() const {
    moye::ModeBoxes boxes;
    boxes.rare = ui->CheckBox1->isChecked();
    boxes.accurate = ui->CheckBox7->isChecked();
    boxes.handwriting = ui->CheckBox9->isChecked();
    boxes.table = ui->CheckBox19->isChecked();
    boxes.verticalPage = ui->PageControl1->currentWidget() == ui->TabSheet2;
    boxes.wholePage = ui->CheckBox20->isChecked();
    boxes.wholePageAccurate = ui->CheckBox21->isChecked();
    return boxes;
}

void TForm1::recognitionFailed(const moye::HttpError& error, bool columnMode) {
    // In a column pass the column is sent again by the next tick.
    if (columnMode)
        columnPass_->requestFailed();
    addMemo2Line(moye::networkErrorLine(columnMode, ui->CheckBox4->isChecked(), error.text(),
                                        services_.settings.SupportGroupNumber));
    if (error.isSocketLevel())
        services_.dialogs.showMessage(
            u"网络错误，如有百度网盘客户端开着请先退出百度网盘，有冲突。一般再重试一下就会恢复，如果重试还不行那么先关闭程序，再重新开启也可以解决这个问题。"_s);
}

void TForm1::tokenDropped() {
    addMemo2Line(u"tokend 已过期，请点击“获取token”按钮重新获取新的授权码即可。"_s);
}

void TForm1::assembleResult(const moye::RecognitionReply& reply, bool columnMode, qint64 startTick,
                            const moye::SentPicture& sent) {
    QPlainTextEdit* memo = ui->Memo1;
    memo->setUpdatesEnabled(false);  // a long result is painted at once
    {
        // Also turns painting back on if an exception leaves the block; otherwise the pane would
        // stay frozen.
        const auto repaint = qScopeGuard([memo] { memo->setUpdatesEnabled(true); });
        const bool rightToLeft = ui->CheckBox14->isChecked();
        QList<moye::PaneLine> lines;
        bool atTop = false;
        if (!columnMode) {
            const bool wholePage = ui->PageControl1->currentWidget() == ui->TabSheet2 &&
                                   (ui->CheckBox20->isChecked() || ui->CheckBox21->isChecked());
            lines = moye::resultPaneLines(reply.text, wholePage, rightToLeft);
        } else {
            // The column just tried: the pass has already moved past it.
            const int columns = columnsOfPass();
            // After the reply to column 2 the counter stands at 3, so 3 - 1 names the column this
            // text belongs to.
            const int column = columnPass_->nextColumn() - 1;
            if (std::optional<moye::PaneLine> line =
                    moye::columnWordsPaneLine(reply, columns, column)) {
                lines << *line;
                // Each column goes above the earlier ones, so columns 1, 2, 3 end up in the pane
                // as 3, 2, 1. Notes on an empty column still go to the end.
                atTop = rightToLeft;
            } else {
                // The notes carry no spans, so linkRecognition ties no box to them.
                for (const QString& note : moye::emptyColumnLines(reply.text, columns, column))
                    lines << moye::PaneLine{note, {}};
            }
        }
        // One start for each line, in the same order. An insertion at the top would shift starts
        // already noted, but atTop is set only when there is a single line.
        QList<int> starts;
        for (const moye::PaneLine& line : lines)
            starts << writeMemo1Line(line.text, atTop);
        if (atTop)
            memo->verticalScrollBar()->setValue(0);
        // Must follow the writing, since the starts are positions in the text as it now stands.
        linkRecognition(reply.text, lines, starts, sent);
    }
    if (columnMode)
        return;  // the statistics come once, at the end of the pass
    addMemo2Line(moye::statisticsLine(services_.clock.tickMs() - startTick, session_->counters()));
    // In a batch the sound waits for the end of the walk, in Timer3Timer.
    if (ui->CheckBox10->isChecked() && !batch_->running())
        playCompletionSound();
}

// Returns the position where the line begins in the document. Both insertions go through
// insertByProgram, which is told the place beforehand.
int TForm1::writeMemo1Line(const QString& line, bool atTop) {
    QTextDocument* document = ui->Memo1->document();
    if (atTop) {
        proof_->insertByProgram(0, [&] { QTextCursor(document).insertText(line + u"\n"_s); });
        return 0;
    }
    proof_->insertByProgram(document->characterCount() - 1,
                            [&] { ui->Memo1->appendPlainText(line); });
    // characterCount includes the closing paragraph mark. Appending "de" after "abc" gives a count
    // of 7, and 7 - 1 - 2 = 4 is where "de" begins.
    return document->characterCount() - 1 - int(line.size());
}

void TForm1::endColumnPass() {
    const moye::ColumnPass::Summary pass = columnPass_->end();
    // Puts back the status note that the column progress had replaced.
    ui->Label11->setText(statusNote_);
    addMemo2Line(moye::columnPassEndLine(pass.columns, pass.networkErrors, session_->counters()));
    if (ui->CheckBox10->isChecked() && !batch_->running())
        playCompletionSound();
    if (!isActiveWindow())
        QApplication::alert(this);
}

void TForm1::Timer1Timer() {
    // A tick during a request is dropped, not queued; a later one sends the next column.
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
            // Without the blocker each change would signal again and re-enter this handler.
            const QSignalBlocker quiet(box);  // the others only follow
            box->setChecked(false);
        }
    // The loop has cleared the others, so this holds only when CheckBox19 itself was just ticked.
    if (ui->CheckBox19->isChecked())
        services_.dialogs.showMessage(u"表格识别升级中，请等待下个版本。"_s);
}

void TForm1::CheckBox3Click() {
    ui->Label17->hide();
    const bool on = ui->CheckBox3->isChecked();
    ui->Edit7->setEnabled(on);
    ui->CheckBox4->setEnabled(on);
    if (on) {
        // Column mode and the two whole-page modes exclude each other. The handlers of those boxes
        // return at once on an unticked box, so the calls do not circle.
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
    // Leaving column mode this way also ends a running pass, through CheckBox3Click.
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
    // playSound may be unset, and then completion is silent.
    if (services_.playSound)
        services_.playSound(state_.CompletionSound);
}
