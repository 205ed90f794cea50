/*
 * Runs recognition from a terminal, sharing the window's settings file. The raw arguments are
 * tested first for an option that calls for this mode; the run then parses them into a request,
 * builds the settings store and the network client, and hands all of it to the function that does
 * the work. That function reads the saved state, starts a session from it, recognises the files,
 * and writes back only what changed. Trouble with the settings does not stop recognition, but
 * shows in the exit status.
 */
#include "app/CommandLineRun.h"

#include "app/DataFolder.h"
#include "app/SettingsStore.h"
#include "app/StartupSettings.h"
#include "net/HttpClient.h"
#include "net/LocalNetworkAccess.h"
#include "ocr/RecognitionSession.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileErrorText.h"
#include "platform/LocalTime.h"
#include "platform/NativeName.h"
#include "platform/SecretProtector.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace moye {

int recognizeWithSettings(const CommandLineRequest& request, HttpClient& client,
                          const DeploySettings& settings, SettingsStore& store, const Clock& clock,
                          QTextStream& out, QTextStream& err) {
    // One reading of the clock gives both the day and the seconds for the start values, so the two
    // cannot fall on different sides of midnight.
    const QDateTime now = clock.localNow();
    const qint64 today = dayNumber(now.date());
    std::optional<SettingsFile> file;
    // Remembers that the file could not be read or the saved secret key not opened. The run goes
    // on regardless; the flag only affects the exit status after recognition.
    bool settingsFailed = false;
    try {
        file = store.read();
        // A saved key that does not open is not quietly replaced by the shared pair.
        settingsFailed = store.unopened().contains(u"SecretKey"_s);
    } catch (const Error& e) {
        err << fileErrorText(u"无法读取设置文件"_s, store.filePath(), e) << Qt::endl;
        settingsFailed = true;
    }
    // After a failed read, file is still empty, and the start values are worked out without one.
    const StartupValues start = readAtStart(file, localSeconds(now), today);
    RecognitionSession session(client, settings, clock);
    session.start({start.APIKey, start.SecretKey}, start.UsingSharedCredentials, start.token,
                  start.counters);
    // The callback is attached after start(), so handing over the saved token does not count as a
    // change. It captures a local by reference and therefore must not be called once this function
    // has returned.
    bool tokenChanged = false;  // a new token came, or a refused one was dropped
    session.onTokenChanged = [&tokenChanged](const QString&) { tokenChanged = true; };

    // A settings failure only turns full success into SomeFailed. A run that was refused keeps its
    // own status, since that tells the caller more.
    int status = recognizeFiles(request, session, out, err);
    if (status == AllRecognized && settingsFailed)
        status = SomeFailed;

    // Collects the keys to write. Counters go in only if the count moved: starting at 41 and
    // ending at 44 writes them, ending at 41 does not. The day comes from the session, not from
    // today above, because a long run can pass midnight.
    SettingsUpdate keys;
    if (session.counters().count != start.counters.count)
        keys = shutdownUpdate(session.counters(), session.today());
    if (tokenChanged) {
        keys.append({u"token"_s, session.token()});  // an empty one removes a refused token
        // The clock is read again because recognition may have taken long since the first reading.
        // The stored time is the end of the token's life: at second 1000 it would be 1000 +
        // TokenLifetime. A dropped token leaves the time entry alone.
        if (!session.token().isEmpty())
            keys.append(
                {u"time"_s, QString::number(localSeconds(clock.localNow()) + TokenLifetime)});
    }
    // With nothing changed, the settings file is not written at all.
    if (keys.isEmpty())
        return status;
    try {
        store.update(keys);
    } catch (const Error& e) {
        // The text is already recognised by now, so a failed save is reported and lowers only a
        // status of full success.
        err << fileErrorText(u"无法保存设置文件"_s, store.filePath(), e) << Qt::endl;
        if (status == AllRecognized)
            status = SomeFailed;
    }
    return status;
}

// The path depends on the application name, so that name must be set before this is called;
// otherwise the key file would be looked for in another folder.
QString masterKeyFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(u"master.key"_s);
}

ModuleService embeddedService(const QString& programFolder) {
    return {programFolder + u"/libmoye_engine.so"_s, "moye_create_local_service"};
}

// Works on the bare arguments, so it needs no application object. Only whole arguments match:
// --accurate alone gives false, and so does --recognize=x. Index 0, the program's name, is
// skipped.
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
        "2 refused by the daily caps, an unknown language code or output format, or an output\n"
        "folder or PDF file that cannot be made."_s);
    parser.addHelpOption();
    // Its value is never asked for below: wantsCommandLine looks for it. It is declared so that
    // the parser does not reject it as unknown.
    const QCommandLineOption recognize(u"recognize"_s, u"Recognise the files given."_s);
    const QCommandLineOption accurate(u"accurate"_s, u"Use the high-accuracy operations."_s);
    const QCommandLineOption vertical(
        u"vertical"_s, u"Vertical text: the whole page with word positions, right to left."_s);
    const QCommandLineOption leftToRight(
        u"left-to-right"_s, u"With --vertical or --columns: read the columns left to right."_s);
    // The last argument is the default, so a run without --lang still yields a code. --format
    // works the same way, while --output-dir and --pdf have no default and read as empty when not
    // given.
    const QCommandLineOption lang(u"lang"_s,
                                  u"Language code: CHN_ENG (default), ENG, POR, FRE, GER, ITA, "
                                  "SPA, RUS, JAP or KOR."_s,
                                  u"CODE"_s, u"CHN_ENG"_s);
    const QCommandLineOption columns(
        u"columns"_s,
        u"Vertical text column by column: the columns found by a reading with word "
        "positions, a marker in each gap between them, each column sent alone and labelled "
        "\"列n \", right to left. A column read empty is reported and skipped."_s);
    const QCommandLineOption stripLabels(u"strip-labels"_s,
                                         u"With --columns: print the columns without labels."_s);
    const QCommandLineOption format(
        u"format"_s,
        u"Output format: txt (the text as the window shows it, default), json (lines in "
        "reading order with their boxes, characters with their places and confidences; on "
        "standard output one document a line per input file) or hocr (hOCR XHTML; on "
        "standard output one document for all pages)."_s,
        u"FORMAT"_s, u"txt"_s);
    const QCommandLineOption outputDir(
        u"output-dir"_s,
        u"Write one file per input into DIR (made when missing), named after the input with "
        "the format's extension, instead of printing."_s,
        u"DIR"_s);
    const QCommandLineOption pdf(
        u"pdf"_s,
        u"Also write one searchable PDF of all pictures and pages: each picture as it came "
        "(a JPEG as it is, others without loss) with the recognised text laid invisibly over "
        "its lines, so readers find, select and copy it. Written page by page: the pages "
        "done stay when the run ends early."_s,
        u"OUT.pdf"_s);
    parser.addOptions({recognize, accurate, vertical, leftToRight, lang, columns, stripLabels,
                       format, outputDir, pdf});
    parser.addPositionalArgument(u"files"_s, u"Image files (jpg, png, gif, bmp) and PDF files."_s,
                                 u"FILE..."_s);
    // File names as the file system spells them, also those that are not UTF-8.
    QStringList arguments;
    // Starts at 0 because the parser takes the first entry as the program's name and skips it.
    for (int i = 0; i < argc; ++i)
        arguments << pathFromNative(QByteArray(argv[i]));
    // Does not return for --help or an unknown option: Qt prints its text and ends the process.
    parser.process(arguments);

    // Declared before the protector, whose notice receiver holds a reference to err. Notices go
    // there so that they do not mix with results on standard output.
    QTextStream out(stdout), err(stderr);
    if (parser.positionalArguments().isEmpty()) {
        err << parser.helpText();
        return 2;
    }
    CommandLineRequest request;
    request.files = parser.positionalArguments();
    request.accurate = parser.isSet(accurate);
    request.vertical = parser.isSet(vertical);
    // Right to left is the default, so the option's presence is inverted.
    request.rightToLeft = !parser.isSet(leftToRight);
    request.columns = parser.isSet(columns);
    request.stripLabels = parser.isSet(stripLabels);
    // Upper case lets eng pass as ENG; the format is handed on exactly as typed.
    request.language = parser.value(lang).toUpper();
    request.format = parser.value(format);
    request.outputDir = parser.value(outputDir);
    request.pdf = parser.value(pdf);

    const QString programFolder = QCoreApplication::applicationDirPath();
    const DeploySettings settings = DeploySettings::load(programFolder);
    // Nobody answers a password window here: the key store only when it is open.
    SystemMasterKey masterKey(u"moye_ocr"_s, masterKeyFile(), SystemMasterKey::Prompts::Never);
    // From here each object is built on the ones before it, and destruction in reverse order keeps
    // those alive as long as they are needed.
    SecretProtector protector(masterKey);
    protector.setNoticeReceiver([&err](const QString& notice) { err << notice << Qt::endl; });
    SettingsStore store(chooseDataFolder(programFolder, QStandardPaths::writableLocation(
                                                            QStandardPaths::DocumentsLocation)),
                        protector);
    ModuleService localService = embeddedService(programFolder);
    LocalNetworkAccess network(localService);
    HttpClient client(network);
    SystemClock clock;
    return recognizeWithSettings(request, client, settings, store, clock, out, err);
}

}  // namespace moye
