// Markers from recognised columns: the picture (or the selection) read once with word
// positions, one marker laid in every gap between the columns the reply shows.
#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/TForm1.h"
#include "ocr/ColumnFinder.h"
#include "ocr/ColumnPass.h"
#include "ocr/RecognitionSession.h"
#include "ocr/ResultAssembly.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "ui_TForm1.h"
#include "vertical/MarkerEditor.h"
#include "view/Zoom.h"

#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

void TForm1::Button40Click() {
    if (!picture_.hasPicture()) {
        askForPicture();
        return;
    }
    if (!ui->Button2->isEnabled() || state_.RecognitionBusy)
        return;  // a request is under way; this one would cross it
    if (columnPass_->timerRunning()) {
        // New markers under a running pass would mix two sets of columns in the text.
        services_.dialogs.showMessage(u"正在按列识别，请等本次识别完毕后再打标线。"_s);
        return;
    }
    // The clean picture, never the view with markers drawn over it.
    QImage picture = picture_.working();
    if (markers_->partialMode()) {
        const moye::EdgeRect& s = markers_->selection();
        picture = picture.copy(s.left, s.top, s.right - s.left, s.bottom - s.top);
    }
    if (picture.width() <= 0 || picture.height() <= 0) {
        addMemo2Line(u"识别区域为空（宽或高为0），请重新框选要识别的区域。"_s);
        return;
    }
    settingsStore().waitForSecrets();
    if (const moye::CapRefusal refusal = session_->checkCaps(false, false);
        refusal != moye::CapRefusal::None) {
        addMemo2Line(moye::capRefusalLine(refusal));
        return;
    }
    state_.RecognitionBusy = true;
    const auto notBusy = qScopeGuard([this] { state_.RecognitionBusy = false; });
    for (const QString& notice : session_->noticesBeforeRequest())
        addMemo2Line(notice);
    tokenBeforeRequest();
    moye::SessionAnswer answer;
    {
        ui->Button2->setEnabled(false);
        ui->Button40->setEnabled(false);
        const auto enable = qScopeGuard([this] {
            ui->Button2->setEnabled(true);
            ui->Button40->setEnabled(true);
        });
        moye::BusyCursor busy;
        answer = session_->recognize({.picture = picture,
                                      .boxes = moye::columnFinderModes(),
                                      .language = moye::languageTypeCode(checkedLanguage())});
    }
    if (answer.tokenDropped)
        tokenDropped();
    if (answer.error) {
        recognitionFailed(*answer.error, false);
        return;
    }
    const std::optional<QList<qint32>> found = moye::markersFromReply(answer.reply->text, picture);
    if (!found) {
        for (const QString& line : moye::resultLines(answer.reply->text, false, false))
            addMemo2Line(line);  // the service's refusal
    }
    if (!found || found->size() < 2) {
        services_.dialogs.showMessage(moye::noColumnsFound());
        ui->Label5->setStyleSheet(u"color: red;"_s);
        return;
    }

    layFoundMarkers(*found);
}

std::optional<int> TForm1::checkedLanguage() const {
    const QList<QRadioButton*> languages = {ui->RadioButton5,  ui->RadioButton6,  ui->RadioButton7,
                                            ui->RadioButton8,  ui->RadioButton9,  ui->RadioButton10,
                                            ui->RadioButton11, ui->RadioButton12, ui->RadioButton13,
                                            ui->RadioButton14};
    for (int i = 0; i < languages.size(); ++i)
        if (languages[i]->isChecked())
            return i;
    return std::nullopt;
}

void TForm1::layFoundMarkers(const QList<qint32>& found) {
    // Ordinary markers from here on: the start and a typical interval are shown (and
    // let the column pass run), written quietly so that no regular grid replaces them.
    markers_->setStart(found.constFirst());
    markers_->setInterval(moye::typicalInterval(found));
    showGridFields(true);
    markers_->positions() = {found, moye::unscaleMarkers(found, picture_.zoomPercent())};
    ui->Label5->setStyleSheet(QString());
    columnPass_->setNextColumn(1);
    if (!ui->CheckBox3->isChecked())
        ui->CheckBox3->setChecked(true);
    DrawColumnMarkers();
    addMemo2Line(u"按识别列打标线完成，共"_s + QString::number(found.size() - 1) +
                 u"列，可拖动标线手工调整。"_s);
}

void TForm1::tokenBeforeRequest() {
    if (session_->embedded()) {
        // Quietly: a service that cannot run says so in its reply to the request.
        std::optional<moye::TokenResult> got;
        {
            moye::BusyCursor busy;  // the first request may open the engine
            got = session_->ensureToken();
        }
        if (got && got->token)
            storeToken(*got->token);
    } else if (session_->token().isEmpty()) {
        Button3Click();
    }
}
