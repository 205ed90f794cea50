/*
 * Turns stored settings into start values, and the usage counters back into keys to store.
 * readAtStart checks the day and the token lifetimes against the time passed in; lateSecrets runs
 * it again on the reopened file and hands over only what the window still lacks. shutdownUpdate
 * writes the count keys that the next readAtStart reads.
 */
#include "app/StartupSettings.h"

#include <limits>

namespace moye {
namespace {

std::optional<qint32> counter(const SettingsFile& file, const QString& name) {
    const std::optional<qint64> v = file.integer(name);
    // A number the cast could not hold counts as absent, so a count of 3000000000 is read as 0.
    if (!v || *v < std::numeric_limits<qint32>::min() || *v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(*v);
}

}  // namespace

StartupValues readAtStart(const std::optional<SettingsFile>& file, qint64 nowSeconds,
                          qint64 today) {
    StartupValues v;
    // Set even without a file, since shutdownUpdate compares it with the day before storing the
    // day's counts.
    v.counters.CounterDay = today;
    if (!file)
        return v;

    v.counters.count = counter(*file, "count").value_or(0);

    if (const std::optional<qint64> time = file->integer("time"); time && nowSeconds < *time) {
        v.token = file->value("token").value_or(QString());
        // Rounded down: 180000 seconds left give 2 days.
        v.tokenDaysLeft = (*time - nowSeconds) / 86400;
    }

    // A missing date is unequal to today, so the day's counts then stay at 0.
    if (file->integer("date") == today) {
        v.counters.day_count = counter(*file, "day_count").value_or(0);
        v.counters.day_count_piliang = counter(*file, "day_count_piliang").value_or(0);
    }

    v.SpeechToken = file->value("mp3token").value_or(QString());
    if (!v.SpeechToken.isEmpty()) {
        const std::optional<qint64> expires = file->integer("expires");
        if (!expires || *expires - nowSeconds < SpeechTokenMinLeft)
            v.SpeechToken.clear();
    }

    v.APIKey = file->value("APIKey").value_or(QString());
    v.SecretKey = file->value("SecretKey").value_or(QString());
    v.UsingSharedCredentials = v.APIKey.isEmpty();
    // Only a stored "0" turns this off; a missing line compares unequal and leaves it on.
    v.MarkDoubtful = file->value("MarkDoubtful") != QStringLiteral("0");
    return v;
}

LateSecrets lateSecrets(const SettingsFile& opened, qint64 nowSeconds, qint64 today,
                        const HeldSecrets& held) {
    const StartupValues v = readAtStart(opened, nowSeconds, today);
    LateSecrets late;
    if (held.tokenField.isEmpty() && !v.token.isEmpty())
        late.token = v.token;
    if (held.SpeechToken.isEmpty() && !v.SpeechToken.isEmpty())
        late.SpeechToken = v.SpeechToken;
    // A secret belongs to its API key, so it is not handed over once the window holds a different
    // key.
    if (held.SecretKey.isEmpty() && !v.SecretKey.isEmpty() && held.APIKey == v.APIKey)
        late.SecretKey = v.SecretKey;
    return late;
}

SettingsUpdate shutdownUpdate(const UsageCounters& c, qint64 today) {
    if (c.count <= 0)
        return {};
    SettingsUpdate keys = {{"count", QString::number(c.count)}};
    if (c.day_count > 0 && today == c.CounterDay) {
        keys.append({"date", QString::number(today)});
        keys.append({"day_count", QString::number(c.day_count)});
        keys.append({"day_count_piliang", QString::number(c.day_count_piliang)});
    }
    return keys;
}

QString usageLine(const UsageCounters& c, std::optional<qint64> tokenDaysLeft) {
    QString line = u"今天已识别" + QString::number(c.day_count) + u"次，含批量识别" +
                   QString::number(c.day_count_piliang) + u"次，累计识别" +
                   QString::number(c.count) + u"次";
    // A token with 27 whole days left is shown as 1 day old.
    if (tokenDaysLeft)
        line += u"，上次token至今" + QString::number(28 - *tokenDaysLeft) + u"天";
    return line;
}

}  // namespace moye
