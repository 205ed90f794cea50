// Start-up: from exec to the main window mapped on the X server, watched from outside by
// the server's MapNotify event (no help from the program), for a bare Qt main window
// built beside this benchmark, for moye_ocr and for moye_ocr through the launcher. The
// three are started in turn, round after round, so every round's ratios compare starts
// made under the same load.
#include <xcb/xcb.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// Starts programs one at a time and watches the X server for their windows. main sets up a display
// (running itself again under xvfb-run if there is none), an empty home and the environment, then
// calls Display::startToMapped for each program in each round. That method spawns the program,
// waits for a MapNotify whose window carries the child's process id, reads the processor time and
// ends the child before the next start. Times are kept per program and round, and report compares
// programs within the same round. A program that shows no window stops the measuring.
extern char** environ;

namespace {

constexpr const char* kUsage =
    "usage: startup_bench [--runs N] [--compare P]\n"
    "Starts a bare Qt main window, moye_ocr and the launcher moye in turn, N rounds\n"
    "(default 7) after one round that warms the file cache, and reports the time from exec\n"
    "to the main window's MapNotify on the X server, with the ratios to the bare window.\n"
    "Needs an X server: without DISPLAY it runs itself under xvfb-run.\n"
    "  --runs N   rounds to measure (at least 5 for a median worth reporting)\n"
    "  --compare P  also another build's moye_ocr at path P, in the same rounds\n"
    "  -h, --help this text\n";

// The monotonic clock is not moved by changes of the system time. 2 s and 500000 ns give 2000.5.
double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// path goes to posix_spawn, which does not search PATH, so it has to name the file itself.
struct Program {
    const char* label;
    std::string path;
};

// Owns one X connection for the whole run; copying is deleted because two owners would both
// disconnect it.
class Display {
public:
    Display() {
        // xcb_connect returns a connection object even on failure, so the error is asked for
        // separately and the destructor can disconnect in either case.
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // On the root window this mask reports the mapping of its direct children, including
        // windows made by other clients.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        // The 0 (not "only if it exists") makes the server create the atom when no client has used
        // the name yet. The length leaves out the closing zero byte.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (atom)
            pidAtom_ = atom->atom;
        free(atom);
        xcb_flush(connection_);
    }
    ~Display() { xcb_disconnect(connection_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return !xcb_connection_has_error(connection_) && pidAtom_ != XCB_NONE; }

    // Milliseconds from spawning `program` to the MapNotify of a top-level window of its
    // process, or a negative value when it ended or showed nothing within a minute. The
    // process is ended (SIGTERM) before this returns. `cpuMs`: the processor time its
    // threads had used by then, which waiting for a busy processor does not lengthen.
    double startToMapped(const Program& program, char** environment, double& cpuMs) {
        // Discards events left over from the program before.
        drain();
        char* argv[] = {const_cast<char*>(program.path.c_str()), nullptr};
        pid_t pid = 0;
        const double started = nowMs();
        if (posix_spawn(&pid, program.path.c_str(), nullptr, nullptr, argv, environment) != 0)
            return -1;
        double mapped = -1;
        while (mapped < 0 && nowMs() - started < 60000) {
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            // Waits at most 100 ms, so the exit of the child and the one-minute limit are noticed
            // even when no event comes.
            poll(&fd, 1, 100);
            // Empties the queue before the next poll: fetching a reply in windowPid can pull
            // events off the socket into xcb's queue, and poll would not report those.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // Taken before windowPid asks the server, so that round trip is not counted.
                const double at = nowMs();
                // The top bit marks events sent by another client with SendEvent; masking it
                // leaves the event type.
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    // The first match counts. Menus, tooltips and the like set override_redirect
                    // and are passed over; a window whose process id differs from the spawned one,
                    // such as a grandchild's, does not match either.
                    if (mapped < 0 && !map->override_redirect && windowPid(map->window) == pid) {
                        mapped = at - started;
                        kill(pid, SIGSTOP);  // its processor time as it stood at the map
                        cpuMs = processorMs(pid);
                        // The process must run again to act on the SIGTERM sent by end.
                        kill(pid, SIGCONT);
                    }
                }
                free(event);
            }
            if (xcb_connection_has_error(connection_))
                break;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return -1;  // ended without showing a window
        }
        // Reached after a timeout or a lost connection as well; mapped is then still -1.
        end(pid);
        return mapped;
    }

private:
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            free(event);
    }

    // The process that owns a window, by the property every Qt window carries.
    pid_t windowPid(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // Stays 0 when the property is missing or is not a single 32-bit value. No spawned process
        // has the id 0, so such a window never matches.
        pid_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }

    // The time on a processor of every thread of the process (the first field of each
    // thread's schedstat, in nanoseconds).
    static double processorMs(pid_t pid) {
        // The task directory has one entry per living thread. A thread whose file cannot be read
        // adds nothing; 2500000 ns add 2.5 ms.
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        double total = 0;
        if (DIR* dir = opendir(tasks.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.')
                    continue;
                const std::string file = tasks + "/" + entry->d_name + "/schedstat";
                if (FILE* stat = std::fopen(file.c_str(), "r")) {
                    unsigned long long ns = 0;
                    if (std::fscanf(stat, "%llu", &ns) == 1)
                        total += double(ns) / 1e6;
                    std::fclose(stat);
                }
            }
            closedir(dir);
        }
        return total;
    }

    // Allows about 10 s (1000 waits of 10 ms) after SIGTERM, then kills. Either way the child is
    // reaped before the return, so it does not load the machine during the next start.
    static void end(pid_t pid) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return;
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pidAtom_ = XCB_NONE;
};

// Takes a copy to sort and needs at least one value; main guarantees that with runs of at least 1.
// {4, 1, 2, 3} gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// A first-time user's environment: an empty home of its own, the X platform.
std::vector<std::string> environmentFor(const std::string& home) {
    std::vector<std::string> out;
    // The four names are left out so that the values appended below do not occur twice; the
    // session bus address gets no replacement.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name != "XDG_RUNTIME_DIR" && name != "QT_QPA_PLATFORM" &&
            name != "DBUS_SESSION_BUS_ADDRESS")
            out.push_back(entry);
    }
    out.push_back("HOME=" + home);
    out.push_back("XDG_RUNTIME_DIR=" + home);
    out.push_back("QT_QPA_PLATFORM=xcb");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::string compared;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // atoi gives 0 for text that is no number, so "--runs x" and "--runs 0" end in the error
        // message below.
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            runs = std::atoi(argv[++i]);
            continue;
        }
        if (!std::strcmp(argv[i], "--compare") && i + 1 < argc) {
            compared = argv[++i];
            continue;
        }
        std::fprintf(stderr, "startup_bench: unknown or incomplete option %s\n\n%s", argv[i],
                     kUsage);
        return 2;
    }
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
        // This mark, set just before the restart, prevents an endless chain of restarts when
        // xvfb-run provides no DISPLAY.
        if (getenv("MOYE_STARTUP_BENCH_XVFB")) {
            std::fprintf(stderr, "startup_bench: xvfb-run gave no DISPLAY\n");
            return 1;
        }
        setenv("MOYE_STARTUP_BENCH_XVFB", "1", 1);
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                   const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 1920x1080x24")};
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        // readlink does not end its text with a zero, hence the spare byte in the buffer. A failed
        // call leaves an empty string.
        self[n > 0 ? n : 0] = 0;
        args.push_back(self);
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        // Replaces this process and returns only on failure. The original options are passed on,
        // so the new instance parses them again.
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "startup_bench: no DISPLAY and no xvfb-run (%s)\n",
                     std::strerror(errno));
        return 1;
    }

    Display display;
    if (!display.ok()) {
        std::fprintf(stderr, "startup_bench: cannot watch the X server on %s\n", getenv("DISPLAY"));
        return 1;
    }
    // A writable array, because mkdtemp replaces the X characters in place.
    char home[] = "/tmp/startup_bench-XXXXXX";
    if (!mkdtemp(home)) {
        std::fprintf(stderr, "startup_bench: no temporary home: %s\n", std::strerror(errno));
        return 1;
    }
    // Must stay unchanged while environment is in use, since that holds pointers into these
    // strings.
    std::vector<std::string> entries = environmentFor(home);
    std::vector<char*> environment;
    for (std::string& e : entries)
        environment.push_back(e.data());
    environment.push_back(nullptr);

    // The order is fixed: report reads index 0 as the bare window, 1 as moye_ocr, 2 as the
    // launcher and 3 as the compared build. Without --compare the last entry has an empty path,
    // and count keeps it from being started.
    const Program programs[] = {{"bare QMainWindow", MOYE_BARE_WINDOW},
                                {"moye_ocr", MOYE_PROGRAM},
                                {"moye -> moye_ocr", MOYE_LAUNCHER},
                                {"compared moye_ocr", compared}};
    const int count = compared.empty() ? 3 : 4;
    std::vector<double> ms[4], cpu[4];
    int failed = 0;
    // Runs one round more than asked for, as round 0 is not recorded: --runs 7 makes 8 rounds.
    for (int round = 0; round <= runs && !failed; ++round) {
        double taken[4], used[4] = {0, 0, 0, 0};
        for (int p = 0; p < count && !failed; ++p) {
            taken[p] = display.startToMapped(programs[p], environment.data(), used[p]);
            if (taken[p] < 0) {
                std::fprintf(stderr, "startup_bench: %s showed no window\n", programs[p].label);
                failed = 1;
            }
        }
        // A round is recorded whole or not at all, so index i means the same round in all vectors.
        if (round > 0 && !failed)  // the first round warms the file cache
            for (int p = 0; p < count; ++p) {
                ms[p].push_back(taken[p]);
                cpu[p].push_back(used[p]);
            }
    }
    // The home is shared by all programs and rounds, and is removed before the failure return so
    // that a failed run cleans up too.
    std::string removeHome = std::string("rm -rf '") + home + "'";
    if (std::system(removeHome.c_str()) != 0)
        std::fprintf(stderr, "startup_bench: %s left behind\n", home);
    if (failed)
        return 1;

    std::printf("exec to main window mapped (X MapNotify), %d interleaved rounds, DISPLAY %s\n",
                runs, getenv("DISPLAY"));
    // Ratios are formed inside a round and then summarised, so load that slows a whole round
    // largely cancels out. With 100, 150 and 165 ms a round gives 1.50 for moye_ocr, 1.65 for the
    // launcher, and 10 % added by the launcher.
    const auto report = [&](const char* what, const std::vector<double>(&v)[4]) {
        std::vector<double> ratio, launcherRatio, launcherAdds, comparedRatio;
        for (int i = 0; i < runs; ++i) {
            ratio.push_back(v[1][i] / v[0][i]);
            launcherRatio.push_back(v[2][i] / v[0][i]);
            launcherAdds.push_back(100.0 * (v[2][i] / v[1][i] - 1));
            if (count == 4)
                comparedRatio.push_back(v[3][i] / v[0][i]);
        }
        std::printf("%s\n", what);
        for (int p = 0; p < count; ++p)
            std::printf("  %-18s median %6.1f ms   min %6.1f ms\n", programs[p].label, median(v[p]),
                        minimum(v[p]));
        std::printf("  moye_ocr / bare window: median %.2f, min %.2f\n", median(ratio),
                    minimum(ratio));
        std::printf(
            "  moye / bare window: median %.2f, min %.2f; the launcher adds median %.1f %%\n",
            median(launcherRatio), minimum(launcherRatio), median(launcherAdds));
        if (count == 4)
            std::printf("  compared moye_ocr / bare window: median %.2f, min %.2f\n",
                        median(comparedRatio), minimum(comparedRatio));
    };
    report("wall time:", ms);
    report("processor time of the started process by then (all its threads):", cpu);
    return 0;
}
