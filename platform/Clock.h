#pragma once

#include <QDateTime>

namespace moye {

// Wall-clock time and a monotonic millisecond tick, behind one seam so that tests can
// set the time (midnight, token expiry) and advance ticks without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime localNow() const = 0;
    virtual qint64 tickMs() const = 0;  // monotonic, never wraps
};

class SystemClock final : public Clock {
public:
    SystemClock();
    QDateTime localNow() const override;
    qint64 tickMs() const override;

private:
    qint64 start_;
};

}  // namespace moye
