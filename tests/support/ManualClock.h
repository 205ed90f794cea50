#pragma once

#include "platform/Clock.h"

namespace moye {

// A clock that stands still until a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime localNow() const override { return now_; }
    qint64 tickMs() const override { return tick_; }

    void setLocalNow(const QDateTime& now) { now_ = now; }
    void advanceMs(qint64 ms) {
        tick_ += ms;
        now_ = now_.addMSecs(ms);
    }

private:
    QDateTime now_;
    qint64 tick_ = 0;
};

}  // namespace moye
