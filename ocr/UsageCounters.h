#pragma once

#include <QtGlobal>

namespace moye {

// The usage counters and the day they speak of. Whenever a day counter is read or
// increased on a day other than CounterDay, CounterDay first becomes today and both
// day counters restart at 0.
struct UsageCounters {
    static constexpr qint32 DailyCap = 500;      // answered requests a day on the shared pair
    static constexpr qint32 DailyBatchCap = 50;  // of those, batch requests

    qint32 count = 0;
    qint32 day_count = 0;
    qint32 day_count_piliang = 0;
    qint64 CounterDay = 0;

    void rollTo(qint64 today);
    // One answered request (the service replied, whatever it said).
    void recordAnswered(qint64 today, bool batch);
    bool dailyCapReached(qint64 today);
    bool batchCapReached(qint64 today);
};

}  // namespace moye
