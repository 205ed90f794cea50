/*
 * Edits the column markers and the selection rectangle with the pointer and paints each change
 * straight into the view picture. While no button is down, pointerMoved finds what lies under the
 * pointer and keeps it in zone_ and active_; a press then grabs that, further moves drag it, and
 * pointerReleased puts the list and the rectangle back in order. Old lines are erased by copying
 * from the working picture, and in partial mode dimmed_ supplies the dark surroundings. What is to
 * be repainted or redrawn is gathered in PointerEffects.
 */
#include "vertical/MarkerEditor.h"

#include "vertical/ColumnDetection.h"
#include "vertical/ColumnMarkers.h"
#include "view/Zoom.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Both corners are inclusive and may come in either order: x from 5 to 3 and y from 0 to 9 give a
// rectangle 3 wide and 10 high.
QRect spanOf(int x0, int x1, int y0, int y1) {
    return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)),
                 QPoint(std::max(x0, x1), std::max(y0, y1)));
}

// Part of `source` copied onto `view` at the same place; the area actually changed.
QRect copyArea(QImage& view, const QImage& source, QRect area) {
    // Clipping to both pictures lets callers pass strips that reach over the edge, as happens when
    // a drag leaves the picture.
    area &= view.rect();
    area &= source.rect();
    if (area.isEmpty())
        return {};
    QPainter painter(&view);
    // Source mode replaces the pixels, alpha included, instead of blending them over the line that
    // is to disappear.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), source, area);
    return area;
}

void drawStartLine(QImage& view, int x, int top, int bottom) {
    QPainter(&view).fillRect(x - 1, top, 2, bottom - top, Qt::blue);
}

void drawMarkerLine(QImage& view, int x, int top, int bottom) {
    QPainter painter(&view);
    QPen pen(Qt::red, 1, Qt::DashDotLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLine(x, top, x, bottom - 1);
}

}  // namespace

MarkerEditor::MarkerEditor(QObject* parent) : QObject(parent), timer2_(new QTimer(this)) {
    timer2_->setObjectName(u"Timer2"_s);
    timer2_->setInterval(RepeatMs);
    connect(timer2_, &QTimer::timeout, this, [this] {
        // The first TicksBeforeRepeat ticks emit nothing, so a short press causes no repeat. The
        // press itself emits no step here either.
        if (++ticks_ > TicksBeforeRepeat)
            Q_EMIT intervalStep(repeatUp_);
    });
}

int MarkerEditor::span(int pictureWidth) const {
    return partial_ ? rect_.right - rect_.left : pictureWidth;
}

bool MarkerEditor::rebuild(int pictureWidth) {
    // A refused interval leaves the markers and drawnColumns_ as they were. The base positions are
    // not rebuilt here in either case.
    std::optional<QList<qint32>> grid = rebuildColumnMarkers(start_, interval_, span(pictureWidth));
    if (!grid)
        return false;
    positions_.current = std::move(*grid);
    drawnColumns_ = positions_.current.isEmpty() ? 0 : int(positions_.current.size()) - 1;
    return true;
}

QRect MarkerEditor::restoreSelection(QImage& view, const QImage& working) const {
    // The rectangle's right and bottom are exclusive and spanOf is inclusive: edges 60 and 220
    // copy the columns 60 to 219.
    return copyArea(view, working,
                    spanOf(rect_.left, rect_.right - 1, rect_.top, rect_.bottom - 1));
}

std::optional<int> MarkerEditor::draw(QImage& view, const QImage& working, bool solid) {
    // The index found by the last hover may no longer fit the list, so a marker has to be hovered
    // again before it can be dragged.
    active_ = -1;
    if (working.isNull() || positions_.current.size() < 2)
        return std::nullopt;
    MarkerArea area;
    if (partial_) {
        // In partial mode only the selection is refreshed, which wipes its old lines and keeps the
        // dark surroundings. Otherwise the whole view is replaced by the working picture. The
        // conversion comes first because QPainter cannot paint on indexed pictures.
        view = withColourBytes(view);
        restoreSelection(view, working);
        area = {rect_.left, rect_.top, rect_.bottom, rect_.right - rect_.left};
    } else {
        view = withColourBytes(working);
        area = {0, 0, view.height(), view.width()};
    }
    const std::optional<int> drawn = drawColumnMarkers(view, positions_.current, area, solid);
    if (drawn)
        drawnColumns_ = *drawn;
    return drawn;
}

bool MarkerEditor::add(int pictureWidth) {
    // The limit is tested before adding, so with a span of 100 a list of 20 markers still grows to
    // 21.
    if (tooManyMarkers(positions_.current, span(pictureWidth)))
        return false;
    addMarker(positions_.current, start_, interval_, span(pictureWidth));
    return true;
}

void MarkerEditor::removeLast() {
    removeLastMarker(positions_.current);
}

void MarkerEditor::deleteArmed() {
    deleteMarker(positions_.current, deleteItem_.index);
}

void MarkerEditor::clear() {
    positions_.current.clear();
    positions_.base.clear();
}

void MarkerEditor::enterPartialMode(MarkerCanvas canvas, QPoint viewOffset) {
    partial_ = true;
    // An earlier rectangle is reused unless none was set or it ends right of the view. A new one
    // is 160 pixels square, 60 in from the visible corner: a view offset of (−200, 0) gives left
    // 260, top 60, right 420 and bottom 220.
    if (rect_.right == 0 || canvas.view.width() < rect_.right) {
        rect_.left = std::abs(viewOffset.x()) + 60;
        rect_.top = std::abs(viewOffset.y()) + 60;
        rect_.right = rect_.left + 160;
        rect_.bottom = rect_.top + 160;
    }
    if (positions_.current.size() >= 2)
        canvas.view = canvas.working;  // without the marker lines
    // This must follow the removal of the marker lines, or they would be part of dimmed_ and come
    // back whenever a strip is darkened.
    dimmed_ = buildDimmedImage(canvas.view);
    canvas.view = dimmed_;
    restoreSelection(canvas.view, canvas.working);
}

void MarkerEditor::leavePartialMode() {
    // The rectangle is kept for the next time partial mode is entered; the view picture is not
    // changed here.
    dimmed_ = QImage();
    partial_ = false;
}

void MarkerEditor::pointerPressed(QPoint at) {
    // What the press grabs is not looked up here: it is whatever zone_ and active_ hold from the
    // last hover.
    pointerDown_ = clickPending_ = selectionDragActive_ = true;
    downPoint_ = lastPoint_ = at;
}

PointerEffects MarkerEditor::pointerMoved(QPoint at, bool buttonsHeld, bool columnMode,
                                          MarkerCanvas canvas) {
    PointerEffects fx;
    if (pointerDown_ && !buttonsHeld)
        pointerDown_ = selectionDragActive_ = false;  // released over a pop-up menu
    if (partial_) {
        if (selectionDragActive_) {
            dragStep(at, canvas, fx);
        } else {
            // The zone is looked up only between drags, so a drag keeps its zone even when the
            // pointer gets ahead of the edge.
            zone_ = hitTestSelection(rect_, at);
            fx.cursor = zoneCursor(zone_);
            if (zone_ == DragZone::Inside && columnMode)
                hoverMarker(at.x() - rect_.left, fx);
        }
    } else if (pointerDown_ && active_ >= 0 && active_ < positions_.current.size()) {
        // A press that has moved is no longer a click, so the release will not paint a dot.
        clickPending_ = false;
        const int m = positions_.current[active_];
        // The old line is erased before dragMarkerTo overwrites its position. Marker 0 needs two
        // columns, m − 1 and m, because its line is two pixels wide.
        fx.repaint += copyArea(canvas.view, canvas.working,
                               spanOf(active_ == 0 ? m - 1 : m, m, 0, canvas.view.height() - 1));
        dragMarkerTo(at.x(), canvas, fx);
    } else if (pointerDown_) {
        clickPending_ = false;
        // The distance is counted from the press point, not from the previous move.
        fx.pan = at - downPoint_;
    } else if (columnMode) {
        hoverMarker(at.x(), fx);
    }
    return fx;
}

PointerEffects MarkerEditor::pointerReleased(QPoint at, bool leftButton, MarkerCanvas canvas) {
    PointerEffects fx;
    pointerDown_ = false;
    selectionDragActive_ = false;
    if (clickPending_) {
        if (!partial_ && leftButton && !canvas.view.isNull()) {
            QPainter painter(&canvas.view);
            painter.setPen(Qt::red);
            const QRect box(at.x() - 3, at.y() - 7, 40, 40);
            QRect used;
            // The text reports the area it really covered, so only that is repainted. The dot
            // exists in the view picture alone and vanishes when the view is next copied from the
            // working one.
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, u"●"_s, &used);
            fx.repaint += used;
        }
        // Moves in partial mode do not clear clickPending_, so the end of a drag there takes this
        // branch too and asks for a redraw.
        fx.redraw = partial_;
    } else if (active_ >= 0) {
        // Sorting waits for the release because active_ is an index: sorting during the drag could
        // make it point at another marker.
        sortMarkers(positions_.current);
        fx.redraw = true;
    }
    if (partial_) {
        // A marker dragged past its neighbour, and an edge dragged past the opposite
        // one, leave the list and the rectangle's picture as a column crop expects them.
        sortMarkers(positions_.current);
        // Dragging a corner past the opposite side leads here, since dragStep swaps the sides only
        // for single edges. Left 220 and right 200 become 200 and 220.
        if (rect_.left > rect_.right || rect_.top > rect_.bottom) {
            // The rectangle the edges now bound; drawn afresh on the darkened picture,
            // as the strips drawn while it was inverted do not add up to it.
            rect_ = {std::min(rect_.left, rect_.right), std::min(rect_.top, rect_.bottom),
                     std::max(rect_.left, rect_.right), std::max(rect_.top, rect_.bottom)};
            canvas.view = dimmed_;
            fx.repaint += canvas.view.rect();
            fx.redraw = true;
        }
        // This has to come after the dark picture was put back, which covers the selection as
        // well.
        fx.repaint += restoreSelection(canvas.view, canvas.working);
        fx.statusLine = true;
    }
    return fx;
}

void MarkerEditor::hoverMarker(int x, PointerEffects& fx) {
    const int n = int(positions_.current.size());
    for (int i = 0; i < n; ++i) {
        // A marker at 100 is hit from 98 to 102. Where two markers are close enough for both to
        // match, the one with the lower index wins.
        if (positions_.current[i] - 3 < x && x < positions_.current[i] + 3) {
            fx.cursor = Qt::SizeHorCursor;
            active_ = i;
            if (partial_)
                zone_ = DragZone::Marker;
            // With four markers, index 1 gets the number 4 − 1 − 1 = 2. Markers passed without a
            // hit disarm the item on the way, so a later hit can arm it anew.
            if (!deleteItem_.enabled)
                deleteItem_ = {true, i, deleteMarkerCaption(n, i)};
            return;
        }
        fx.cursor = partial_ ? Qt::SizeAllCursor : Qt::ArrowCursor;
        active_ = -1;
        if (deleteItem_.enabled) {
            deleteItem_.enabled = false;
            deleteItem_.caption = u"删除标线"_s;
        }
    }
}

void MarkerEditor::dragStep(QPoint at, MarkerCanvas canvas, PointerEffects& fx) {
    const int dx = at.x() - lastPoint_.x();
    const int dy = at.y() - lastPoint_.y();
    const int x = at.x(), y = at.y();
    switch (zone_) {
        case DragZone::Inside:
            // The sides move one after the other, each repainting just its strip. For dx = 5, left
            // 60 darkens columns 60 to 64 and right 220 brightens 220 to 224; the top and bottom
            // strips then use the new left and right.
            moveLeft(rect_.left + dx, canvas, fx);
            moveRight(rect_.right + dx, canvas, fx);
            moveTop(rect_.top + dy, canvas, fx);
            moveBottom(rect_.bottom + dy, canvas, fx);
            // Zones that move by dx and dy must advance lastPoint_, or the next move would add the
            // same distance again. Single edges follow the pointer's own position and do not need
            // it.
            lastPoint_ = at;
            break;
        case DragZone::LeftEdge:
            moveLeft(x, canvas, fx);
            if (x > rect_.right)
                std::swap(rect_.left, rect_.right);
            break;
        case DragZone::RightEdge:
            moveRight(x, canvas, fx);
            if (x < rect_.left)
                std::swap(rect_.left, rect_.right);
            break;
        case DragZone::TopEdge:
            moveTop(y, canvas, fx);
            if (y > rect_.bottom)
                std::swap(rect_.top, rect_.bottom);
            break;
        case DragZone::BottomEdge:
            moveBottom(y, canvas, fx);
            if (y < rect_.top)
                std::swap(rect_.top, rect_.bottom);
            break;
        case DragZone::Marker: {
            if (active_ < 0 || active_ >= positions_.current.size())
                break;
            // In partial mode markers are offsets from the rectangle's left edge, so the edge is
            // added for painting and taken off the pointer position below.
            const int m = rect_.left + positions_.current[active_];
            fx.repaint +=
                copyArea(canvas.view, canvas.working,
                         spanOf(active_ == 0 ? m - 1 : m, m, rect_.top, rect_.bottom - 1));
            dragMarkerTo(x - rect_.left, canvas, fx);
            break;
        }
        case DragZone::BottomRight:
            moveRight(rect_.right + dx, canvas, fx);
            moveBottom(rect_.bottom + dy, canvas, fx);
            lastPoint_ = at;
            break;
        case DragZone::TopLeft:
            moveLeft(rect_.left + dx, canvas, fx);
            moveTop(rect_.top + dy, canvas, fx);
            lastPoint_ = at;
            break;
        case DragZone::TopRight:
            moveRight(rect_.right + dx, canvas, fx);
            moveTop(rect_.top + dy, canvas, fx);
            lastPoint_ = at;
            break;
        case DragZone::BottomLeft:
            moveLeft(rect_.left + dx, canvas, fx);
            moveBottom(rect_.bottom + dy, canvas, fx);
            lastPoint_ = at;
            break;
        case DragZone::Outside:
            break;
    }
}

void MarkerEditor::moveLeft(int x, MarkerCanvas canvas, PointerEffects& fx) {
    // Going from 60 to 70 darkens columns 60 to 69; going from 60 to 50 brightens 50 to 60, where
    // column 60 was already inside. The strip is worked out from the old edge, so the edge is
    // stored last.
    if (x > rect_.left)
        copyStrip(rect_.left, x - 1, rect_.top, rect_.bottom - 1, false, canvas, fx);
    else if (x < rect_.left)
        copyStrip(x, rect_.left, rect_.top, rect_.bottom - 1, true, canvas, fx);
    rect_.left = x;
}

void MarkerEditor::moveRight(int x, MarkerCanvas canvas, PointerEffects& fx) {
    if (x < rect_.right)
        copyStrip(x, rect_.right, rect_.top, rect_.bottom - 1, false, canvas, fx);
    else if (x > rect_.right)
        copyStrip(rect_.right, x - 1, rect_.top, rect_.bottom - 1, true, canvas, fx);
    rect_.right = x;
}

// Top and bottom strips end at the last column inside (the right edge is exclusive),
// so no column outside the rectangle turns bright.
void MarkerEditor::moveTop(int y, MarkerCanvas canvas, PointerEffects& fx) {
    if (y > rect_.top)
        copyStrip(rect_.left, rect_.right - 1, rect_.top, y - 1, false, canvas, fx);
    else if (y < rect_.top)
        copyStrip(rect_.left, rect_.right - 1, y, rect_.top, true, canvas, fx);
    rect_.top = y;
}

void MarkerEditor::moveBottom(int y, MarkerCanvas canvas, PointerEffects& fx) {
    if (y < rect_.bottom)
        copyStrip(rect_.left, rect_.right - 1, y, rect_.bottom, false, canvas, fx);
    else if (y > rect_.bottom)
        copyStrip(rect_.left, rect_.right - 1, rect_.bottom, y - 1, true, canvas, fx);
    rect_.bottom = y;
}

void MarkerEditor::copyStrip(int x0, int x1, int y0, int y1, bool bright, MarkerCanvas canvas,
                             PointerEffects& fx) const {
    fx.repaint += copyArea(canvas.view, bright ? canvas.working : dimmed_, spanOf(x0, x1, y0, y1));
}

void MarkerEditor::storeBase(int index, int zoomPercent) {
    // Entries of the two lists correspond only while the lists are equally long. After a marker is
    // added or removed on one side, the base stays untouched. The index must be valid in the
    // current list.
    if (positions_.base.size() == positions_.current.size())
        positions_.base[index] =
            unscaleMarkers({positions_.current[index]}, zoomPercent).constFirst();
}

void MarkerEditor::dragMarkerTo(int a, MarkerCanvas canvas, PointerEffects& fx) {
    const int origin = partial_ ? rect_.left : 0;
    const int top = partial_ ? rect_.top : 0;
    const int bottom = partial_ ? rect_.bottom : canvas.view.height();
    const int limit = partial_ ? rect_.right : canvas.view.width();
    // The area ends at x and reaches width − 1 columns to the left, which matches the start line's
    // fill from x − 1.
    const auto line = [&](int x, int width) {
        return spanOf(x - width + 1, x, top, bottom - 1) & canvas.view.rect();
    };
    // Any marker but the first moves alone. The caller has already erased its old line and checked
    // active_; `a` counts from the origin, not from the picture's edge in partial mode.
    if (active_ != 0) {
        drawMarkerLine(canvas.view, origin + a, top, bottom);
        fx.repaint += line(origin + a, 1);
        positions_.current[active_] = a;
        storeBase(active_, canvas.zoomPercent);
        return;
    }
    start_ = unscaleMarkers({a}, canvas.zoomPercent).constFirst();
    fx.start = start_;
    drawStartLine(canvas.view, origin + a, top, bottom);
    fx.repaint += line(origin + a, 2);
    // The shift must be taken before marker 0 is overwritten. Dragging marker 0 of 10, 50, 90 to
    // 15 gives 5, and the loop moves the others to 55 and 95.
    const int delta = a - positions_.current[0];
    positions_.current[0] = a;
    storeBase(0, canvas.zoomPercent);
    // The old position is tested, and the first marker past the limit ends the loop, so it and
    // those after it stay where they are.
    for (int i = 1; i < positions_.current.size() && origin + positions_.current[i] <= limit; ++i) {
        const int old = origin + positions_.current[i];
        fx.repaint += copyArea(canvas.view, canvas.working, spanOf(old, old, top, bottom - 1));
        positions_.current[i] += delta;
        drawMarkerLine(canvas.view, origin + positions_.current[i], top, bottom);
        fx.repaint += line(origin + positions_.current[i], 1);
        storeBase(i, canvas.zoomPercent);
    }
}

void MarkerEditor::intervalButtonPressed(bool up) {
    repeatUp_ = up;
    // Counting from 0 gives each press the full delay before it repeats.
    ticks_ = 0;
    timer2_->start();
}

void MarkerEditor::intervalButtonReleased() {
    repeatUp_ = false;
    ticks_ = 0;
    timer2_->stop();
}

}  // namespace moye
