#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace moye {

// What the whole window shares, owned by the main window for the whole run. Plain data
// with fixed meanings; the handlers and the logic libraries give it behaviour. Anything
// with a life of its own (the picture with its history and zoom, a batch, a column
// pass, the markers and the selection rectangle with their pointer gestures) is kept
// by its owner object instead.
struct AppState {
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
