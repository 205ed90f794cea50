#include "platform/ScreenCapture.h"

#include "platform/BusyCursor.h"
#include "platform/CaptureLayout.h"
#include "platform/DesktopPortal.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <vector>

namespace moye {
namespace {

// What the overlays of one capture share: the user's choice, in picture pixels.
struct Selection {
    std::optional<QRect> chosen;
    QEventLoop loop;

    void finish(std::optional<QRect> area) {
        chosen = area;
        loop.quit();
    }
};

// Shows `part` of the picture over the widget's whole area and lets the user drag a
// rectangle on it.
class CaptureOverlay final : public QWidget {
public:
    CaptureOverlay(const QImage& picture, QRect part, Selection& selection)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
          picture_(picture),
          part_(part),
          selection_(selection) {
        setObjectName(QStringLiteral("CaptureOverlay"));
        setWindowTitle(QStringLiteral("墨叶截图"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        setCursor(Qt::CrossCursor);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), picture_, part_);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
        const QRect area = dragged();
        if (area.isEmpty())
            return;
        painter.drawImage(area, picture_, toPicture(area));
        painter.setPen(QPen(QColor(0, 160, 255), 1));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton)
            return selection_.finish(std::nullopt);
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
        const QRect area = dragged();
        selection_.finish(area.width() > 1 && area.height() > 1
                              ? std::optional<QRect>(toPicture(area).intersected(part_))
                              : std::nullopt);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            selection_.finish(std::nullopt);
    }

private:
    // The pixels between the press and the release point, the release point excluded.
    QRect dragged() const {
        const QPoint topLeft(std::min(start_.x(), end_.x()), std::min(start_.y(), end_.y()));
        const QPoint bottomRight(std::max(start_.x(), end_.x()), std::max(start_.y(), end_.y()));
        return QRect(topLeft, bottomRight - QPoint(1, 1)).intersected(rect());
    }
    // A rectangle of the widget as pixels of the picture (the picture may have more
    // pixels than the screen has logical ones).
    QRect toPicture(QRect area) const {
        const double sx = double(part_.width()) / width();
        const double sy = double(part_.height()) / height();
        const QPoint from(part_.x() + int(std::lround(area.left() * sx)),
                          part_.y() + int(std::lround(area.top() * sy)));
        const QPoint to(part_.x() + int(std::lround((area.right() + 1) * sx)),
                        part_.y() + int(std::lround((area.bottom() + 1) * sy)));
        return QRect(from, to - QPoint(1, 1));
    }

    const QImage& picture_;
    QRect part_;
    Selection& selection_;
    QPoint start_, end_;
    bool dragging_ = false;
};

// The overlays are shown, the user chooses, the overlays go.
std::optional<QRect> chooseArea(std::vector<std::unique_ptr<CaptureOverlay>>& overlays,
                                Selection& selection) {
    for (auto& overlay : overlays) {
        overlay->raise();
        overlay->activateWindow();
    }
    overlays.front()->setFocus();
    selection.loop.exec();
    for (auto& overlay : overlays)
        overlay->hide();
    return selection.chosen;
}

// X11 and Windows: the screens are grabbed and one overlay is placed over all of them.
std::optional<QImage> captureByGrab() {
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
    Selection selection;
    std::vector<std::unique_ptr<CaptureOverlay>> overlays;
    overlays.push_back(std::make_unique<CaptureOverlay>(desktop, desktop.rect(), selection));
    overlays.front()->setGeometry(virtualGeometry);
    overlays.front()->show();
    const std::optional<QRect> area = chooseArea(overlays, selection);
    return area ? desktop.copy(*area) : QImage();
}

// Wayland: the portal takes the picture. A window there cannot place itself, so each
// screen gets an overlay of its own, full-screen on it, showing that screen's part of
// the picture. Where the picture does not fit the screens so, the portal's own
// selection is asked for instead.
std::optional<QImage> captureThroughPortal() {
    PortalShot shot;
    {
        BusyCursor busy;
        shot = portalScreenshot(false);
    }
    if (shot.outcome == PortalShot::Cancelled)
        return QImage();
    if (shot.outcome == PortalShot::Failed)
        return std::nullopt;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    for (const QScreen* screen : screens)
        geometries << screen->geometry();
    const std::optional<QList<QRect>> parts = screenPartsOf(shot.picture.size(), geometries);
    if (!parts) {
        shot = portalScreenshot(true);
        if (shot.outcome == PortalShot::Failed)
            return std::nullopt;
        return shot.picture;  // null when cancelled
    }
    Selection selection;
    std::vector<std::unique_ptr<CaptureOverlay>> overlays;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        overlays.push_back(std::make_unique<CaptureOverlay>(shot.picture, parts->at(i), selection));
        overlays.back()->setScreen(screens[i]);
        overlays.back()->showFullScreen();
    }
    const std::optional<QRect> area = chooseArea(overlays, selection);
    return area ? shot.picture.copy(*area) : QImage();
}

}  // namespace

std::optional<QImage> captureScreenArea() {
    if (QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")))
        return captureThroughPortal();
    return captureByGrab();
}

}  // namespace moye
