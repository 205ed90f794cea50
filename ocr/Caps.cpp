/*
 * Decides whether a cap refuses a request and words the refusal. checkCaps() does not ask whether
 * the caps apply at all; that is capsApply()'s question and comes first.
 */
#include "ocr/Caps.h"

#include "ocr/Recognition.h"
#include "ocr/UsageCounters.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

bool capsApply(bool usingSharedCredentials, const QString& host) {
    return usingSharedCredentials && !isLocalService(host);
}

CapRefusal checkCaps(UsageCounters& counters, qint64 today, bool batchRequest,
                     bool rareCharacters) {
    if (counters.dailyCapReached(today))
        return CapRefusal::Daily;
    // A single request passes here even when the batch quota is used up.
    if (batchRequest && counters.batchCapReached(today))
        return CapRefusal::Batch;
    // Refused whatever the counters say, but only after them, so a spent quota is the reason given
    // first.
    if (rareCharacters)
        return CapRefusal::RareOnShared;
    return CapRefusal::None;
}

QString capRefusalLine(CapRefusal refusal) {
    switch (refusal) {
        case CapRefusal::Daily:
            return u"今天识别已达500次，请明天再识别。或添加独立接口（免费5万次每天）"_s;
        case CapRefusal::Batch:
            return u"当天批量识别已达50次请明天再识别。或添加独立接口（免费5万次每天）"_s;
        case CapRefusal::RareOnShared:
            return u"生僻字识别百度没有提供免费额度，请添加百度独立接口自行付费使用，添加接口方式请参看文件夹内的使用说明。"_s;
        // Listed instead of a default case, so that compilers can warn when a new enumerator has
        // no line.
        case CapRefusal::None:
            break;
    }
    return {};
}

}  // namespace moye
