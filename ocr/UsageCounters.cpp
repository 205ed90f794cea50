/*
 * Counts answered requests in total and per day; recording and both cap checks call rollTo()
 * first, so counts of another day are not carried over.
 */
#include "ocr/UsageCounters.h"

namespace moye {

void UsageCounters::rollTo(qint64 today) {
    if (today == CounterDay)
        return;
    CounterDay = today;
    day_count = 0;
    day_count_piliang = 0;
}

void UsageCounters::recordAnswered(qint64 today, bool batch) {
    rollTo(today);
    ++count;
    ++day_count;
    if (batch)
        ++day_count_piliang;
}

bool UsageCounters::dailyCapReached(qint64 today) {
    rollTo(today);
    // Reached at equality: the 500th recorded answer makes this true.
    return day_count >= DailyCap;
}

bool UsageCounters::batchCapReached(qint64 today) {
    rollTo(today);
    return day_count_piliang >= DailyBatchCap;
}

}  // namespace moye
