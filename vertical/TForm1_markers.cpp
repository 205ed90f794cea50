// Column markers: the regular grid from start and interval, and their drawing on the
// view's copy of the picture.
#include "app/Services.h"
#include "app/TForm1.h"
#include "ocr/ColumnPass.h"
#include "platform/Dialogs.h"
#include "platform/Numbers.h"
#include "ui_TForm1.h"
#include "vertical/ColumnMarkers.h"

#include <QPainter>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

void TForm1::RebuildColumnMarkers() {
    if (state_.WorkingImage.isNull())
        return;
    int start = moye::parseInteger(ui->Edit4->text());
    if (start < 0) {
        ui->Edit4->setText(u"0"_s);
        start = 0;
    }
    const int interval = moye::parseInteger(ui->Edit5->text());
    const int span = state_.PartialMode ? state_.SelectionRect.right - state_.SelectionRect.left
                                        : state_.WorkingImage.width();
    const std::optional<QList<qint32>> grid = moye::rebuildColumnMarkers(start, interval, span);
    if (!grid)
        return;
    state_.ColumnMarkers = *grid;
    state_.DrawnColumns = grid->isEmpty() ? 0 : grid->size() - 1;
    ui->Label9->setText(QString::number(state_.DrawnColumns));
}

void TForm1::DrawColumnMarkers() {
    ui->Image1->unsetCursor();
    state_.ActiveMarker = -1;
    if (state_.WorkingImage.isNull() || state_.ColumnMarkers.size() < 2)
        return;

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
            moye::drawColumnMarkers(view, state_.ColumnMarkers, area, solid)) {
        state_.DrawnColumns = *drawn;
        ui->Label9->setText(QString::number(*drawn));
    }
    ui->Image1->setPicture(view);
}

void TForm1::Edit2Change() {
    if (state_.ActiveMarker >= 0)
        return;  // a quiet write: no new grid
    ui->Label5->setStyleSheet(QString());
    RebuildColumnMarkers();
    if (state_.ColumnMarkers.size() < 2)
        return;
    if (moye::parseInteger(ui->Edit5->text()) > 0 && !ui->CheckBox3->isChecked())
        ui->CheckBox3->setChecked(true);
    DrawColumnMarkers();
}

void TForm1::Button29Click() {
    if (state_.WorkingImage.isNull()) {
        services_.dialogs.showMessage(u"请点击“图片来源”按钮来获取一个需要识别文字的图片。"_s);
        Button33Click();
        return;
    }
    if (!ui->CheckBox3->isChecked() && !ui->CheckBox20->isChecked() &&
        !ui->CheckBox21->isChecked()) {
        services_.dialogs.showMessage(
            u"请先勾选“竖排按列提交”或者“带位置识别”或者“高精度带位置识别”"_s);
        ui->Label17->show();
        return;
    }
    if (ui->Edit5->text() == u"0"_s && ui->CheckBox3->isChecked()) {
        services_.dialogs.showMessage(
            u"按列识别请先调整“水平间距”并左右拖动红色标线确保其位于列与列之间的空白处，不压在文字上。"_s);
        ui->Label5->setStyleSheet(u"color: red;"_s);
        return;
    }
    columnPass_->saveStatusText(ui->Label11->text());
    if (columnPass_->nextColumn() > state_.ColumnMarkers.size() - 1)
        columnPass_->setNextColumn(1);
    ui->Button29->setEnabled(false);
    const auto enable = qScopeGuard([this] { ui->Button29->setEnabled(true); });
    Button2Click();
}
