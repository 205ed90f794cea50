/*
 * Prints the monotonic time of a window's first paint and ends the event loop, through an event
 * filter that is installed only when the environment variable is set.
 */
#include "platform/StartupProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace moye {
namespace {

class FirstFrame final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            // Set before the timer fires, so further paints do not print again.
            reported_ = true;
            // After this paint has finished: the frame is on its way to the screen.
            QTimer::singleShot(0, [] {
                std::printf("shown %lld\n", monotonicMs());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported_ = false;
};

}  // namespace

long long monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Both parts round down: 5 s and 250999999 ns give 5000 + 250 = 5250.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void probeFirstFrame(QObject& window) {
    if (!qEnvironmentVariableIsSet("MOYE_SHOWN_PROBE"))
        return;
    window.installEventFilter(new FirstFrame(&window));
}

}  // namespace moye
