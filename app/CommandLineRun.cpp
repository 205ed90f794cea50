#include "app/CommandLineRun.h"

#include "app/SettingsStore.h"
#include "app/StartupSettings.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileErrorText.h"
#include "platform/LocalTime.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

int recognizeWithSettings(const CommandLineRequest& request, HttpClient& client,
                          const DeploySettings& settings, SettingsStore& store, const Clock& clock,
                          QTextStream& out, QTextStream& err) {
    const QDateTime now = clock.localNow();
    const qint64 today = dayNumber(now.date());
    std::optional<SettingsFile> file;
    bool settingsFailed = false;
    try {
        file = store.read();
        // A saved key that does not open is not quietly replaced by the shared pair.
        settingsFailed = store.unopened().contains(u"SecretKey"_s);
    } catch (const Error& e) {
        err << fileErrorText(u"无法读取设置文件"_s, store.filePath(), e) << Qt::endl;
        settingsFailed = true;
    }
    const StartupValues start = readAtStart(file, localSeconds(now), today);
    CommandLineState state;
    state.counters = start.counters;
    state.usingSharedCredentials = start.UsingSharedCredentials;
    state.own = {start.APIKey, start.SecretKey};
    state.token = start.token;
    state.today = today;

    int status = recognizeFiles(request, client, settings, state, out, err);
    if (status == AllRecognized && settingsFailed)
        status = SomeFailed;

    SettingsUpdate keys;
    if (state.counters.count != start.counters.count)
        keys = shutdownUpdate(state.counters, today);
    if (state.tokenChanged) {
        keys.append({u"token"_s, state.token});  // an empty one removes a refused token
        if (!state.token.isEmpty())
            keys.append(
                {u"time"_s, QString::number(localSeconds(clock.localNow()) + TokenLifetime)});
    }
    if (keys.isEmpty())
        return status;
    try {
        store.update(keys);
    } catch (const Error& e) {
        err << fileErrorText(u"无法保存设置文件"_s, store.filePath(), e) << Qt::endl;
        if (status == AllRecognized)
            status = SomeFailed;
    }
    return status;
}

}  // namespace moye
