// Column markers: the regular grid from start and interval, adding and removing markers,
// the interval buttons and keys, automatic detection, and the vertical page's start and
// label removal.
#include "app/Services.h"
#include "app/TForm1.h"
#include "ocr/ColumnPass.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"
#include "platform/Numbers.h"
#include "ui_TForm1.h"
#include "vertical/ColumnDetection.h"
#include "vertical/ColumnLabels.h"
#include "vertical/MarkerEditor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTextCursor>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Hands the events of the watched controls to a function of the window.
class EventHook : public QObject {
public:
    EventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> hook)
        : QObject(parent), hook_(std::move(hook)) {}

protected:
    // Returning true would swallow the event before the watched control sees it.
    bool eventFilter(QObject* watched, QEvent* event) override { return hook_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> hook_;
};

const QString kRed = u"color: red;"_s;

}  // namespace

void TForm1::wireMarkerHandlers() {
    on(ui->Button4, &QPushButton::clicked, &TForm1::Button4Click);
    on(ui->Button6, &QPushButton::clicked, &TForm1::Button6Click);
    on(ui->N53, &QAction::triggered, &TForm1::N53Click);
    on(ui->Button34, &QPushButton::clicked, &TForm1::Button34Click);
    on(ui->Button8, &QPushButton::clicked, &TForm1::Button8Click);
    on(ui->Button9, &QPushButton::clicked, &TForm1::Button9Click);
    // This connection does not go through on(), so the lambda wraps the step in runGuarded itself.
    connect(markers_, &moye::MarkerEditor::intervalStep, this,
            [this](bool up) { moye::runGuarded(services_.dialogs, [&] { Timer2Timer(up); }); });
    on(ui->Button10, &QPushButton::clicked, &TForm1::Button10Click);
    on(ui->Button7, &QPushButton::clicked, &TForm1::Button7Click);
    on(ui->Button36, &QPushButton::clicked, &TForm1::Button36Click);
    on(ui->N55, &QAction::triggered, &TForm1::Button36Click);
    on(ui->Button37, &QPushButton::clicked, &TForm1::Button37Click);
    on(ui->N56, &QAction::triggered, &TForm1::Button37Click);

    ui->Image1->setMouseTracking(true);  // hover tests without a button held
    auto* hook = new EventHook(
        this, [this](QObject* watched, QEvent* event) { return markerEvent(watched, event); });
    for (QObject* watched : std::initializer_list<QObject*>{ui->Image1, ui->Button8, ui->Button9,
                                                            ui->Edit4, ui->Edit5})
        watched->installEventFilter(hook);
}

// Watches beside the controls instead of replacing their behaviour: it returns false on every
// path, so a button still emits clicked and a field still handles its keys. The key branch is
// reached only for Edit4 and Edit5, because the picture and both buttons are caught earlier.
bool TForm1::markerEvent(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const auto run = [this](const std::function<void()>& handler) {
        moye::runGuarded(services_.dialogs, handler);
    };
    if (watched == ui->Image1) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress)
            run([&] { Image1MouseDown(mouse); });
        else if (type == QEvent::MouseButtonDblClick)
            run([&] {
                // Qt delivers the second press of a double click as MouseButtonDblClick, not as a
                // press. Passing it on as a press too gives the release that follows its matching
                // press.
                Image1MouseDown(mouse);
                Image1DblClick();
            });
        else if (type == QEvent::MouseMove)
            run([&] { Image1MouseMove(mouse); });
        else if (type == QEvent::MouseButtonRelease)
            run([&] { Image1MouseUp(mouse); });
    } else if (watched == ui->Button8 || watched == ui->Button9) {
        if (type == QEvent::MouseButtonPress)
            run([&] { watched == ui->Button8 ? Button8MouseDown() : Button9MouseDown(); });
        else if (type == QEvent::MouseButtonRelease)
            run([&] { Button8MouseUp(); });
    } else if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            run([&] { watched == ui->Edit4 ? Edit4KeyDown(key) : Edit5KeyDown(key); });
    } else if (type == QEvent::FocusOut && watched == ui->Edit5) {
        run([&] { Edit5Exit(); });
    }
    return false;
}

// Callers return right after this, so their own action is not resumed once a picture has been
// chosen.
void TForm1::askForPicture() {
    services_.dialogs.showMessage(u"请点击“图片来源”按钮来获取一个需要识别文字的图片。"_s);
    Button33Click();
}

// Lays a new regular grid, replacing the markers, but draws nothing; Edit2Change does the drawing
// afterwards. A negative start is put back to 0 first.
void TForm1::RebuildColumnMarkers() {
    if (!picture_.hasPicture())
        return;
    if (markers_->start() < 0) {
        markers_->setStart(0);
        // Quiet, because the loud form calls Edit2Change, which would lead straight back into this
        // method.
        showGridFields(true);
    }
    // With an interval of 8 or less rebuild refuses, and both the markers and the number in Label9
    // stay as they were.
    if (markers_->rebuild(picture_.working().width()))
        ui->Label9->setText(QString::number(markers_->drawnColumns()));
}

// Draws on a copy of the shown picture and hands it back whole through setPicture. With fewer than
// two markers the copy is dropped and the view keeps its old content, so callers that remove the
// final marker must also call showMarkersCleared.
void TForm1::DrawColumnMarkers() {
    ui->Image1->unsetCursor();
    const bool drawing = picture_.hasPicture() && markers_->markers().size() >= 2;
    QImage view = ui->Image1->picture();
    const std::optional<int> drawn =
        markers_->draw(view, picture_.working(), markers_->solidLines());
    if (!drawing)
        return;
    // When no column fits, Label9 keeps its last number, but the new picture is still shown.
    if (drawn)
        ui->Label9->setText(QString::number(*drawn));
    ui->Image1->setPicture(std::move(view));
}

void TForm1::RestoreSelectionView() {
    ui->Image1->update(markers_->restoreSelection(ui->Image1->canvas(), picture_.working()));
}

// Wipes lines that DrawColumnMarkers would leave standing once the markers are gone. In partial
// mode only the rectangle is restored, so its surroundings stay dark.
void TForm1::showMarkersCleared() {
    if (markers_->partialMode())
        RestoreSelectionView();
    else
        ui->Image1->setPicture(picture_.working());
}

// Writes start and interval into their fields. Quiet stops there; otherwise the grid is rebuilt
// and drawn, which discards markers placed by hand.
void TForm1::showGridFields(bool quiet) {
    ui->Edit4->setText(QString::number(markers_->start()));
    ui->Edit5->setText(QString::number(markers_->interval()));
    if (!quiet)
        Edit2Change();
}

void TForm1::Edit4Edited(const QString& text) {
    markers_->setStart(moye::parseInteger(text));
    Edit2Change();
}

void TForm1::Edit5Edited(const QString& text) {
    markers_->setInterval(moye::parseInteger(text));
    Edit2Change();
}

// The common path after start, interval or line style changes: clear the red warning on Label5,
// rebuild the grid, then draw it. The checks in between matter, since a grid of fewer than two
// markers bounds no column and must not switch column mode on.
void TForm1::Edit2Change() {
    if (markers_->quiet())
        return;  // a marker is under the pointer: no new grid
    ui->Label5->setStyleSheet(QString());
    RebuildColumnMarkers();
    if (markers_->markers().size() < 2)
        return;
    if (markers_->interval() > 0 && !ui->CheckBox3->isChecked())
        ui->CheckBox3->setChecked(true);
    DrawColumnMarkers();
}

void TForm1::Button4Click() {
    if (!picture_.hasPicture()) {
        askForPicture();
        return;
    }
    if (markers_->interval() <= 7) {
        markers_->setInterval(32);
        // Quiet on purpose: a loud update would rebuild the regular grid and lose the markers
        // already adjusted, when just one more is wanted.
        showGridFields(true);
    }
    if (!markers_->add(picture_.working().width())) {
        services_.dialogs.showMessage(u"标线过多，将会无法识别，请删除一些标线。"_s);
        return;
    }
    ui->CheckBox3->setChecked(true);
    DrawColumnMarkers();
}

void TForm1::Button6Click() {
    if (!picture_.hasPicture()) {
        askForPicture();
        return;
    }
    if (markers_->markers().isEmpty())
        return;
    markers_->removeLast();
    if (markers_->markers().isEmpty())
        showMarkersCleared();  // the lines of the last column go too
    DrawColumnMarkers();
}

void TForm1::N53Click() {
    // Remembered before the deletion, so that the view is wiped only when this call removed the
    // last marker.
    const bool had = !markers_->markers().isEmpty();
    markers_->deleteArmed();
    if (had && markers_->markers().isEmpty())
        showMarkersCleared();
    DrawColumnMarkers();
}

void TForm1::Button34Click() {
    if (markers_->markers().isEmpty()) {
        services_.dialogs.showMessage(u"当前没有标线"_s);
        return;
    }
    if (!services_.dialogs.askYesNo(u"提示"_s, u"确定要取消标线吗？"_s))
        return;
    // The interval goes to 0 before the markers are cleared, and quietly, because a loud update
    // would draw the old markers once more. At 0 a later rebuild refuses, so the grid does not
    // come back by itself.
    markers_->setInterval(0);
    showGridFields(true);
    markers_->clear();
    showMarkersCleared();
    ui->CheckBox3->setChecked(false);
}

void TForm1::Button8Click() {
    const int interval = markers_->interval();
    // An interval of 0 jumps to 25, since the values 1 to 8 produce no grid and the first clicks
    // would show nothing.
    markers_->setInterval(interval == 0 ? 25 : interval + 1);
    showGridFields(false);
}

void TForm1::Button9Click() {
    // Stops at 0. Going from 9 to 8 still changes the field, but the markers stay where 9 put
    // them.
    if (const int interval = markers_->interval(); interval > 0) {
        markers_->setInterval(interval - 1);
        showGridFields(false);
    }
}

// A press only starts the repeat timing; the single step of a short click comes from the clicked
// signal. With ticks of 100 ms and repeats from the 11th on, holding the button begins to repeat
// after about 1.1 seconds.
void TForm1::Button8MouseDown() {
    markers_->intervalButtonPressed(true);
}

void TForm1::Button9MouseDown() {
    markers_->intervalButtonPressed(false);
}

// Serves the release of both Button8 and Button9.
void TForm1::Button8MouseUp() {
    markers_->intervalButtonReleased();
}

// Reuses the click handlers, so a held button obeys the same jump to 25 and the same stop at 0.
void TForm1::Timer2Timer(bool up) {
    if (up)
        Button8Click();
    else
        Button9Click();
}

void TForm1::Edit4KeyDown(int key) {
    const int start = markers_->start();
    // Down stops at 0, while Up has no limit here.
    if (key == Qt::Key_Down && start != 0) {
        markers_->setStart(start - 1);
        showGridFields(false);
    } else if (key == Qt::Key_Up) {
        markers_->setStart(start + 1);
        showGridFields(false);
    }
    // An arrow key also brings up a grid when there is no interval yet: from start 0 and interval
    // 0, Up gives start 1 and then interval 26.
    if (markers_->interval() == 0) {
        markers_->setInterval(26);
        showGridFields(false);
    }
}

// click() emits clicked without mouse events, so a key makes one step and never starts the repeat
// timing. Key auto-repeat supplies the further steps.
void TForm1::Edit5KeyDown(int key) {
    if (key == Qt::Key_Down)
        ui->Button9->click();
    else if (key == Qt::Key_Up)
        ui->Button8->click();
}

// A field left empty is filled with 0, so it shows a number again.
void TForm1::Edit5Exit() {
    if (!ui->Edit5->text().isEmpty())
        return;
    markers_->setInterval(0);
    showGridFields(false);
}

void TForm1::Image1DblClick() {
    markers_->toggleLineStyle();
    Edit2Change();
}

void TForm1::Button10Click() {
    if (!picture_.hasPicture()) {
        askForPicture();
        return;
    }
    // Declared outside the block because the result outlives the busy cursor, which must be gone
    // before the message box below appears.
    std::optional<moye::ColumnDetection> found;
    {
        moye::BusyCursor busy;
        const int threshold = moye::parseInteger(ui->Edit8->text());
        const QList<int> counts = moye::darkPixelCounts(picture_.working(), threshold);
        found = moye::detectColumns(counts, markers_->interval());
    }
    // Start and interval are found independently; one that was not found keeps its present value.
    if (found->start)
        markers_->setStart(*found->start);
    if (found->interval)
        markers_->setInterval(*found->interval);
    // Quiet, because the grid is to be rebuilt only when detection succeeded, a few lines below.
    showGridFields(true);
    if (found->positive && !ui->CheckBox3->isChecked())
        ui->CheckBox3->setChecked(true);
    if (found->found) {
        Edit2Change();
        return;
    }
    services_.dialogs.showMessage(moye::columnDetectionFailed());
    // The warning stays red until the next Edit2Change that gets past its quiet check.
    ui->Label5->setStyleSheet(kRed);
}

void TForm1::Button29Click() {
    if (!picture_.hasPicture()) {
        askForPicture();
        return;
    }
    if (!ui->CheckBox3->isChecked() && !ui->CheckBox20->isChecked() &&
        !ui->CheckBox21->isChecked()) {
        services_.dialogs.showMessage(
            u"请先勾选“竖排按列提交”或者“带位置识别”或者“高精度带位置识别”"_s);
        ui->Label17->show();
        return;
    }
    // The interval matters only in column mode; the two modes with positions run without markers.
    if (markers_->interval() == 0 && ui->CheckBox3->isChecked()) {
        services_.dialogs.showMessage(
            u"按列识别请先调整“水平间距”并左右拖动红色标线确保其位于列与列之间的空白处，不压在文字上。"_s);
        ui->Label5->setStyleSheet(kRed);
        return;
    }
    // Markers bound one column fewer than their number: 5 markers give 4 columns, so a next column
    // of 5 starts over at 1. With no markers the signed size gives -1, which also leads to 1.
    if (columnPass_->nextColumn() > markers_->markers().size() - 1)
        columnPass_->setNextColumn(1);
    ui->Button29->setEnabled(false);
    // Enables the button again however Button2Click ends, also when it throws.
    const auto enable = qScopeGuard([this] { ui->Button29->setEnabled(true); });
    Button2Click();
}

void TForm1::Button7Click() {
    QStringList lines = ui->Memo1->toPlainText().split(u'\n');
    const std::optional<qsizetype> stopped = moye::stripColumnLabels(lines);
    // Editing through a cursor keeps the undo history, which setPlainText would clear. The text is
    // replaced before the message, so the lines already stripped are visible behind it.
    QTextCursor cursor(ui->Memo1->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(lines.join(u'\n'));  // one step to undo
    if (stopped)
        services_.dialogs.showMessage(
            u"第"_s + QString::number(*stopped + 1) + u"行“"_s + lines[*stopped] +
            u"”的列标识不是数字，删除列标识在这一行停止，之前的行已删除列标识。"_s);
}
