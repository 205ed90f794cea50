// The main program: one window over the libraries.
#include "app/Services.h"
#include "app/TForm1.h"
#include "engine/LocalNetworkAccess.h"
#include "engine/LocalOcrService.h"
#include "engine/TesseractEngine.h"
#include "platform/Clock.h"
#include "platform/FontNames.h"
#include "platform/QtDialogs.h"
#include "platform/SecretProtector.h"
#include "platform/SoundPlayer.h"
#include "platform/TermSignal.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[]) {
    moye::limitEngineThreads(argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"moye_ocr"_s);
    QApplication::setApplicationVersion(u"3.0.0"_s);
    QGuiApplication::setDesktopFileName(u"moye_ocr"_s);
    QApplication::setWindowIcon(QIcon(u":/moye.png"_s));
    moye::mapChineseFontNames();

    const QString programFolder = QCoreApplication::applicationDirPath();
    moye::SystemClock clock;
    moye::QtDialogs dialogs(u"墨叶图片识别"_s);
    moye::SystemMasterKey masterKey(
        u"moye_ocr"_s,
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .filePath(u"master.key"_s));
    moye::SecretProtector protector(masterKey);
    moye::LocalOcrService localService;
    moye::LocalNetworkAccess network(localService);
    moye::Services services{
        dialogs,
        clock,
        protector,
        network,
        moye::DeploySettings::load(programFolder),
        programFolder,
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
    };

    moye::SoundPlayer sound;
    services.playSound = [&sound](const QByteArray& wav) { sound.play(wav); };

    TForm1 window(services);
    dialogs.setOwner(&window);
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           window.screen()->availableGeometry()));
    window.show();
    moye::quitOnTermSignals([&window] { window.close(); });
    return app.exec();
}
