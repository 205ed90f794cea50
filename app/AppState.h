#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace moye {

// Kind of the last image edit; decides when zoom, rotation and threshold re-take
// their base picture.
enum class ImageOperation { None, Zoom, Rotate, Threshold };

// What the whole window shares, owned by the main window for the whole run. Plain data
// with fixed meanings; the handlers and the logic libraries give it behaviour. Anything
// with a life of its own (a batch, a column pass, the markers and the selection
// rectangle with their pointer gestures) is kept by its owner object instead.
struct AppState {
    // Pictures (a null picture means none).
    QImage WorkingImage;   // the current picture: what recognition sends, what edits change
    QImage OriginalImage;  // base of zoom steps and rotations
    QImage UndoImage;      // base of the threshold and its undo
    ImageOperation LastImageOperation = ImageOperation::None;
    int ZoomPercent = 100;
    int PreviousZoom = 100;

    // Program data.
    QString DataFolder;  // ends in a separator
    QString SpeechToken;
    QStringList PendingFiles;
    QByteArray CompletionSound;  // a WAV file held in memory
    QString NewVersionAddress;   // what a click on the status label opens
    float DpiScale = 1.0f;
    double DevicePixelRatio = 1.0;  // the part of DpiScale Qt applies to the window itself

    // Flags.
    bool Memo1InUse = false;
    bool PointerOverImage = false;
    bool HiddenCaptureActive = false;
    bool RecognitionBusy = false;
    bool StartTextCleared = false;  // the start-up text left the upper pane
    bool CurrentIsPdfPage = false;
    QString PdfStatusSuffix;
    QString pdf_filename;
};

}  // namespace moye
