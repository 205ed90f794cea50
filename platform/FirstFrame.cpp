/*
 * Delays work until a window has painted once or a time limit has passed. A helper owned by the
 * window filters its events; the first paint and the timer both lead to run(), which then deletes
 * the helper.
 */
#include "platform/FirstFrame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace moye {
namespace {

class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget& window, std::function<void()> work, int latestMs)
        : QObject(&window), work_(std::move(work)) {
        QTimer::singleShot(latestMs, this, &FirstFrame::run);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && work_) {
            watched->removeEventFilter(this);
            // After this paint: the frame is on its way to the screen.
            QTimer::singleShot(0, this, &FirstFrame::run);
        }
        return false;
    }

private:
    void run() {
        // Emptying work_ before the call leaves a second timer nothing to run.
        if (const std::function<void()> work = std::exchange(work_, {}))
            work();
        deleteLater();
    }

    std::function<void()> work_;
};

}  // namespace

void afterFirstFrame(QWidget& window, std::function<void()> work, int latestMs) {
    window.installEventFilter(new FirstFrame(window, std::move(work), latestMs));
}

}  // namespace moye
