// Start-up: from starting the program to its window's first frame, beside a bare
// QMainWindow of the same size started the same way in the same run. Each program is
// started several times, alternately; the medians are compared.
#include "platform/StartupProbe.h"

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Milliseconds from starting `program` to its first frame, or -1.
long long startToShown(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    const long long started = moye::monotonicMs();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    const QByteArray out = process.readAllStandardOutput();
    const qsizetype at = out.indexOf("shown ");
    if (at < 0)
        return -1;
    return out.mid(at + 6).trimmed().split('\n').first().toLongLong() - started;
}

long long median(std::vector<long long> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

int bareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1283, 574);
    moye::probeFirstFrame(window);
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0)
        return bareWindow(argc, argv);
    QCoreApplication app(argc, argv);
    const QString program = QStringLiteral(MOYE_PROGRAM);
    int runs = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    // A first-time user: empty home and documents, no key store session.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("MOYE_SHOWN_PROBE", "1");
    if (!environment.contains("DISPLAY") && !environment.contains("WAYLAND_DISPLAY"))
        environment.insert("QT_QPA_PLATFORM", "offscreen");

    std::vector<long long> program_ms, bare_ms;
    for (int i = 0; i < runs + 1; ++i) {
        const long long p = startToShown(program, {}, environment);
        const long long b =
            startToShown(QCoreApplication::applicationFilePath(), {"--bare-window"}, environment);
        if (p < 0 || b < 0) {
            std::fprintf(stderr, "a start did not show its window\n");
            return 1;
        }
        if (i > 0) {  // the first start warms the file cache
            program_ms.push_back(p);
            bare_ms.push_back(b);
        }
    }
    const long long p = median(program_ms), b = median(bare_ms);
    std::printf(
        "start to window shown (median of %d, %s): moye_ocr %lld ms, bare QMainWindow "
        "%lld ms, ratio %.2f\n",
        runs, qPrintable(environment.value("QT_QPA_PLATFORM", "xcb")), p, b,
        b > 0 ? double(p) / double(b) : 0.0);
    return 0;
}
