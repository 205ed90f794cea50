#pragma once

#include "vertical/Selection.h"
#include "view/EdgeRect.h"
#include "view/PictureDocument.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <optional>

class QTimer;

namespace moye {

// The pictures an edit draws with: the view's picture, changed in place, and the clean
// working picture every restore copies from.
struct MarkerCanvas {
    QImage& view;
    const QImage& working;
    int zoomPercent = 100;
};

// What a pointer event asks of the window besides the drawing it did itself.
struct PointerEffects {
    QRegion repaint;                        // parts of the view's picture that changed
    std::optional<Qt::CursorShape> cursor;  // the pointer's new shape
    std::optional<int> start;               // the start moved with marker 0, shown quietly
    std::optional<QPoint> pan;              // the picture dragged this far since the press
    bool redraw = false;                    // markers and column numbers drawn anew
    bool statusLine = false;                // the rectangle may have changed its size
};

// The marker editor: the column markers over the picture (at the current zoom and at
// 100 %), the selection rectangle of partial recognition with its darkened picture, the
// pointer gestures that move them, and the long-press repeat of the interval buttons
// (Timer2). The window reads its controls, calls an operation here and writes back what
// changed; the drawing on the view's picture is done here, strip by strip during a drag.
class MarkerEditor : public QObject {
    Q_OBJECT

public:
    static constexpr int RepeatMs = 100;
    static constexpr int TicksBeforeRepeat = 10;

    explicit MarkerEditor(QObject* parent = nullptr);

    // --- The markers
    const QList<qint32>& markers() const { return positions_.current; }
    const QList<qint32>& baseMarkers() const { return positions_.base; }
    // The markers at the current zoom and at the zoom's base, which the picture's zoom
    // rescales.
    MarkerPositions& positions() { return positions_; }
    // Columns the markers bound on the view, as Label9 shows them.
    int drawnColumns() const { return drawnColumns_; }

    // The regular grid's start and interval in pixels of the unzoomed picture; the start
    // and interval fields show them. Dragging marker 0 moves the start.
    int start() const { return start_; }
    void setStart(int start) { start_ = start; }
    int interval() const { return interval_; }
    void setInterval(int interval) { interval_ = interval; }
    // Ordinary markers drawn solid instead of dash-dot (a double click on the view flips it).
    bool solidLines() const { return solidLines_; }
    void toggleLineStyle() { solidLines_ = !solidLines_; }

    // The marker under the pointer or being dragged, −1 for none. While there is one,
    // the start and interval may change without a new grid.
    int activeMarker() const { return active_; }
    bool quiet() const { return active_ >= 0; }

    // Width over which markers live: the rectangle's in partial mode, else the picture's.
    int span(int pictureWidth) const;

    // The regular grid from start and interval; false when the interval is 8 or less and
    // the markers stay as they are.
    bool rebuild(int pictureWidth);
    // Markers and column numbers drawn on a fresh view (the working picture, or in
    // partial mode the rectangle restored on the darkened one). Returns the columns
    // drawn, nullopt when fewer than two markers exist or no column fits.
    std::optional<int> draw(QImage& view, const QImage& working, bool solid);
    // The rectangle's area of the working picture copied onto the view.
    QRect restoreSelection(QImage& view, const QImage& working) const;

    // One marker more; false (nothing changes) when there are too many already.
    bool add(int pictureWidth);
    void removeLast();
    // The marker the delete item was armed with.
    void deleteArmed();
    // Every marker gone, also at 100 %.
    void clear();

    // The delete item of the view's menu: armed with the marker under the pointer.
    struct DeleteItem {
        bool enabled = true;
        int index = 0;
        QString caption = QStringLiteral("删除标线");
    };
    const DeleteItem& deleteItem() const { return deleteItem_; }

    // --- Partial recognition
    bool partialMode() const { return partial_; }
    const EdgeRect& selection() const { return rect_; }
    const QImage& dimmedImage() const { return dimmed_; }
    // Enters the mode: a default rectangle 60 pixels in from the visible corner unless
    // the last one still fits, the view darkened and the rectangle restored on it.
    // `viewOffset` is the view's position in its scroll box (negative when scrolled).
    void enterPartialMode(MarkerCanvas canvas, QPoint viewOffset);
    void leavePartialMode();

    // --- Pointer gestures on the view (coordinates in view pixels)
    void pointerLeft() { active_ = -1; }
    void pointerPressed(QPoint at);
    // `buttonsHeld`: a button is down now (a release may have gone to a pop-up menu).
    PointerEffects pointerMoved(QPoint at, bool buttonsHeld, bool columnMode, MarkerCanvas canvas);
    PointerEffects pointerReleased(QPoint at, bool leftButton, MarkerCanvas canvas);
    DragZone dragZone() const { return zone_; }

    // --- The interval buttons held down (Timer2)
    void intervalButtonPressed(bool up);
    void intervalButtonReleased();
    int repeatTicks() const { return ticks_; }

Q_SIGNALS:
    // The held button repeats its step (from the 11th tick on).
    void intervalStep(bool up);

private:
    void hoverMarker(int x, PointerEffects& fx);
    void dragStep(QPoint at, MarkerCanvas canvas, PointerEffects& fx);
    void dragMarkerTo(int a, MarkerCanvas canvas, PointerEffects& fx);
    // Edges moved with the strips that change sides repainted.
    void moveLeft(int x, MarkerCanvas canvas, PointerEffects& fx);
    void moveRight(int x, MarkerCanvas canvas, PointerEffects& fx);
    void moveTop(int y, MarkerCanvas canvas, PointerEffects& fx);
    void moveBottom(int y, MarkerCanvas canvas, PointerEffects& fx);
    // Columns x0..x1 and rows y0..y1 (inclusive, either order) copied from the working
    // or the darkened picture.
    void copyStrip(int x0, int x1, int y0, int y1, bool bright, MarkerCanvas canvas,
                   PointerEffects& fx) const;
    void storeBase(int index, int zoomPercent);

    MarkerPositions positions_;
    int start_ = 0;
    int interval_ = 0;
    bool solidLines_ = false;
    int drawnColumns_ = 0;
    int active_ = -1;
    DeleteItem deleteItem_;

    bool partial_ = false;
    EdgeRect rect_;
    QImage dimmed_;

    DragZone zone_ = DragZone::Outside;
    bool pointerDown_ = false;
    bool clickPending_ = false;
    bool selectionDragActive_ = false;
    QPoint downPoint_;
    QPoint lastPoint_;

    QTimer* timer2_;
    bool repeatUp_ = false;
    int ticks_ = 0;
};

}  // namespace moye
