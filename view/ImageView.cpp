/*
 * Shows a picture pixel for pixel and paints recognition boxes over it without changing the
 * picture itself. Boxes are stored in the pixels of a reference size and scaled to the current
 * picture whenever they are painted or hit, so a zoomed picture needs no new boxes. The setters
 * store their values and request a repaint only where something visible may have changed;
 * paintEvent does all the drawing.
 */
#include "view/ImageView.h"

#include <QPaintEvent>
#include <QPainter>

namespace moye {

// Qt does not erase the background of an opaque widget. That works because setPicture gives the
// widget the picture's exact size, so the image covers all of it.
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

void ImageView::setBoxes(QSize reference, const QList<QRect>& boxes, const QList<bool>& linked) {
    if (reference == reference_ && boxes == boxes_ && linked == linked_)
        return;  // every edit in the pane asks again
    reference_ = reference;
    boxes_ = boxes;
    linked_ = linked;
    // The current box is kept by index, so it survives a new list as long as the index still
    // exists.
    if (current_ >= boxes_.size())
        current_ = -1;
    if (boxesShown_)
        update();
}

void ImageView::setBoxesShown(bool shown) {
    if (shown == boxesShown_)
        return;
    boxesShown_ = shown;
    update();
}

void ImageView::setCurrentBox(int index) {
    if (index >= boxes_.size())
        index = -1;
    if (index == current_)
        return;
    const QRect before = current_ >= 0 ? boxInView(current_) : QRect();
    current_ = index;
    if (boxesShown_) {
        // The 3-pixel margin takes in the thick outline, which reaches outside the box; a tighter
        // area would leave traces of it.
        update(before.adjusted(-3, -3, 3, 3));
        if (current_ >= 0)
            update(boxInView(current_).adjusted(-3, -3, 3, 3));
    }
}

QRect ImageView::boxInView(int index) const {
    if (index < 0 || index >= boxes_.size() || reference_.isEmpty() || picture_.isNull())
        return {};
    const double sx = double(picture_.width()) / reference_.width();
    const double sy = double(picture_.height()) / reference_.height();
    const QRectF& b = boxes_[index].toRectF();
    // Rounds outward: at half size a box from 101 with width 51 spans 50.5 to 76 and becomes 50
    // with width 26.
    return QRectF(b.left() * sx, b.top() * sy, b.width() * sx, b.height() * sy).toAlignedRect();
}

int ImageView::boxAt(QPoint at) const {
    int found = -1;
    qint64 foundArea = 0;
    for (int i = 0; i < boxes_.size(); ++i) {
        const QRect box = boxInView(i);
        const qint64 area = qint64(box.width()) * box.height();
        // Where boxes overlap the smallest wins, so a box inside a larger one can still be picked;
        // equal areas go to the lower index.
        if (box.contains(at) && (found < 0 || area < foundArea)) {
            found = i;
            foundArea = area;
        }
    }
    return found;
}

void ImageView::paintEvent(QPaintEvent* event) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(event->rect(), picture_, event->rect());
    if (!boxesShown_ || boxes_.isEmpty())
        return;
    // Blue for the lines, orange for the current one: both stand out on black text and
    // on the red and green of the markers.
    QPen line(QColor(30, 110, 230), 1);
    QPen unlinked(QColor(30, 110, 230), 1, Qt::DashLine);
    for (int i = 0; i < boxes_.size(); ++i) {
        const QRect box = boxInView(i);
        // The current box is skipped here and drawn last, so that no neighbour covers its outline.
        if (i == current_ || !box.adjusted(-1, -1, 1, 1).intersects(event->rect()))
            continue;
        // A box without an entry in linked_ counts as linked.
        painter.setPen(i < linked_.size() && !linked_[i] ? unlinked : line);
        // drawRect with a 1-pixel pen reaches one pixel past the right and bottom, hence the
        // smaller rectangle.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
    if (current_ >= 0) {
        painter.setPen(QPen(QColor(240, 120, 0), 2));
        painter.drawRect(boxInView(current_).adjusted(-1, -1, 0, 0));
    }
}

}  // namespace moye
