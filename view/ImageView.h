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

    QSize sizeHint() const override { return picture_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace moye
