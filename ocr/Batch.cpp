/*
 * Words the status and closing lines of a batch from its counts and seconds.
 */
#include "ocr/Batch.h"

#include "platform/Rounding.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

QString FormatDuration(qint64 s) {
    QString text;
    if (s >= 3600) {
        text += QString::number(s / 3600) + u"小时"_s;
        s %= 3600;
    }
    // Parts that are zero are left out: 3605 has no minutes and gives "1小时5秒".
    if (s >= 60) {
        text += QString::number(s / 60) + u"分"_s;
        s %= 60;
        if (s == 0)
            text += u"钟"_s;
    }
    if (s > 0)
        text += QString::number(s) + u"秒"_s;
    return text;
}

QString BatchTimeText(qint64 elapsed, int done, int total) {
    // The average per finished entry times the entries left: 30 seconds for 3 of 10 gives 10 * 7 =
    // 70. With nothing done there is no average, and 0 avoids the division by zero.
    const qint64 left = done > 0 ? roundHalfEven(double(elapsed) / done * (total - done)) : 0;
    return u"已用时间:"_s + FormatDuration(elapsed) + u"，剩余："_s + FormatDuration(left);
}

QString batchProgressText(int done, int total, qint64 elapsed) {
    return u"已识别："_s + QString::number(done) + u"张，总计图片："_s + QString::number(total) +
           u"张。"_s + BatchTimeText(elapsed, done, total);
}

// Gives plain seconds, not FormatDuration()'s parts: 90 stays "90秒".
QString batchEndText(bool stopped, int done, qint64 elapsed) {
    return (stopped ? u"批量识别已经停止。总计识别"_s : u"批量识别已完成。总计识别"_s) +
           QString::number(done) + u"张，耗时："_s + QString::number(elapsed) + u"秒"_s;
}

}  // namespace moye
