#include "ocr/DoubtPopup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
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
constexpr int kWidest = 480;

}  // namespace

DoubtPopup::DoubtPopup(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint),
      picture_(new QLabel(this)),
      text_(new QLabel(this)) {
    setObjectName(u"DoubtPopup1"_s);
    picture_->setObjectName(u"DoubtPicture"_s);
    text_->setObjectName(u"DoubtText"_s);
    picture_->setAccessibleName(u"存疑字原图"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(picture_);
    layout->addWidget(text_);
}

void DoubtPopup::showDoubt(const CharCrop& crop, double confidence, QPoint at) {
    if (crop.picture.isNull()) {
        picture_->hide();
    } else {
        const int height = std::max(1, crop.mark.height());
        double scale = std::clamp(double(kShownCharHeight) / height, 1.0, kMostEnlarged);
        scale = std::min(scale, double(kWidest) / crop.picture.width());
        QImage shown = crop.picture
                           .scaled(crop.picture.size() * scale, Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
        QPainter painter(&shown);
        painter.setPen(QPen(QColor(230, 60, 0), 2));
        const QRectF mark(crop.mark.left() * scale, crop.mark.top() * scale,
                          crop.mark.width() * scale, crop.mark.height() * scale);
        painter.drawRect(mark.adjusted(-1, -1, 1, 1));
        painter.end();
        picture_->setPixmap(QPixmap::fromImage(shown));
        picture_->show();
    }
    text_->setText(confidence >= 0 ? u"识别置信度 %1%"_s.arg(int(std::lround(confidence * 100)))
                                   : u"识别置信度未知"_s);
    showAt(at);
}

void DoubtPopup::showNote(const QString& text, QPoint at) {
    picture_->hide();
    text_->setText(text);
    showAt(at);
}

void DoubtPopup::showAt(QPoint at) {
    adjustSize();
    QPoint place = at;
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect room = screen->availableGeometry();
        place.setX(
            std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - width())));
        if (place.y() + height() > room.bottom())
            place.setY(std::max(room.top(), at.y() - height() - 24));  // above the line
    }
    move(place);
    show();
    raise();
}

}  // namespace moye
