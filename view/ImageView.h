#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

namespace moye {

// The picture control inside the scroll box: shows its picture at 1:1 and sizes itself
// to it (an empty picture shows nothing). Overlays are drawn into its picture, never
// into the working picture it was copied from.
class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    void setPicture(QImage picture);
    // The picture for drawing on in place (its size stays); the caller repaints what it
    // changed with update().
    QImage& canvas() { return picture_; }

    QSize sizeHint() const override { return picture_.size(); }

    // Boxes drawn over the picture, never into it. They are given in pixels of a picture
    // of `reference` size and follow the picture shown through its zoom steps; a box not
    // `linked` is drawn dashed.
    void setBoxes(QSize reference, const QList<QRect>& boxes, const QList<bool>& linked);
    void setBoxesShown(bool shown);
    bool boxesShown() const { return boxesShown_; }
    // The box outlined as the current one; -1 for none.
    void setCurrentBox(int index);
    int currentBox() const { return current_; }
    // The box under a point of the view (the smallest where boxes overlap); -1 for none.
    int boxAt(QPoint at) const;
    // Where a box lies in the view.
    QRect boxInView(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QSize reference_;
    QList<QRect> boxes_;
    QList<bool> linked_;
    bool boxesShown_ = false;
    int current_ = -1;
};

}  // namespace moye
