#pragma once

#include "platform/DeploySettings.h"
#include "platform/ScreenMetrics.h"

class QNetworkAccessManager;

#include <QDesktopServices>
#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace moye {

class CaptureChannel;
class Clipboard;
class Clock;
class Dialogs;
class SecretProtector;

// What the window gets from outside: the platform seams that tests replace, the
// deploy settings and the folders it works in.
struct Services {
    Dialogs& dialogs;
    Clock& clock;
    SecretProtector& protector;
    QNetworkAccessManager& network;  // answers "local:" with the embedded service
    Clipboard& clipboard;
    DeploySettings settings;
    QString programFolder;    // where the program file lies
    QString documentsFolder;  // the user's documents folder
    std::function<ScreenMetrics()> screenMetrics = readScreenMetrics;
    // Opens a file or address with the desktop's default handler.
    std::function<bool(const QUrl&)> openUrl = QDesktopServices::openUrl;
    // Plays a WAV sound held in memory without waiting for it.
    std::function<void(const QByteArray& wav)> playSound;
    // Lets the user drag a rectangle over the screens and returns that area (empty when
    // cancelled); nullopt when no screen can be grabbed.
    std::function<std::optional<QImage>()> captureScreenArea;
    // Requests of `moye_ocr --capture`; none when the program is not reachable so.
    CaptureChannel* captureChannel = nullptr;
    // The window's HTTP client gives up on a connection or a reply after this long.
    int httpTimeoutMs = 10000;
};

}  // namespace moye
