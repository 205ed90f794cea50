// The main program: one window over the libraries, or, with --recognize, the same
// recognition for scripts.
#include "app/CommandLineRun.h"
#include "app/DataFolder.h"
#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/TForm1.h"
#include "net/HttpClient.h"
#include "net/LocalNetworkAccess.h"
#include "net/ModuleService.h"
#include "ocr/CommandLine.h"
#include "platform/CaptureChannel.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/FontNames.h"
#include "platform/NativeName.h"
#include "platform/QtDialogs.h"
#include "platform/QtTranslations.h"
#include "platform/ScreenCapture.h"
#include "platform/SecretProtector.h"
#include "platform/SoundPlayer.h"
#include "platform/StartupProbe.h"
#include "platform/TermSignal.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

QString masterKeyFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(u"master.key"_s);
}

// The embedded recognition service, in its module beside the program.
moye::ModuleService embeddedService(const QString& programFolder) {
    return {programFolder + u"/libmoye_engine.so"_s, "moye_create_local_service"};
}

bool wantsCommandLine(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"--recognize", "--help", "-h"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

int runCommandLine(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"moye_ocr"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Recognises the text of pictures and PDF pages and prints what the window would show.\n"
        "Without options the program opens its window. With --capture it asks its window\n"
        "already running to capture a screen area, or opens the window and captures.\n"
        "Exit status: 0 every picture recognised, 1 a file unreadable or the service failed,\n"
        "2 refused by the daily caps or an unknown language code."_s);
    parser.addHelpOption();
    const QCommandLineOption recognize(u"recognize"_s, u"Recognise the files given."_s);
    const QCommandLineOption accurate(u"accurate"_s, u"Use the high-accuracy operations."_s);
    const QCommandLineOption vertical(
        u"vertical"_s, u"Vertical text: the whole page with word positions, right to left."_s);
    const QCommandLineOption leftToRight(
        u"left-to-right"_s, u"With --vertical or --columns: read the columns left to right."_s);
    const QCommandLineOption lang(u"lang"_s,
                                  u"Language code: CHN_ENG (default), ENG, POR, FRE, GER, ITA, "
                                  "SPA, RUS, JAP or KOR."_s,
                                  u"CODE"_s, u"CHN_ENG"_s);
    const QCommandLineOption columns(
        u"columns"_s,
        u"Vertical text column by column: markers laid automatically, each column "
        "sent alone and labelled \"列n \", right to left."_s);
    const QCommandLineOption stripLabels(u"strip-labels"_s,
                                         u"With --columns: print the columns without labels."_s);
    parser.addOptions({recognize, accurate, vertical, leftToRight, lang, columns, stripLabels});
    parser.addPositionalArgument(u"files"_s, u"Image files (jpg, png, gif, bmp) and PDF files."_s,
                                 u"FILE..."_s);
    // File names as the file system spells them, also those that are not UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << moye::pathFromNative(QByteArray(argv[i]));
    parser.process(arguments);

    QTextStream out(stdout), err(stderr);
    if (parser.positionalArguments().isEmpty()) {
        err << parser.helpText();
        return 2;
    }
    moye::CommandLineRequest request;
    request.files = parser.positionalArguments();
    request.accurate = parser.isSet(accurate);
    request.vertical = parser.isSet(vertical);
    request.rightToLeft = !parser.isSet(leftToRight);
    request.columns = parser.isSet(columns);
    request.stripLabels = parser.isSet(stripLabels);
    request.language = parser.value(lang).toUpper();

    const QString programFolder = QCoreApplication::applicationDirPath();
    const moye::DeploySettings settings = moye::DeploySettings::load(programFolder);
    // Nobody answers a password window here: the key store only when it is open.
    moye::SystemMasterKey masterKey(u"moye_ocr"_s, masterKeyFile(),
                                    moye::SystemMasterKey::Prompts::Never);
    moye::SecretProtector protector(masterKey);
    protector.setNoticeReceiver([&err](const QString& notice) { err << notice << Qt::endl; });
    moye::SettingsStore store(
        moye::chooseDataFolder(programFolder,
                               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)),
        protector);
    moye::ModuleService localService = embeddedService(programFolder);
    moye::LocalNetworkAccess network(localService);
    moye::HttpClient client(network);
    moye::SystemClock clock;
    return moye::recognizeWithSettings(request, client, settings, store, clock, out, err);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (wantsCommandLine(argc, argv))
        return runCommandLine(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"moye_ocr"_s);
    // A desktop shortcut's command: the running window captures, or this one will.
    const bool captureAtStart = app.arguments().contains(u"--capture"_s);
    if (captureAtStart && moye::CaptureChannel::askToCapture())
        return 0;
    QApplication::setApplicationVersion(u"3.0.0"_s);
    QGuiApplication::setDesktopFileName(u"moye_ocr"_s);
    QApplication::setWindowIcon(QIcon(u":/moye.png"_s));
    moye::mapChineseFontNames();
    moye::installQtChineseTranslations(app);

    const QString programFolder = QCoreApplication::applicationDirPath();
    moye::SystemClock clock;
    moye::QtDialogs dialogs(u"墨叶图片识别"_s);
    moye::SystemMasterKey masterKey(u"moye_ocr"_s, masterKeyFile());
    moye::SecretProtector protector(masterKey);
    // A key store may wait for the user's password: asked off the window's thread, while
    // the window comes up; only what needs the key waits for it.
    protector.fetchInBackground();
    moye::ModuleService localService = embeddedService(programFolder);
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
    moye::probeFirstFrame(window);
    window.show();
    if (captureAtStart)
        captureChannel.request();
    // The recognition engine is opened a moment after the window is up, off its thread.
    QTimer::singleShot(1000, &window, [&localService] { localService.preload(); });
    return app.exec();
}
