/*
 * Supplies local wall time, and ticks counted in monotonic milliseconds from the construction of
 * the clock object.
 */
#include "platform/Clock.h"

#include <QDeadlineTimer>

namespace moye {

SystemClock::SystemClock() : start_(QDeadlineTimer::current().deadline()) {}

QDateTime SystemClock::localNow() const {
    return QDateTime::currentDateTime();
}

qint64 SystemClock::tickMs() const {
    return QDeadlineTimer::current().deadline() - start_;
}

}  // namespace moye
