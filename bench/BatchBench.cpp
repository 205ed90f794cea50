// Batch recognition through the embedded service, in the real window offscreen:
// pages per minute against the same pages recognised back to back by the engine alone,
// and peak memory over a long batch (memory must stay flat). Options: --entries N for
// the length of the memory run (default 100).
#include "app/Services.h"
#include "app/TForm1.h"
#include "engine/LocalOcrService.h"
#include "engine/TestPages.h"
#include "net/LocalNetworkAccess.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/SecretProtector.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// Reads a figure in kB out of /proc/self/status: the label is cut off, the padding trimmed and the
// first word kept, so "VmHWM:   123456 kB" gives 123456. The field must carry its colon, as the
// rest of the line is taken for the value. -1 means that the file would not open or has no such
// line.
long statusKb(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// The program's window with the engine behind it and scripted answers in place of dialogs. Members
// are built in the order they are declared, and later ones take earlier ones (key needs dir,
// protector needs key, network needs service, form needs services), so moving one can hand out an
// object not yet built.
struct Window {
    QTemporaryDir dir;
    moye::ScriptedDialogs dialogs;
    moye::SystemClock clock;
    moye::KeyFileMasterKey key{dir.filePath("master.key")};
    moye::SecretProtector protector{key};
    moye::LocalOcrService service;
    moye::LocalNetworkAccess network{service};
    moye::SystemClipboard clipboard;
    moye::Services services;
    TForm1 form;

    Window()
        : services{dialogs,
                   clock,
                   protector,
                   network,
                   clipboard,
                   [] {
                       moye::DeploySettings s = moye::DeploySettings::builtIn();
                       // The same "local:" scheme stands in the address that main() uses when it
                       // calls the service directly, so both timings go to the embedded engine.
                       s.OcrServiceHost = "local:";
                       return s;
                   }(),
                   dir.filePath("program"),
                   dir.filePath("documents")},
          form(services) {}

    // Runs a batch over the files; calls `progress` after each entry.
    double run(const QStringList& files, const std::function<void(int)>& progress = {}) {
        // Answers are queued before the click that asks for them, because click() runs the handler
        // at once.
        dialogs.queueFiles(files);
        form.findChild<QPushButton*>("Button5")->click();
        dialogs.queueYesNo(true);  // the last entry is selected: start from the first
        QElapsedTimer timer;
        timer.start();
        form.findChild<QPushButton*>("Button17")->click();
        auto* batch = form.findChild<QTimer*>("Timer3");
        auto* list = form.findChild<QListWidget*>("ListBox1");
        int last = 0;
        // The batch advances on the event loop, so it is driven here by hand; Timer3 going
        // inactive is the sign that it has ended.
        while (batch->isActive()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            // The walk selects the next entry once one is done.
            if (progress && list->currentRow() != last)
                progress(last = list->currentRow());
        }
        return timer.elapsed() / 1000.0;
    }
};

}  // namespace

constexpr const char* kUsage =
    "usage: batch_bench [--entries N]\n"
    "Recognises 10 book pages through the window's batch beside the engine alone\n"
    "(pages per minute), then N small pages (default 100) for the peak memory.\n"
    "  --entries N  entries of the long run\n"
    "  -h, --help   this text\n";

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int entries = 100;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // toInt() gives 0 for text that is no number, so "--entries x", "--entries 0" and a
        // missing value all fall through to the usage message and exit code 2.
        if (arg == "--entries" && i + 1 < argc && QByteArray(argv[i + 1]).toInt() > 0) {
            entries = QByteArray(argv[++i]).toInt();
            continue;
        }
        std::fprintf(stderr, "batch_bench: unknown or incomplete option %s\n\n%s", argv[i], kUsage);
        return 2;
    }

    // Book pages for the throughput, small pages for the long run.
    QTemporaryDir pages;
    QStringList files, small;
    const QStringList lines = moye::test::simplifiedParagraphLines();
    for (int i = 0; i < 10; ++i) {
        const QString path = pages.filePath(QStringLiteral("page%1.png").arg(i));
        QStringList page = lines.mid(i) + lines.mid(0, i);
        moye::test::horizontalPage(page, 24, 8).image.save(path);
        files << path;
        const QString smallPath = pages.filePath(QStringLiteral("small%1.png").arg(i));
        moye::test::horizontalPage(lines.mid(i % 8, 3), 24, 8).image.save(smallPath);
        small << smallPath;
    }

    {
        Window window;
        const double batch = window.run(files);
        QElapsedTimer timer;
        timer.start();
        for (const QString& file : files) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImage(file).save(&buffer, "JPG", 90);
            // The same service object answers here, called without the window, after the batch has
            // run. Base64 can contain +, / and =, which have a meaning of their own in a form
            // body, hence the percent encoding.
            window.service.handle(
                "POST", QUrl("local:/rest/2.0/ocr/v1/general_basic"),
                "image=" + jpeg.toBase64().toPercentEncoding() + "&language_type=CHN_ENG");
        }
        const double engine = timer.elapsed() / 1000.0;
        // Ten pages times 60 seconds make the 600: a batch of 30 s is 20 pages/min. With 27 s for
        // the engine alone the ratio is 0.90; below 1 the window's batch is the slower one.
        std::printf("10 pages: batch %.1f pages/min, engine alone %.1f pages/min, ratio %.2f\n",
                    600.0 / batch, 600.0 / engine, engine / batch);
    }

    Window window;
    QStringList many;
    // The ten small files are used in turn, so entry 10 is small0 again and a long run needs no
    // more pictures on disk.
    for (int i = 0; i < entries; ++i)
        many << small[i % small.size()];
    long at100 = -1;
    const double seconds = window.run(many, [&](int done) {
        if (done == 100)
            at100 = statusKb("VmHWM:");
    });
    std::printf("%d entries in %.0f s: peak memory %ld kB after 100 entries, %ld kB at the end\n",
                entries, seconds, at100, statusKb("VmHWM:"));
    return 0;
}
