#pragma once

#include <QImage>
#include <QList>
#include <functional>

namespace moye {

// Kind of the last image edit; decides when zoom, rotation and threshold re-take
// their base picture.
enum class ImageOperation { None, Zoom, Rotate, Threshold };

// Column markers at the current zoom and at the zoom's base. The marker editor keeps
// them; a zoom step or a new picture rescales them here.
struct MarkerPositions {
    QList<qint32> current;
    QList<qint32> base;
};

// The picture and its history: the working picture (what recognition sends and every
// edit changes), the base of zoom steps and rotations, the base of the threshold and
// its undo, the kind of the last edit and the zoom. Every edit starts again from its
// base, so repeated zoom steps, angles or thresholds never compound. Drawing the view
// and asking the user are the window's part.
class PictureDocument {
public:
    const QImage& working() const { return working_; }
    bool hasPicture() const { return !working_.isNull(); }
    const QImage& original() const { return original_; }
    const QImage& undoBase() const { return undo_; }
    ImageOperation lastOperation() const { return last_; }
    int zoomPercent() const { return zoom_; }
    int previousZoom() const { return previousZoom_; }

    // A new picture from a file, a PDF page or the clipboard.
    void load(QImage picture) { working_ = std::move(picture); }
    // The reset of a picture shown anew (also after a load that failed and kept the
    // old one): both bases emptied, the zoom back to 100 with the one before kept, the
    // markers taken back to the unscaled picture. False when there were no markers to
    // take back (the grid is then rebuilt from the start and interval).
    bool showAnew(MarkerPositions& markers);
    // No picture at all, at 100 %, as at start-up.
    void clear();

    // One zoom step (in or out by 10 %, never below 10) rendered from the zoom base;
    // the markers follow. False without a picture.
    bool zoom(bool in, MarkerPositions& markers);
    // The zoom step out that lands on `percent` (a PDF page keeping the zoom of the
    // page before, the automatic shrink of a large picture).
    bool zoomOutTo(int percent, MarkerPositions& markers);
    // Cancelling the zoom returns to the zoom base at 100 %. After a rotation or a
    // threshold that base is the picture before them, so `confirm` is asked first; a
    // no keeps everything. False when nothing changed.
    bool cancelZoom(MarkerPositions& markers, const std::function<bool()>& confirm);
    // Whether cancelling the zoom would throw away a rotation or threshold.
    bool cancelZoomLosesEdits() const;

    // The rotation base turned by an angle in degrees. False without a picture or when
    // the turned picture could not be made (out of memory).
    bool rotate(float degrees);
    // The threshold base in black and white at a grey level (see applyThreshold).
    bool threshold(int level);
    // Back to the picture before the thresholds; false when there is none.
    bool undoThreshold();

private:
    // The base of an edit is taken again from the working picture by the first edit of
    // its kind after a load or after an edit of another kind.
    bool retakeBase(ImageOperation operation, QImage& base);

    QImage working_;
    QImage original_;
    QImage undo_;
    ImageOperation last_ = ImageOperation::None;
    int zoom_ = 100;
    int previousZoom_ = 100;
};

}  // namespace moye
