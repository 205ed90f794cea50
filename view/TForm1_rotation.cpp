// Rotation by a small angle and the black-and-white threshold with its undo.
#include "app/Services.h"
#include "app/TForm1.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/HandlerGuard.h"
#include "platform/Numbers.h"
#include "ui_TForm1.h"
#include "vertical/MarkerEditor.h"
#include "view/Rotation.h"
#include "view/StatusText.h"
#include "view/Threshold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNoMemory = u"内存不足，无法处理这张图片。"_s;

// Hands the up and down arrows of a field to a handler; other keys go on to the field.
class ArrowKeys final : public QObject {
public:
    // The field is the parent, so the filter is deleted together with it.
    ArrowKeys(QObject* field, std::function<void(int)> handler)
        : QObject(field), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                handler_(key);
                // Returning true ends the event here, so the field does not also act on the arrow.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> handler_;
};

}  // namespace

void TForm1::wireRotationHandlers() {
    connect(ui->Button22, &QPushButton::clicked, this,
            [this] { moye::runGuarded(services_.dialogs, [this] { Button22Click(true); }); });
    connect(ui->Button25, &QPushButton::clicked, this, [this] { guarded(&TForm1::Button25Click); });
    connect(ui->Button26, &QPushButton::clicked, this, [this] { guarded(&TForm1::Button26Click); });
    connect(ui->Button27, &QPushButton::clicked, this, [this] { guarded(&TForm1::Button27Click); });
    connect(ui->Button28, &QPushButton::clicked, this, [this] { guarded(&TForm1::Button28Click); });
    // The handlers can throw moye::Error, and Qt does not support exceptions passing through its
    // event dispatch, hence the guarded call.
    ui->Edit10->installEventFilter(new ArrowKeys(ui->Edit10, [this](int key) {
        moye::runGuarded(services_.dialogs, [this, key] { Edit10KeyDown(key); });
    }));
}

// With 2 in the field, a direct press turns the base by 2 degrees and leaves 3 there; the next
// press turns the same base by 3, not by 5. Button25 and Button26 pass false because they have
// already stepped the field.
void TForm1::Button22Click(bool pressedItself) {
    if (!picture_.hasPicture()) {
        services_.dialogs.showMessage(moye::NoPictureMessage);
        return;
    }
    const double angle = moye::parseReal(ui->Edit9->text());
    // The selection belongs to the picture before the turn, whose size changes.
    if (markers_->partialMode())
        ui->Button37->click();
    {
        moye::BusyCursor busy;
        // The throw skips everything below, so the view, the markers and the angle field stay as
        // they were.
        if (!picture_.rotate(float(angle)))
            throw moye::Error(kNoMemory);
    }
    proofPictureChanged();  // the lines' boxes were of the picture before the turn
    // Gives the view a fresh picture before the markers are drawn, since overlays go into the
    // view's own copy.
    ui->Image1->setPicture(picture_.working());
    RebuildColumnMarkers();
    DrawColumnMarkers();
    // Pressed again, the button turns the base by one degree more.
    if (pressedItself)
        ui->Edit9->setText(moye::angleText(angle + 1));
}

void TForm1::Button25Click() {
    // The field is written first because Button22Click reads its angle from there.
    ui->Edit9->setText(moye::angleText(moye::parseReal(ui->Edit9->text()) + 1));
    Button22Click(false);
}

void TForm1::Button26Click() {
    ui->Edit9->setText(moye::angleText(moye::parseReal(ui->Edit9->text()) - 1));
    Button22Click(false);
}

void TForm1::Button27Click() {
    if (ui->Edit10->text().isEmpty())
        ui->Edit10->setText(u"0.5"_s);
    if (!picture_.hasPicture()) {
        services_.dialogs.showMessage(moye::NoPictureMessage);
        return;
    }
    // A higher number gives a lower level and so more white: 0.2 becomes level 204 and 0.8 becomes
    // 51. From 1 upwards the level is 0 and the whole picture turns white.
    const int level = moye::thresholdLevel(moye::parseReal(ui->Edit10->text()));

    ui->Button27->setEnabled(false);
    // The guards also run when the throw below leaves the handler, so the button comes back and
    // the label is cleared either way.
    const auto enable = qScopeGuard([this] { ui->Button27->setEnabled(true); });
    moye::BusyCursor busy;
    ui->Label14->setText(u"正在处理"_s);
    ui->Label14->repaint();
    // Lets pending events through before the long work blocks the thread. User input is held back,
    // so a click or key cannot re-enter the handlers meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const auto clearLabel = qScopeGuard([this] { ui->Label14->clear(); });

    if (!picture_.threshold(level))
        throw moye::Error(kNoMemory);
    ui->Image1->setPicture(picture_.working());
    RebuildColumnMarkers();
    DrawColumnMarkers();
    ui->Button28->setEnabled(true);
}

void TForm1::Button28Click() {
    if (!picture_.undoThreshold())
        return;
    ui->Image1->setPicture(picture_.working());
    // The document keeps its undo base; the button stays off until a threshold succeeds again.
    ui->Button28->setEnabled(false);
}

void TForm1::Edit10KeyDown(int key) {
    const double step = key == Qt::Key_Down ? -0.1 : 0.1;
    // The text is rounded to two decimals, so repeated steps of 0.1 gather no binary noise. The
    // field itself has no limits; thresholdLevel clamps what lies outside, so -0.1 gives level
    // 256, all black.
    ui->Edit10->setText(moye::thresholdText(moye::parseReal(ui->Edit10->text()) + step));
    Button27Click();
}
