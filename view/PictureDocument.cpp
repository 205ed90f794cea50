/*
 * Each edit renders a new working picture from a stored base picture instead of from the last
 * result. Zoom and rotation share original_ and the threshold has undo_; retakeBase decides from
 * last_ whether that base is still good. load replaces just working_, so showAnew must follow it,
 * or the next edit could start from the old picture's base.
 */
#include "view/PictureDocument.h"

#include "view/Rotation.h"
#include "view/Threshold.h"
#include "view/Zoom.h"

namespace moye {

bool PictureDocument::retakeBase(ImageOperation operation, QImage& base) {
    if (last_ == ImageOperation::None)
        last_ = operation;
    // An empty base is taken again even for the same kind of edit, which is how showAnew forces a
    // fresh start without touching last_. Thresholding after a zoom copies the zoomed picture into
    // undo_; a second threshold finds last_ equal and keeps it.
    if (!base.isNull() && last_ == operation)
        return false;
    base = working_;
    last_ = operation;
    return true;
}

bool PictureDocument::showAnew(MarkerPositions& markers) {
    original_ = QImage();
    undo_ = QImage();
    // Saved before the reset, because the marker lines below still need the old zoom.
    previousZoom_ = zoom_;
    zoom_ = 100;
    markers.base = unscaleMarkers(markers.base, previousZoom_);
    if (markers.current.isEmpty())
        return false;
    markers.current = unscaleMarkers(markers.current, previousZoom_);
    return true;
}

void PictureDocument::clear() {
    *this = PictureDocument();
}

bool PictureDocument::zoom(bool in, MarkerPositions& markers) {
    if (working_.isNull())
        return false;
    if (retakeBase(ImageOperation::Zoom, original_))
        markers.base = markers.current;
    // Markers added or removed since the base was taken: their base from the zoom now.
    if (!markers.current.isEmpty() && markers.current.size() != markers.base.size())
        markers.base = unscaleMarkers(markers.current, zoom_);
    zoom_ = nextZoom(zoom_, in);
    working_ = resizeBicubic(original_, zoomedSize(original_.size(), zoom_));
    markers.current = scaleMarkers(markers.base, zoom_);
    return true;
}

bool PictureDocument::zoomOutTo(int percent, MarkerPositions& markers) {
    if (working_.isNull())
        return false;
    // Set one step too high so that the step out lands on the target: for 50, zoom_ becomes 60 and
    // zoom(false) brings it to 50.
    zoom_ = percent + 10;
    return zoom(false, markers);
}

bool PictureDocument::cancelZoomLosesEdits() const {
    // A zoom after a rotation answers false, since that zoom took the turned picture as its base
    // and cancelling keeps the turn.
    return last_ == ImageOperation::Rotate || last_ == ImageOperation::Threshold;
}

bool PictureDocument::cancelZoom(MarkerPositions& markers, const std::function<bool()>& confirm) {
    if (original_.isNull())
        return false;
    if (cancelZoomLosesEdits() && !confirm())
        return false;
    working_ = original_;
    // Back to the base in every respect: the zoom and the markers agree with it.
    markers.current = markers.base;
    zoom_ = 100;
    return true;
}

bool PictureDocument::rotate(float degrees) {
    if (working_.isNull())
        return false;
    retakeBase(ImageOperation::Rotate, original_);
    // Held in a local first, so a failed turn leaves working_ as it was.
    QImage turned = rotateBitmap(original_, degrees);
    if (turned.isNull())
        return false;
    working_ = std::move(turned);
    return true;
}

bool PictureDocument::threshold(int level) {
    if (working_.isNull())
        return false;
    // Another level has to start from the picture with its greys; the black and white result has
    // already lost them.
    retakeBase(ImageOperation::Threshold, undo_);
    QImage blackAndWhite = applyThreshold(undo_, level);
    if (blackAndWhite.isNull())
        return false;
    working_ = std::move(blackAndWhite);
    return true;
}

bool PictureDocument::undoThreshold() {
    if (undo_.isNull())
        return false;
    working_ = undo_;
    return true;
}

}  // namespace moye
