#pragma once

#include <QDateTime>

namespace moye {

// Local wall-clock time counted from 30 December 1899 00:00 (not Unix time, not UTC).
// 31 December 1899 is day 1; 1 January 1900 06:00 is 2 * 86400 + 6 * 3600 seconds.
inline qint64 dayNumber(const QDate& localDate) {
    return QDate(1899, 12, 30).daysTo(localDate);
}

// LocalSecondsNow of a given local time; milliseconds are dropped.
inline qint64 localSeconds(const QDateTime& local) {
    const QTime t = local.time();
    return dayNumber(local.date()) * 86400 + t.hour() * 3600 + t.minute() * 60 + t.second();
}

}  // namespace moye
