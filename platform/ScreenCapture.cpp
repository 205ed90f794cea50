#include "platform/ScreenCapture.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace moye {
namespace {

// The full-screen selection over the grabbed desktop.
class CaptureOverlay final : public QWidget {
public:
    CaptureOverlay(QImage desktop, QRect geometry)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
          desktop_(std::move(desktop)) {
        setObjectName(QStringLiteral("CaptureOverlay"));
        setWindowTitle(QStringLiteral("墨叶截图"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        setCursor(Qt::CrossCursor);
        setGeometry(geometry);
        setMouseTracking(true);
    }

    std::optional<QRect> run() {
        show();
        raise();
        activateWindow();
        setFocus();
        loop_.exec();
        hide();
        return chosen_;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), desktop_);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
        const QRect area = selection();
        if (area.isEmpty())
            return;
        painter.drawImage(area, desktop_, area);
        painter.setPen(QPen(QColor(0, 160, 255), 1));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton)
            return finish(std::nullopt);
        start_ = end_ = event->position().toPoint();
        dragging_ = true;
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_)
            return;
        end_ = event->position().toPoint();
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!dragging_ || event->button() != Qt::LeftButton)
            return;
        end_ = event->position().toPoint();
        dragging_ = false;
        const QRect area = selection();
        finish(area.width() > 1 && area.height() > 1 ? std::optional<QRect>(area) : std::nullopt);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            finish(std::nullopt);
    }

private:
    // The pixels between the press and the release point, the release point excluded.
    QRect selection() const {
        const QPoint topLeft(std::min(start_.x(), end_.x()), std::min(start_.y(), end_.y()));
        const QPoint bottomRight(std::max(start_.x(), end_.x()), std::max(start_.y(), end_.y()));
        return QRect(topLeft, bottomRight - QPoint(1, 1)).intersected(rect());
    }
    void finish(std::optional<QRect> area) {
        chosen_ = area;
        loop_.quit();
    }

    QImage desktop_;
    QPoint start_, end_;
    bool dragging_ = false;
    std::optional<QRect> chosen_;
    QEventLoop loop_;
};

}  // namespace

std::optional<QImage> captureScreenArea() {
    QRect virtualGeometry;
    for (const QScreen* screen : QGuiApplication::screens())
        virtualGeometry |= screen->geometry();
    if (virtualGeometry.isEmpty())
        return std::nullopt;
    QImage desktop(virtualGeometry.size(), QImage::Format_RGB32);
    desktop.fill(Qt::black);
    {
        QPainter painter(&desktop);
        for (QScreen* screen : QGuiApplication::screens()) {
            const QPixmap grab = screen->grabWindow(0);
            if (grab.isNull())
                return std::nullopt;
            painter.drawPixmap(QRect(screen->geometry().topLeft() - virtualGeometry.topLeft(),
                                     screen->geometry().size()),
                               grab);
        }
    }
    CaptureOverlay overlay(desktop, virtualGeometry);
    const std::optional<QRect> area = overlay.run();
    if (!area)
        return QImage();
    return desktop.copy(*area);
}

}  // namespace moye
