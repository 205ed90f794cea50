#pragma once

#include "app/SettingsStore.h"
#include "ocr/UsageCounters.h"

#include <QString>
#include <optional>

namespace moye {

// What the start of the program takes from set.dat.
struct StartupValues {
    UsageCounters counters;
    QString token;                        // the OCR token while it is valid, else empty
    std::optional<qint64> tokenDaysLeft;  // whole days left, set with a valid token
    QString SpeechToken;
    QString APIKey;
    QString SecretKey;
    bool UsingSharedCredentials = true;
    bool MarkDoubtful = true;  // doubtful characters underlined in the upper pane
};

// Reading at start. `file` is nullopt when there is no set.dat; nowSeconds is
// LocalSecondsNow and today its day number.
StartupValues readAtStart(const std::optional<SettingsFile>& file, qint64 nowSeconds, qint64 today);

// Secret values that opened only after the start (the key store answered late): what
// the window takes of them. A field that got a value meanwhile (typed, fetched, saved
// with a new key pair) keeps it.
struct LateSecrets {
    std::optional<QString> token;
    std::optional<QString> SpeechToken;
    std::optional<QString> SecretKey;
};
struct HeldSecrets {
    QString tokenField;
    QString SpeechToken;
    QString APIKey;
    QString SecretKey;
};
LateSecrets lateSecrets(const SettingsFile& opened, qint64 nowSeconds, qint64 today,
                        const HeldSecrets& held);

// Writing at shutdown: the keys to set, or nothing at all (the file is not touched)
// while count is 0.
SettingsUpdate shutdownUpdate(const UsageCounters& counters, qint64 today);

// The usage line the start adds to the lower pane.
QString usageLine(const UsageCounters& counters, std::optional<qint64> tokenDaysLeft);

// Lifetimes in seconds.
constexpr qint64 TokenLifetime = 2419200;     // 28 days by the program's own reckoning
constexpr qint64 SpeechTokenMinLeft = 72000;  // a speech token with less left is dropped

}  // namespace moye
