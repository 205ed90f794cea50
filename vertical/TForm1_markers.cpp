// Column markers: the regular grid from start and interval, and their drawing on the
// view's copy of the picture.
#include "app/TForm1.h"
#include "platform/Numbers.h"
#include "vertical/ColumnMarkers.h"
#include "ui_TForm1.h"

#include <QPainter>

using namespace Qt::Literals::StringLiterals;

void TForm1::RebuildColumnMarkers() {
    if (state_.WorkingImage.isNull()) return;
    int start = moye::parseInteger(ui->Edit4->text());
    if (start < 0) {
        ui->Edit4->setText(u"0"_s);
        start = 0;
    }
    const int interval = moye::parseInteger(ui->Edit5->text());
    const int span = state_.PartialMode ? state_.SelectionRect.right - state_.SelectionRect.left
                                        : state_.WorkingImage.width();
    const std::optional<QList<qint32>> grid = moye::rebuildColumnMarkers(start, interval, span);
    if (!grid) return;
    state_.ColumnMarkers = *grid;
    ui->Label9->setText(QString::number(grid->isEmpty() ? 0 : grid->size() - 1));
}

void TForm1::DrawColumnMarkers() {
    ui->Image1->unsetCursor();
    state_.ActiveMarker = -1;
    if (state_.WorkingImage.isNull() || state_.ColumnMarkers.size() < 2) return;

    QImage view;
    moye::MarkerArea area;
    if (state_.PartialMode) {
        const moye::EdgeRect& r = state_.SelectionRect;
        view = ui->Image1->picture();
        // The selection shows the working picture again, without the old lines.
        QPainter(&view).drawImage(QPoint(r.left, r.top), state_.WorkingImage,
                                  QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
        area = {r.left, r.top, r.bottom, r.right - r.left};
    } else {
        view = state_.WorkingImage;
        area = {0, 0, view.height(), view.width()};
    }
    const bool solid = ui->Edit2->property("tag").toInt() == 1;  // LineStyleToggle
    if (const std::optional<int> drawn =
            moye::drawColumnMarkers(view, state_.ColumnMarkers, area, solid))
        ui->Label9->setText(QString::number(*drawn));
    ui->Image1->setPicture(view);
}
