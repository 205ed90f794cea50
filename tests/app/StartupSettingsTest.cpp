/*
 * Checks what the program takes from the settings file at its start, what it adds when secrets
 * open late, how the usage counters follow the date, and what it writes back at shutdown. The
 * functions get the current second and day as arguments, so the tests need no clock and can step
 * to the exact second where a result changes. The last test covers the start text, whose sentences
 * depend on the deployment settings.
 */
#include "app/StartText.h"
#include "app/StartupSettings.h"
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0, 0));
// N is the current time in seconds and D the current day number, both on the scale checked by the
// LocalTime test below.
const qint64 N = localSeconds(kNow);
const qint64 D = dayNumber(kNow.date());

// Parses a settings text after putting the current second for {N} and the current day for {D},
// then reads it as a start at that moment would.
StartupValues start(const QString& text) {
    QString lines = text;
    lines.replace("{N}", QString::number(N)).replace("{D}", QString::number(D));
    return readAtStart(SettingsFile::parse(lines.toUtf8()), N, D);
}

TEST(LocalTime, CountsFromTheLastDayOf1899) {
    EXPECT_EQ(dayNumber(QDate(1899, 12, 31)), 1);
    // 1 January 1900 is day 2, so 06:00 is 2 * 86400 + 6 * 3600 = 194400; the 999 milliseconds are
    // dropped, not rounded up.
    EXPECT_EQ(localSeconds(QDateTime(QDate(1900, 1, 1), QTime(6, 0, 0, 999))),
              2 * 86400 + 6 * 3600);
}

TEST(StartupSettings, NoFileGivesTheDefaults) {
    const StartupValues v = readAtStart(std::nullopt, N, D);
    EXPECT_EQ(v.counters.count, 0);
    EXPECT_EQ(v.counters.CounterDay, D);
    EXPECT_TRUE(v.token.isEmpty());
    EXPECT_TRUE(v.UsingSharedCredentials);
    EXPECT_TRUE(v.MarkDoubtful);
    // Without days left the line ends after the totals and says nothing of the last token.
    EXPECT_EQ(usageLine(v.counters, std::nullopt), u"今天已识别0次，含批量识别0次，累计识别0次"_s);
}

TEST(StartupSettings, TokenIsKeptWhileItsTimeIsAhead) {
    struct Case {
        const char* file;
        const char* token;
        std::optional<qint64> daysLeft;
    };
    const Case cases[] = {
        {"token=abc\ntime={N}+1", "abc", 0},  // "+1" is filled in below
        {"token=abc\ntime={N}", "", std::nullopt},
        {"token=abc\ntime=soon", "", std::nullopt},
        {"token=abc", "", std::nullopt},
        {"time={N}+1", "", 0},  // a time without its token line leaves the field empty
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.file);
        // This must come before start(), which would turn "{N}" alone into digits and leave "+1"
        // behind them, and that is no integer. At N + 1 the token has one second left, which is 0
        // whole days; at N itself it has expired.
        text.replace("{N}+1", QString::number(N + 1));
        const StartupValues v = start(text);
        EXPECT_EQ(v.token, QString::fromUtf8(c.token)) << c.file;
        EXPECT_EQ(v.tokenDaysLeft, c.daysLeft) << c.file;
    }
    // Stored ten seconds ago: 27 whole days left, the first day since the token.
    const StartupValues fresh = start("token=t\ntime=" + QString::number(N - 10 + TokenLifetime));
    EXPECT_EQ(fresh.tokenDaysLeft, 27);
    // The line shows days since the token, 28 minus the days left: 28 - 27 = 1 here, and 28 - 3 =
    // 25 in the next test.
    EXPECT_TRUE(usageLine(fresh.counters, fresh.tokenDaysLeft).endsWith(u"，上次token至今1天"_s));
}

TEST(StartupSettings, DayCountersBelongToTheirDate) {
    const StartupValues today = start("count=9\ndate={D}\nday_count=4\nday_count_piliang=2");
    EXPECT_EQ(today.counters.count, 9);
    EXPECT_EQ(today.counters.day_count, 4);
    EXPECT_EQ(today.counters.day_count_piliang, 2);
    EXPECT_EQ(usageLine(today.counters, 3),
              u"今天已识别4次，含批量识别2次，累计识别9次，上次token至今25天"_s);

    // The same lines dated one day earlier: the total of 9 stays and both day counters start again
    // at 0.
    const StartupValues yesterday =
        start("count=9\ndate=" + QString::number(D - 1) + "\nday_count=4\nday_count_piliang=2");
    EXPECT_EQ(yesterday.counters.count, 9);
    EXPECT_EQ(yesterday.counters.day_count, 0);
    EXPECT_EQ(yesterday.counters.day_count_piliang, 0);

    // A value with a letter in it counts as absent and so as 0, even under today's date.
    EXPECT_EQ(start("count=x\ndate={D}\nday_count=4x").counters.day_count, 0);
}

TEST(StartupSettings, SpeechTokenNeedsTwentyHoursLeft) {
    // 72000 seconds are exactly twenty hours and still enough; one second less, or no expiry at
    // all, gives no token.
    EXPECT_EQ(start("mp3token=m\nexpires=" + QString::number(N + 72000)).SpeechToken, "m");
    EXPECT_EQ(start("mp3token=m\nexpires=" + QString::number(N + 71999)).SpeechToken, "");
    EXPECT_EQ(start("mp3token=m").SpeechToken, "");

    // Speech used before any recognition: no OCR token and no counters.
    const StartupValues v = start("mp3token=m\nexpires=" + QString::number(N + 80000));
    EXPECT_TRUE(v.token.isEmpty());
    EXPECT_EQ(v.counters.count, 0);
}

TEST(StartupSettings, OwnApiKeyLiftsTheSharedPair) {
    // An empty APIKey counts as none, so a SecretKey on its own does not replace the shared pair.
    EXPECT_TRUE(start("APIKey=\nSecretKey=s").UsingSharedCredentials);
    const StartupValues own = start("APIKey=k\nSecretKey=s");
    EXPECT_FALSE(own.UsingSharedCredentials);
    EXPECT_EQ(own.APIKey, "k");
    EXPECT_EQ(own.SecretKey, "s");
}

TEST(StartupSettings, DoubtfulCharactersAreMarkedUnlessTurnedOff) {
    EXPECT_TRUE(start(u"count=1\r\n"_s).MarkDoubtful);
    EXPECT_TRUE(start(u"MarkDoubtful=1\r\n"_s).MarkDoubtful);
    EXPECT_FALSE(start(u"MarkDoubtful=0\r\n"_s).MarkDoubtful);
}

TEST(StartupSettings, SecretsThatOpenLateFillOnlyWhatIsStillEmpty) {
    const SettingsFile opened = SettingsFile::parse(
        ("APIKey=ak\r\nSecretKey=sk\r\ntoken=24.t\r\ntime=" + QString::number(N + 100) +
         "\r\nmp3token=m\r\nexpires=" + QString::number(N + 80000) + "\r\n")
            .toUtf8());
    // The braces hold what the program has by now: no token, no speech token, the API key "ak" and
    // no secret key. The API key equals the one in the file, so its secret is filled in.
    const LateSecrets all = lateSecrets(opened, N, D, {{}, {}, "ak", {}});
    EXPECT_EQ(all.token, "24.t");
    EXPECT_EQ(all.SpeechToken, "m");
    EXPECT_EQ(all.SecretKey, "sk");
    // Meanwhile a token was typed or fetched, and a new key pair saved: they stay.
    const LateSecrets none = lateSecrets(opened, N, D, {"typed", "new-m", "other", {}});
    EXPECT_EQ(none.token, std::nullopt);
    EXPECT_EQ(none.SpeechToken, std::nullopt);
    EXPECT_EQ(none.SecretKey, std::nullopt);
    // An expired token is not taken late either.
    EXPECT_EQ(lateSecrets(opened, N + 200, D, {{}, {}, "ak", {}}).token, std::nullopt);
}

TEST(UsageCounters, TheDayChangesAtTheFirstUseAfterMidnight) {
    // In order: total, today's count, today's batch count, and the day the last two belong to. 500
    // and 50 are the caps themselves.
    UsageCounters c{10, 500, 50, D};
    EXPECT_TRUE(c.dailyCapReached(D));
    EXPECT_TRUE(c.batchCapReached(D));
    EXPECT_FALSE(c.dailyCapReached(D + 1));  // a cap reached before midnight is gone
    // Set afresh so that recordAnswered() itself meets the old day, whatever the questions above
    // did.
    c = {10, 500, 50, D};
    c.recordAnswered(D + 1, false);
    EXPECT_EQ(c.count, 11);
    EXPECT_EQ(c.day_count, 1);
    EXPECT_EQ(c.day_count_piliang, 0);
    // A batch recognition adds to both day counters, a single one to day_count alone.
    c.recordAnswered(D + 1, true);
    EXPECT_EQ(c.day_count, 2);
    EXPECT_EQ(c.day_count_piliang, 1);
}

TEST(StartupSettings, ShutdownWritesCountAndTodaysCounters) {
    // With a total of 0 the update is empty.
    EXPECT_TRUE(shutdownUpdate({0, 0, 0, D}, D).isEmpty());  // no file is touched
    EXPECT_EQ(shutdownUpdate({3, 2, 1, D}, D), (SettingsUpdate{{"count", "3"},
                                                               {"date", QString::number(D)},
                                                               {"day_count", "2"},
                                                               {"day_count_piliang", "1"}}));
    // Past midnight with no request after it: the old day's counters are not written.
    EXPECT_EQ(shutdownUpdate({3, 2, 1, D - 1}, D), (SettingsUpdate{{"count", "3"}}));
    // The day is today's, but nothing was counted in it, so only the total is written.
    EXPECT_EQ(shutdownUpdate({3, 0, 0, D}, D), (SettingsUpdate{{"count", "3"}}));
}

TEST(StartText, ASentenceCarryingAnEmptyContactSettingIsLeftOut) {
    DeploySettings full;
    full.ContactAddress = u"m@example.org"_s;
    full.SupportGroupNumber = u"123"_s;
    full.ProviderConsoleAddress = u"https://console"_s;
    const QStringList all = memo1StartText(full).split(u'\n');
    // One sentence for each setting can drop out; the indexes below rely on all nine lines being
    // there.
    ASSERT_EQ(all.size(), 9);
    EXPECT_EQ(all[5], u"使用当中有什么问题可以联系：m@example.org"_s);
    EXPECT_EQ(all[6], u"或者加 QQ群 获取新版本，群号：123"_s);

    const QStringList none = memo1StartText(DeploySettings{}).split(u'\n');
    // Without the three settings, the lines at 5, 6 and 8 are gone and the other six keep their
    // order.
    EXPECT_EQ(none, all.mid(0, 5) + all.mid(7, 1));
    // A sentence kept without its value would end in the full-width colon that introduces it.
    for (const QString& line : none)
        EXPECT_FALSE(line.endsWith(u"："_s)) << line.toStdString();
}

}  // namespace
}  // namespace moye
