#include "platform/FirstFrame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace moye {
namespace {

class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget& window, std::function<void()> work)
        : QObject(&window), work_(std::move(work)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && work_) {
            // After this paint: the frame is on its way to the screen.
            QTimer::singleShot(0, parent(), std::exchange(work_, {}));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> work_;
};

}  // namespace

void afterFirstFrame(QWidget& window, std::function<void()> work) {
    window.installEventFilter(new FirstFrame(window, std::move(work)));
}

}  // namespace moye
