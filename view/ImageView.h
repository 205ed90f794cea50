#pragma once

#include <QImage>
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace moye
