// The main program: one window over the libraries, or, with --recognize, the command
// line of app/CommandLineRun.
#include "app/CommandLineRun.h"
#include "app/Services.h"
#include "app/TForm1.h"
#include "net/LocalNetworkAccess.h"
#include "platform/CaptureChannel.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/DeferredIconStyle.h"
#include "platform/FirstFrame.h"
#include "platform/FontNames.h"
#include "platform/QtDialogs.h"
#include "platform/QtTranslations.h"
#include "platform/ScreenCapture.h"
#include "platform/SecretProtector.h"
#include "platform/SoundPlayer.h"
#include "platform/TermSignal.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[]) {
    if (moye::wantsCommandLine(argc, argv))
        return moye::runCommandLine(argc, argv);

    QApplication app(argc, argv);
    // The style chosen (by -style, the environment or the desktop), its icons read late.
    QApplication::setStyle(new moye::DeferredIconStyle(QApplication::style()->name()));
    QApplication::setApplicationName(u"moye_ocr"_s);
    // A desktop shortcut's command: the running window captures, or this one will.
    const bool captureAtStart = app.arguments().contains(u"--capture"_s);
    if (captureAtStart && moye::CaptureChannel::askToCapture())
        return 0;
    QApplication::setApplicationVersion(u"3.0.0"_s);
    QGuiApplication::setDesktopFileName(u"moye_ocr"_s);
    moye::mapChineseFontNames();
    // The window's designed font for every widget from its creation: set on the window
    // afterwards, it would be resolved again in each of its hundreds of widgets.
    QApplication::setFont(TForm1::designedFont());
    moye::installQtChineseTranslations(app);

    const QString programFolder = QCoreApplication::applicationDirPath();
    moye::SystemClock clock;
    moye::QtDialogs dialogs(u"墨叶图片识别"_s);
    moye::SystemMasterKey masterKey(u"moye_ocr"_s, moye::masterKeyFile());
    moye::SecretProtector protector(masterKey);
    // A key store may wait for the user's password: asked off the window's thread once
    // the window is up; only what needs the key waits for it.
    protector.fetchInBackground(moye::SecretProtector::Start::Later);
    moye::ModuleService localService = moye::embeddedService(programFolder);
    moye::LocalNetworkAccess network(localService);
    moye::SystemClipboard clipboard;
    moye::Services services{
        dialogs,       clock,
        protector,     network,
        clipboard,     moye::DeploySettings::load(programFolder),
        programFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
    };
    moye::SoundPlayer sound;
    services.playSound = [&sound](const QByteArray& wav) { sound.play(wav); };
    services.captureScreenArea = moye::captureScreenArea;
    moye::CaptureChannel captureChannel;
    captureChannel.listen();  // without it the program works on, unreachable by --capture
    services.captureChannel = &captureChannel;

    TForm1 window(services);
    dialogs.setOwner(&window);
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           window.screen()->availableGeometry()));
    // Before the window shows: a session may ask it to close as soon as it is up. Nobody
    // is there to press OK then: failures of the shutdown go to stderr, and message boxes
    // open now are left, so the process ends.
    moye::quitOnTermSignals([&window, &dialogs] {
        dialogs.setUnattended(true);
        window.close();
        QCoreApplication::exit(0);
    });
    // What the window does not need to show itself waits for its first frame: the key
    // store's libraries, and the icon (the first picture read loads every image plugin).
    moye::afterFirstFrame(window, [&protector] {
        protector.startFetch();
        QApplication::setWindowIcon(QIcon(u":/moye.png"_s));
    });
    window.show();
    if (captureAtStart)
        captureChannel.request();
    // The recognition engine is opened a moment after the window is up, off its thread.
    QTimer::singleShot(1000, &window, [&localService] { localService.preload(); });
    return app.exec();
}
