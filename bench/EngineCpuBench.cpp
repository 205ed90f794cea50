// What one page costs the command line, `moye_ocr --recognize`, against the `tesseract`
// command line on the same page in the same language (one thread: OMP_THREAD_LIMIT=1),
// per class of page: whole processes, run in turns (ABAB…), CPU time (user + system)
// and wall time, min and median, and their ratios. `engine_cpu_bench --help` tells the
// options.
#include "engine/Corpus.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Takes its measurements from outside the measured programs: main reads the options, renders one
// corpus page per class into a PNG in a temporary directory, and calls run on that file for
// tesseract and then for each moye_ocr build, turn after turn. run starts one child, waits for it
// and returns its Cost, which main appends to vectors; the index p means the same build in
// programs, cpu and wall. When the turns of a class are done, min and median are printed with
// ratios to the shared tesseract figures. A failed run ends the program with exit code 1, a wrong
// option with 2.
extern char** environ;

using namespace Qt::Literals::StringLiterals;

namespace {

struct Cost {
    double cpu = 0;   // seconds, user + system
    double wall = 0;  // seconds
};

// Runs a program to its end with its output thrown away; its CPU time from the kernel's
// account of the child. An empty cost when it cannot be started or fails.
std::optional<Cost> run(const QStringList& command, const std::vector<std::string>& extraEnv) {
    // args owns the text and argv points into it. The pointers are taken in a second loop, after
    // the last push_back, because a growing vector moves its strings and would leave earlier
    // pointers dangling.
    std::vector<std::string> args;
    for (const QString& a : command)
        args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The extra entries go before the inherited ones. If a name occurs twice, glibc's getenv
    // returns the first match, so OMP_THREAD_LIMIT=1 wins over a value set in the caller's shell.
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened on /dev/null in the child itself, so its output neither mixes
    // with the table nor fills a pipe that somebody would have to empty.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so wall time includes creating the process and loading
    // the program, not just the recognition.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // The "p" variant searches PATH when the name has no slash, which is how plain "tesseract" is
    // found. It returns an error number, with 0 for success.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    // wait4 blocks without a time limit, reaps this very child and fills in its own usage, so
    // figures of earlier runs do not add up here. Death by a signal and a non-zero exit code both
    // give an empty cost.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // For example, 1 s and 250000 µs become 1.25.
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return Cost{seconds(usage.ru_utime) + seconds(usage.ru_stime), wall};
}

// Sorts its own copy, so the caller's order of turns stays as it was. An even count averages the
// two middle values: {4, 1, 2, 3} gives 2.5. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One row of the report. psm goes to tesseract and option to moye_ocr, so the two must ask for the
// same kind of layout: the vertical row pairs mode 5 with --vertical. page also serves as the name
// of the PNG file.
struct PageClass {
    QString name;        // as the figures are reported
    QString page;        // a page of the corpus
    QString language;    // tesseract's
    int psm;             // tesseract's page segmentation mode
    QStringList option;  // moye_ocr's
};

const char* const kHelp =
    "Usage: engine_cpu_bench [options]\n"
    "Reads one corpus page of each class (simplified, traditional, vertical) with\n"
    "`moye_ocr --recognize` and with the tesseract command line (one thread), in turns,\n"
    "and prints CPU and wall time per page, min and median, and their ratios.\n\n"
    "  --pairs N     turns of each pair (default 5)\n"
    "  --compare P   also another build's moye_ocr at path P, in the same turns\n"
    "                (its figures on a second line, as ratios to the same tesseract runs)\n"
    "  -h, --help    print this and stop\n";

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");  // inherited by moye_ocr as well
    QGuiApplication app(argc, argv);          // the corpus renders its pages with fonts
    QTextStream out(stdout);
    int pairs = 5;
    QString other;  // another build's program, run in the same turns
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"-h" || a == u"--help") {
            out << kHelp;
            return 0;
        }
        // The number is checked before it is consumed: "--pairs 0" or "--pairs x" (toInt gives 0)
        // falls through to the error branch. So pairs stays at least 1, which least and median
        // rely on.
        if (a == u"--pairs" && i + 1 < arguments.size() && arguments[i + 1].toInt() > 0) {
            pairs = arguments[++i].toInt();
        } else if (a == u"--compare" && i + 1 < arguments.size()) {
            other = arguments[++i];
        } else {
            QTextStream(stderr) << "Unknown option: " << a << "\n\n" << kHelp;
            return 2;
        }
    }
    const QList<PageClass> classes = {
        {u"simplified"_s, u"dense-serif"_s, u"chi_sim"_s, 3, {}},
        {u"traditional"_s, u"traditional-ming"_s, u"chi_tra"_s, 3, {}},
        {u"vertical"_s, u"vertical-ming-8"_s, u"chi_tra_vert"_s, 5, {u"--vertical"_s}},
    };
    QTemporaryDir dir;
    out << "Per page, " << pairs << " turns each (CPU = user + system):\n";
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(u"class"_s, -12)
               .arg(u"tesseract CPU min/med"_s, 22)
               .arg(u"moye_ocr CPU min/med"_s, 22)
               .arg(u"CPU ratio min/med"_s, 19)
               .arg(u"wall ratio min/med"_s, 20);
    // The first class can take a while; without the flush its heading would wait in the stream's
    // buffer.
    out.flush();
    for (const PageClass& c : classes) {
        const QString file = dir.filePath(c.page + u".png"_s);
        if (!moye::test::corpusPage(c.page).image.save(file)) {
            out << c.name << ": the page cannot be written\n";
            return 1;
        }
        std::vector<double> tessCpu, tessWall;
        // One inner vector per moye_ocr build, in the order of programs below; a second one exists
        // just when --compare was given.
        std::vector<std::vector<double>> cpu(other.isEmpty() ? 1 : 2), wall(cpu.size());
        const QStringList programs = QStringList{QStringLiteral(MOYE_PROGRAM)} +
                                     (other.isEmpty() ? QStringList{} : QStringList{other});
        for (int i = 0; i < pairs; ++i) {
            // Every turn runs tesseract first and then the builds, so a change in the machine's
            // load during the loop touches all of them.
            const auto tess = run({u"tesseract"_s, file, u"-"_s, u"-l"_s, c.language, u"--psm"_s,
                                   QString::number(c.psm)},
                                  {"OMP_THREAD_LIMIT=1"});
            if (!tess) {
                out << c.name << ": tesseract failed\n";
                return 1;
            }
            tessCpu.push_back(tess->cpu);
            tessWall.push_back(tess->wall);
            for (qsizetype p = 0; p < programs.size(); ++p) {
                const auto own = run(
                    QStringList{programs[p], u"--recognize"_s} + c.option + QStringList{file}, {});
                if (!own) {
                    out << c.name << ": " << programs[p] << " failed\n";
                    return 1;
                }
                cpu[size_t(p)].push_back(own->cpu);
                wall[size_t(p)].push_back(own->wall);
            }
        }
        auto pair = [](double a, double b) {
            return QStringLiteral("%1 / %2").arg(a, 0, 'f', 2).arg(b, 0, 'f', 2);
        };
        auto least = [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        };
        for (size_t p = 0; p < cpu.size(); ++p) {
            const QString name = p == 0 ? c.name : u"  (compared)"_s;
            // The ratios are min over min and median over median, not statistics of per-turn
            // ratios. With tesseract at 2.00 / 2.50 s and moye_ocr at 1.00 / 1.50 s the column
            // reads 0.50 / 0.60.
            out << QStringLiteral("%1 %2 %3 %4 %5\n")
                       .arg(name, -12)
                       .arg(pair(least(tessCpu), median(tessCpu)) + u" s"_s, 22)
                       .arg(pair(least(cpu[p]), median(cpu[p])) + u" s"_s, 22)
                       .arg(pair(least(cpu[p]) / least(tessCpu), median(cpu[p]) / median(tessCpu)),
                            19)
                       .arg(pair(least(wall[p]) / least(tessWall),
                                 median(wall[p]) / median(tessWall)),
                            20);
        }
        out.flush();
    }
    return 0;
}
