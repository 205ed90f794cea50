#include "ocr/Batch.h"

#include "view/Rounding.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

QString FormatDuration(qint64 s) {
    QString text;
    if (s >= 3600) {
        text += QString::number(s / 3600) + u"小时"_s;
        s %= 3600;
    }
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
    const qint64 left = done > 0 ? roundHalfEven(double(elapsed) / done * (total - done)) : 0;
    return u"已用时间:"_s + FormatDuration(elapsed) + u"，剩余："_s + FormatDuration(left);
}

}  // namespace moye
