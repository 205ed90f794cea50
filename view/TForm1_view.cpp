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

namespace {}

QString TForm1::BuildStatusText() const {
    moye::StatusInputs in;
    in.listCount = ui->ListBox1->count();
    in.picture = &state_.WorkingImage;
    in.zoomPercent = state_.ZoomPercent;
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

void TForm1::ShowLoadedImage() {
    state_.OriginalImage = QImage();
    state_.UndoImage = QImage();
    ui->Image1->move(2, 2);
    ui->ScrollBox1->horizontalScrollBar()->setValue(0);
    ui->ScrollBox1->verticalScrollBar()->setValue(0);
    columnPass_->setNextColumn(1);

    state_.PreviousZoom = state_.ZoomPercent;
    state_.ZoomPercent = 100;

    markers_->setBaseMarkers(moye::unscaleMarkers(markers_->baseMarkers(), state_.PreviousZoom));
    if (markers_->markers().isEmpty())
        RebuildColumnMarkers();
    else
        markers_->setMarkers(moye::unscaleMarkers(markers_->markers(), state_.PreviousZoom));
    DrawColumnMarkers();

    ui->Button28->setEnabled(false);
    if (ui->Button37->isEnabled())
        ui->Button37->click();

    if (state_.CurrentIsPdfPage && state_.PreviousZoom != 100) {
        state_.ZoomPercent = state_.PreviousZoom + 10;
        ZoomStep(false);
    }
    setStatusLine(BuildStatusText() + state_.PdfStatusSuffix);

    const moye::OversizeSide side = moye::oversizeSide(state_.WorkingImage.size());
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
    if (state_.WorkingImage.isNull())
        return;
    if (markers_->partialMode())
        ui->Button37->click();

    using Op = moye::ImageOperation;
    if (state_.LastImageOperation == Op::None)
        state_.LastImageOperation = Op::Zoom;
    if (state_.OriginalImage.isNull() || state_.LastImageOperation != Op::Zoom) {
        state_.OriginalImage = state_.WorkingImage;
        markers_->setBaseMarkers(markers_->markers());
        state_.LastImageOperation = Op::Zoom;
    }
    if (!markers_->markers().isEmpty() &&
        markers_->markers().size() != markers_->baseMarkers().size())
        markers_->setBaseMarkers(moye::unscaleMarkers(markers_->markers(), state_.ZoomPercent));

    state_.ZoomPercent = moye::nextZoom(state_.ZoomPercent, in);
    state_.WorkingImage = moye::resizeBicubic(
        state_.OriginalImage, moye::zoomedSize(state_.OriginalImage.size(), state_.ZoomPercent));
    ui->Image1->setPicture(state_.WorkingImage);
    markers_->setMarkers(moye::scaleMarkers(markers_->baseMarkers(), state_.ZoomPercent));

    setStatusLine(BuildStatusText() + state_.PdfStatusSuffix);
    DrawColumnMarkers();
}

void TForm1::AutoShrink() {
    const int percent = moye::shrinkPercent(state_.WorkingImage.size());
    if (state_.CurrentIsPdfPage) {
        // The page is rendered again under the new settings (the boxes' handlers reload).
        ui->CheckBox17->setChecked(true);
        ui->Edit6->setText(QString::number(percent));
        ui->CheckBox16->setChecked(true);
        return;
    }
    state_.ZoomPercent = percent + 10;
    ZoomStep(false);
}

void TForm1::Button31Click() {
    if (state_.WorkingImage.isNull()) {
        services_.dialogs.showMessage(moye::NoPictureMessage);
        return;
    }
    ZoomStep(true);
}

void TForm1::Button32Click() {
    if (state_.WorkingImage.isNull()) {
        services_.dialogs.showMessage(moye::NoPictureMessage);
        return;
    }
    ZoomStep(false);
}

void TForm1::N47Click() {
    if (state_.OriginalImage.isNull())
        return;
    using Op = moye::ImageOperation;
    if (state_.LastImageOperation == Op::Rotate || state_.LastImageOperation == Op::Threshold) {
        if (!services_.dialogs.askYesNo(
                u"提示"_s, u"当前图像有被修改过，取消缩放将会返回初始状态，是否继续？"_s))
            return;
    }
    state_.WorkingImage = state_.OriginalImage;
    ui->Image1->setPicture(state_.WorkingImage);
    // Back to the base in every respect: zoom, markers and the status line agree with
    // the picture shown.
    if (!markers_->baseMarkers().isEmpty() || !markers_->markers().isEmpty())
        markers_->setMarkers(markers_->baseMarkers());
    state_.ZoomPercent = 100;
    setStatusLine(BuildStatusText() + state_.PdfStatusSuffix);
    if (ui->Edit5->text() != u"0"_s)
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
