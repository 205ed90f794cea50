#pragma once

#include <QString>

namespace moye {

struct UsageCounters;

// Why the shared key pair refuses a request, if it does.
enum class CapRefusal {
    None,
    Daily,         // 500 answered requests today
    Batch,         // 50 of them in batches
    RareOnShared,  // rare-character recognition has no free quota
};

// The caps protect the cloud quota of the shared key pair: they apply only while the
// user has no own pair and the service is not the embedded one.
bool capsApply(bool usingSharedCredentials, const QString& host);

// The first cap that refuses a request, in the order the rules are checked (rolls the
// counters to today first).
CapRefusal checkCaps(UsageCounters& counters, qint64 today, bool batchRequest, bool rareCharacters);

// The line a refusal adds to the lower pane.
QString capRefusalLine(CapRefusal refusal);

}  // namespace moye
