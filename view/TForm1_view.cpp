// Image view: showing a new picture, zoom, the 4096-pixel check and the status line.
#include "app/Services.h"
#include "app/TForm1.h"
#include "ocr/ColumnPass.h"
#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"
#include "platform/Numbers.h"
#include "ui_TForm1.h"
#include "vertical/MarkerEditor.h"
#include "view/StatusText.h"
#include "view/Zoom.h"

#include <QScrollBar>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

QString TForm1::BuildStatusText() const {
    moye::StatusInputs in;
    in.listCount = ui->ListBox1->count();
    in.picture = &picture_.working();
    in.zoomPercent = picture_.zoomPercent();
    in.pdfPageLimited = state_.CurrentIsPdfPage && ui->CheckBox16->isChecked();
    if (in.pdfPageLimited)
        in.limitPercent = moye::parseInteger(ui->Edit6->text());
    if (markers_->partialMode())
        in.selection = &markers_->selection();
    return moye::buildStatusText(in);
}

void TForm1::setStatusLine(const QString& text) {
    // An empty title would take the title row away and move everything below it.
    ui->GroupBox1->setTitle(text.isEmpty() ? u" "_s : text);
}

void TForm1::loadPicture(const QImage& picture) {
    proofPictureChanged();  // the boxes were of the picture before
    picture_.load(picture);
    ui->Image1->setPicture(picture_.working());
}

void TForm1::ShowLoadedImage() {
    ui->Image1->move(2, 2);
    ui->ScrollBox1->horizontalScrollBar()->setValue(0);
    ui->ScrollBox1->verticalScrollBar()->setValue(0);
    columnPass_->setNextColumn(1);

    if (!picture_.showAnew(markers_->positions()))
        RebuildColumnMarkers();
    DrawColumnMarkers();

    ui->Button28->setEnabled(false);
    if (ui->Button37->isEnabled())
        ui->Button37->click();

    // A PDF page is shown at the zoom of the page before it.
    if (state_.CurrentIsPdfPage && picture_.previousZoom() != 100 &&
        picture_.zoomOutTo(picture_.previousZoom(), markers_->positions()))
        showZoomed();
    setStatusLine(BuildStatusText() + state_.PdfStatusSuffix);

    const moye::OversizeSide side = moye::oversizeSide(picture_.working().size());
    if (side != moye::OversizeSide::None) {
        if (ui->CheckBox18->isChecked())
            AutoShrink();
        else
            services_.dialogs.showMessage(moye::oversizeWarning(side));
    }
    if (ui->CheckBox18->isChecked())
        setStatusLine(BuildStatusText() + state_.PdfStatusSuffix);
}

void TForm1::ZoomStep(bool in) {
    if (!picture_.hasPicture())
        return;
    if (markers_->partialMode())
        ui->Button37->click();
    picture_.zoom(in, markers_->positions());
    showZoomed();
}

void TForm1::showZoomed() {
    ui->Image1->setPicture(picture_.working());
    setStatusLine(BuildStatusText() + state_.PdfStatusSuffix);
    DrawColumnMarkers();
}

void TForm1::AutoShrink() {
    const int percent = moye::shrinkPercent(picture_.working().size());
    if (state_.CurrentIsPdfPage) {
        // The page is rendered again under the new settings (the boxes' handlers reload).
        ui->CheckBox17->setChecked(true);
        ui->Edit6->setText(QString::number(percent));
        ui->CheckBox16->setChecked(true);
        return;
    }
    if (markers_->partialMode())
        ui->Button37->click();
    if (picture_.zoomOutTo(percent, markers_->positions()))
        showZoomed();
}

void TForm1::Button31Click() {
    if (!picture_.hasPicture()) {
        services_.dialogs.showMessage(moye::NoPictureMessage);
        return;
    }
    ZoomStep(true);
}

void TForm1::Button32Click() {
    if (!picture_.hasPicture()) {
        services_.dialogs.showMessage(moye::NoPictureMessage);
        return;
    }
    ZoomStep(false);
}

void TForm1::N47Click() {
    const bool turnedBack = picture_.cancelZoomLosesEdits();
    const bool restored = picture_.cancelZoom(markers_->positions(), [this] {
        return services_.dialogs.askYesNo(
            u"提示"_s, u"当前图像有被修改过，取消缩放将会返回初始状态，是否继续？"_s);
    });
    if (!restored)
        return;
    if (turnedBack)
        proofPictureChanged();  // a rotation undone: the boxes no longer fit
    ui->Image1->setPicture(picture_.working());
    // Back to the base in every respect: zoom, markers and the status line agree with
    // the picture shown.
    setStatusLine(BuildStatusText() + state_.PdfStatusSuffix);
    if (markers_->interval() != 0)
        DrawColumnMarkers();
}

void TForm1::Image1MouseEnter() {
    state_.PointerOverImage = true;
}

void TForm1::Image1MouseLeave() {
    state_.PointerOverImage = false;
    markers_->pointerLeft();
}

bool TForm1::wheelOverImage(QWheelEvent* event) {
    // One step per notch of the wheel (120 eighths of a degree); finer wheels add up.
    wheelRemainder_ += event->angleDelta().y();
    const bool overPicture =
        state_.PointerOverImage &&
        ui->Image1->rect().contains(ui->Image1->mapFromGlobal(event->globalPosition().toPoint()));
    while (std::abs(wheelRemainder_) >= 120) {
        const bool away = wheelRemainder_ > 0;  // turned away from the user
        wheelRemainder_ += away ? -120 : 120;
        if (overPicture) {
            moye::runGuarded(services_.dialogs, [&] { ZoomStep(away); });
        } else {
            ui->ScrollBox1->verticalScrollBar()->triggerAction(
                away ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
        }
    }
    event->accept();
    return true;
}
