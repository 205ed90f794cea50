#include "view/ImageView.h"

#include <QPaintEvent>
#include <QPainter>

namespace moye {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::setPicture(QImage picture) {
    picture_ = std::move(picture);
    resize(picture_.size());
    // The scroll box's content grows with the picture, keeping the 2-pixel margin.
    if (QWidget* content = parentWidget())
        content->resize(picture_.width() + 2 * x(), picture_.height() + 2 * y());
    update();
}

void ImageView::paintEvent(QPaintEvent* event) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(event->rect(), picture_, event->rect());
}

}  // namespace moye
