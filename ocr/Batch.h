#pragma once

#include <QString>

namespace moye {

// A Chinese duration: 0 → "", 59 → "59秒", 60 → "1分钟", 61 → "1分1秒", 3660 → "1小时1分钟".
QString FormatDuration(qint64 seconds);

// "已用时间:" + elapsed + "，剩余：" + the estimate for the entries left.
QString BatchTimeText(qint64 elapsedSeconds, int done, int total);

// The status line while a batch runs, and when it has finished or was stopped.
QString batchProgressText(int done, int total, qint64 elapsedSeconds);
QString batchEndText(bool stopped, int done, qint64 elapsedSeconds);

}  // namespace moye
