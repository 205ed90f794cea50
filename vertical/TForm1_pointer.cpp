// Pointer editing on the image view: panning, dragging markers, the click mark, and the
// selection rectangle of partial recognition with its darkened surroundings.
#include "app/Services.h"
#include "app/TForm1.h"
#include "platform/Dialogs.h"
#include "ui_TForm1.h"
#include "vertical/ColumnDetection.h"
#include "vertical/MarkerEditor.h"

#include <QMouseEvent>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

// Also reached from N55. The two entry controls and the two exit controls are enabled in
// opposition, so the mode cannot be entered twice from them.
void TForm1::Button36Click() {
    if (!picture_.hasPicture()) {
        services_.dialogs.showMessage(u"请先载入图片。"_s);
        return;
    }
    ui->Button36->setEnabled(false);
    ui->N55->setEnabled(false);
    ui->N56->setEnabled(true);
    ui->Button37->setEnabled(true);
    // The view's place in the scroll box: negative when scrolled.
    const QPoint offset = ui->Image1->mapTo(ui->ScrollBox1->viewport(), QPoint(0, 0));
    // markerCanvas brings the view to 32 bits before the editor darkens it. The editor reports no
    // changed region here, so the whole widget is updated, and the markers come last because they
    // are drawn on top of the result.
    markers_->enterPartialMode(markerCanvas(), offset);
    ui->Image1->update();
    DrawColumnMarkers();
}

void TForm1::Button37Click() {
    // The mode must end before the markers are drawn, or they would still be laid out on the
    // rectangle. Showing the working picture removes the darkening even when there are no markers
    // to draw.
    markers_->leavePartialMode();
    ui->Button36->setEnabled(true);
    ui->N55->setEnabled(true);
    ui->Button37->setEnabled(false);
    ui->N56->setEnabled(false);
    ui->Image1->setPicture(picture_.working());
    DrawColumnMarkers();
}

// The result holds references to the widget's own picture and to the working picture, so use it
// for one call and do not store it.
moye::MarkerCanvas TForm1::markerCanvas() {
    QImage& view = ui->Image1->canvas();
    // A picture shown as loaded (8 bits a pixel from a GIF) is drawn on in 32 bits.
    if (!view.isNull() && view.depth() != 32)
        view = moye::withColourBytes(view);
    return {view, picture_.working(), picture_.zoomPercent()};
}

// Carries out what the editor reported. Repainting the strips comes before the full redraw, which
// replaces the whole picture.
void TForm1::applyPointerEffects(const moye::PointerEffects& fx) {
    if (!fx.repaint.isEmpty())
        ui->Image1->update(fx.repaint);
    if (fx.cursor)
        ui->Image1->setCursor(*fx.cursor);
    if (fx.start)
        ui->Edit4->setText(QString::number(*fx.start));  // shown only: the drag moved the start
    if (fx.pan) {
        const QPoint at = ui->Image1->mapTo(ui->ScrollBox1->viewport(), QPoint(0, 0));
        const QSize box = ui->ScrollBox1->viewport()->size();
        const QSize view = ui->Image1->size();
        // Each axis is judged alone, so a drag blocked sideways can still move up or down.
        // Dragging right by 30 lowers the bar by 30. Pointer positions are relative to the view,
        // so after scrolling the pressed point is under the pointer again and the distance does
        // not add up over several moves.
        if (moye::panPosition(at.x(), fx.pan->x(), box.width(), view.width())) {
            QScrollBar* bar = ui->ScrollBox1->horizontalScrollBar();
            bar->setValue(bar->value() - fx.pan->x());
        }
        if (moye::panPosition(at.y(), fx.pan->y(), box.height(), view.height())) {
            QScrollBar* bar = ui->ScrollBox1->verticalScrollBar();
            bar->setValue(bar->value() - fx.pan->y());
        }
    }
    // Refreshed on each move and release, so the menu item already names the right marker when the
    // menu opens.
    const moye::MarkerEditor::DeleteItem& item = markers_->deleteItem();
    ui->N53->setEnabled(item.enabled);
    ui->N53->setText(item.caption);
    if (fx.redraw)
        DrawColumnMarkers();
    if (fx.statusLine)
        setStatusLine(BuildStatusText() + state_.PdfStatusSuffix);
}

void TForm1::Image1MouseDown(QMouseEvent* event) {
    markers_->pointerPressed(event->position().toPoint());
}

void TForm1::Image1MouseMove(QMouseEvent* event) {
    if (!picture_.hasPicture())
        return;
    applyPointerEffects(markers_->pointerMoved(event->position().toPoint(),
                                               event->buttons() != Qt::NoButton,
                                               ui->CheckBox3->isChecked(), markerCanvas()));
}

void TForm1::Image1MouseUp(QMouseEvent* event) {
    // On a release button() names the button let go, which buttons() no longer contains.
    applyPointerEffects(markers_->pointerReleased(
        event->position().toPoint(), event->button() == Qt::LeftButton, markerCanvas()));
}
