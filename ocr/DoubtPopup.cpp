/*
 * Shows a crop of a doubtful character, a line about its confidence and numbered buttons with
 * replacements. showDoubt and showNote fill the same widgets, rebuild the buttons through
 * setChoices and end in showAt, which sizes and places the window. A choice comes from a button's
 * click or from a key that eventFilter takes from the watched editor; both end in pick, which
 * hides the popup and passes the text to the callback. The buttons and the number keys share the
 * indexes of choices_, so the list and the buttons have to change together.
 */
#include "ocr/DoubtPopup.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace moye {

namespace {

// The character is shown about this many pixels high: small print becomes readable, a
// large character is not blown up.
constexpr int kShownCharHeight = 48;
constexpr double kMostEnlarged = 4.0;
// Limits the whole crop, not the character, and can bring the scale below 1.
constexpr int kWidest = 480;
// The number keys 1–9 pick; more runners-up are not offered.
constexpr qsizetype kMostChoices = 9;
// The runners-up are shown large enough to tell look-alikes apart (戊 戍 戌).
constexpr int kChoiceFontPixels = 22;

}  // namespace

// The child widgets belong to the popup, which deletes them. As it is shown without activation,
// keys reach it through the event filter alone.
DoubtPopup::DoubtPopup(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint),
      picture_(new QLabel(this)),
      text_(new QLabel(this)),
      choiceRow_(new QWidget(this)) {
    setObjectName(u"DoubtPopup1"_s);
    picture_->setObjectName(u"DoubtPicture"_s);
    text_->setObjectName(u"DoubtText"_s);
    choiceRow_->setObjectName(u"DoubtChoices"_s);
    picture_->setAccessibleName(u"存疑字原图"_s);
    choiceRow_->setAccessibleName(u"可选的字"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(choiceRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addStretch();  // the choices from the left, in their order
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(picture_);
    layout->addWidget(text_);
    layout->addWidget(choiceRow_);
    choiceRow_->hide();
}

void DoubtPopup::watchKeysOf(QWidget* editor) {
    editor->installEventFilter(this);
}

void DoubtPopup::showDoubt(const ProofLinks::Doubt& doubt, QPoint at) {
    const CharCrop& crop = doubt.crop;
    if (crop.picture.isNull()) {
        picture_->hide();
    } else {
        // At least 1, so that an empty mark does not divide by zero.
        const int height = std::max(1, crop.mark.height());
        // A mark 20 pixels high gives 48 / 20 = 2.4; one 60 high gives 0.8, raised to 1.
        double scale = std::clamp(double(kShownCharHeight) / height, 1.0, kMostEnlarged);
        // A crop 400 pixels wide at 2.4 would take 960, so the scale drops to 1.2.
        scale = std::min(scale, double(kWidest) / crop.picture.width());
        QImage shown = crop.picture
                           .scaled(crop.picture.size() * scale, Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
        QPainter painter(&shown);
        painter.setPen(QPen(QColor(230, 60, 0), 2));
        // The mark is in the crop's pixels and needs the same scale; the outline then goes one
        // pixel outside it to keep the strokes visible.
        const QRectF mark(crop.mark.left() * scale, crop.mark.top() * scale,
                          crop.mark.width() * scale, crop.mark.height() * scale);
        painter.drawRect(mark.adjusted(-1, -1, 1, 1));
        painter.end();
        picture_->setPixmap(QPixmap::fromImage(shown));
        picture_->show();
    }
    QString text = doubt.confidence >= 0
                       ? u"识别置信度 %1%"_s.arg(int(std::lround(doubt.confidence * 100)))
                       : u"识别置信度未知"_s;
    if (doubt.disagreed)
        text += u"，两种识别结果不同"_s;
    if (!doubt.alternatives.isEmpty())
        text += u"\n按数字键或点击换成："_s;
    text_->setText(text);
    // Before showAt, whose adjustSize measures the finished content.
    setChoices(doubt.alternatives);
    showAt(at);
}

void DoubtPopup::showNote(const QString& text, QPoint at) {
    picture_->hide();
    // With no choices left, number keys go to the editor again while the note shows.
    setChoices({});
    text_->setText(text);
    showAt(at);
}

void DoubtPopup::setChoices(const QStringList& choices) {
    choices_ = choices.mid(0, kMostChoices);
    auto* row = static_cast<QHBoxLayout*>(choiceRow_->layout());
    // Later: the button clicked may be the one whose signal is being handled.
    for (QToolButton* button : std::as_const(buttons_)) {
        row->removeWidget(button);
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }
    buttons_.clear();
    QFont font = this->font();
    font.setPixelSize(kChoiceFontPixels);
    for (qsizetype i = 0; i < choices_.size(); ++i) {
        auto* button = new QToolButton(choiceRow_);
        button->setObjectName(u"DoubtChoice%1"_s.arg(i + 1));
        button->setText(u"%1 %2"_s.arg(i + 1).arg(choices_[i]));
        button->setAccessibleName(u"换成“%1”"_s.arg(choices_[i]));
        button->setFont(font);
        // The caret stays in the upper pane.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
        // The index stays valid because the buttons are replaced whenever choices_ is.
        connect(button, &QToolButton::clicked, this, [this, i] { pick(i); });
        // Before the stretch, which remains the row's last item.
        row->insertWidget(row->count() - 1, button);
        buttons_ << button;
    }
    choiceRow_->setVisible(!choices_.isEmpty());
}

void DoubtPopup::pick(qsizetype index) {
    if (index < 0 || index >= choices_.size())
        return;
    // A copy, and hidden before the call: the callback may show the next doubt, which replaces
    // choices_ and must stay visible.
    const QString choice = choices_[index];
    hide();
    if (pick_)
        pick_(choice);
}

qsizetype DoubtPopup::choiceOfKey(const QKeyEvent& key) const {
    // The keypad's digits count too; Shift or Ctrl with a digit is left to the editor. Key 3 gives
    // index 2, or -1 when there are two choices.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier || key.key() < Qt::Key_1 || key.key() > Qt::Key_9)
        return -1;
    const qsizetype index = key.key() - Qt::Key_1;
    return index < choices_.size() ? index : -1;
}

bool DoubtPopup::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible() ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    const qsizetype choice = choiceOfKey(*key);
    if (!escape && choice < 0)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The key is the popup's, not a shortcut's: its key press comes here next.
        event->accept();
        return true;
    }
    if (escape)
        hide();
    else
        pick(choice);
    // The press ends here, so the digit is not typed into the text.
    return true;
}

void DoubtPopup::showAt(QPoint at) {
    adjustSize();
    QPoint place = at;
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect room = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one when the popup is
        // wider than the screen, which std::clamp does not allow.
        place.setX(
            std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - width())));
        // With the bottom at 1079, a popup 120 high asked for at 1000 moves to 1000 - 120 - 24 =
        // 856.
        if (place.y() + height() > room.bottom())
            place.setY(std::max(room.top(), at.y() - height() - 24));  // above the line
    }
    move(place);
    show();
    raise();
}

}  // namespace moye
