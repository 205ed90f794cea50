/*
 * Builds the settings in layers: compiled-in defaults first, then the values of up to two ini
 * files laid over them. One table ties each setting's name to its field and default, and both the
 * filling and the overriding walk it. Parsing is separate and knows nothing of the valid names;
 * overrideFrom() matches them against the table.
 */
#include "platform/DeploySettings.h"

#include "DeployDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace moye {
namespace {

// The pointer to member lets one loop reach a field of whichever DeploySettings object is being
// filled.
struct Field {
    const char* name;
    QString DeploySettings::*member;
    const char* builtIn;
};

// Every setting, its field and its build-time default. A name added to
// cmake/DeploySettings.cmake without a row here fails to compile where it is used.
constexpr Field kFields[] = {
    {"ContactAddress", &DeploySettings::ContactAddress, MOYE_DEFAULT_ContactAddress},
    {"MakerWebSite", &DeploySettings::MakerWebSite, MOYE_DEFAULT_MakerWebSite},
    {"SupportGroupName", &DeploySettings::SupportGroupName, MOYE_DEFAULT_SupportGroupName},
    {"SupportGroupNumber", &DeploySettings::SupportGroupNumber, MOYE_DEFAULT_SupportGroupNumber},
    {"ProviderConsoleAddress", &DeploySettings::ProviderConsoleAddress,
     MOYE_DEFAULT_ProviderConsoleAddress},
    {"ProductWebAddress", &DeploySettings::ProductWebAddress, MOYE_DEFAULT_ProductWebAddress},
    {"SharedApiKey", &DeploySettings::SharedApiKey, MOYE_DEFAULT_SharedApiKey},
    {"SharedSecretKey", &DeploySettings::SharedSecretKey, MOYE_DEFAULT_SharedSecretKey},
    {"OcrServiceHost", &DeploySettings::OcrServiceHost, MOYE_DEFAULT_OcrServiceHost},
    {"CloudServiceHost", &DeploySettings::CloudServiceHost, MOYE_DEFAULT_CloudServiceHost},
    {"SpeechApiKey", &DeploySettings::SpeechApiKey, MOYE_DEFAULT_SpeechApiKey},
    {"SpeechSecretKey", &DeploySettings::SpeechSecretKey, MOYE_DEFAULT_SpeechSecretKey},
    {"SpeechCuid", &DeploySettings::SpeechCuid, MOYE_DEFAULT_SpeechCuid},
    {"SpeechTokenHost", &DeploySettings::SpeechTokenHost, MOYE_DEFAULT_SpeechTokenHost},
    {"SpeechServiceHost", &DeploySettings::SpeechServiceHost, MOYE_DEFAULT_SpeechServiceHost},
    {"SpeechTimeoutMs", &DeploySettings::SpeechTimeoutMs, MOYE_DEFAULT_SpeechTimeoutMs},
    {"AboutText", &DeploySettings::AboutText, MOYE_DEFAULT_AboutText},
    {"ForumAddress", &DeploySettings::ForumAddress, MOYE_DEFAULT_ForumAddress},
    {"EngineFolder", &DeploySettings::EngineFolder, MOYE_DEFAULT_EngineFolder},
    {"EngineThreads", &DeploySettings::EngineThreads, MOYE_DEFAULT_EngineThreads},
    {"TranslateServiceHost", &DeploySettings::TranslateServiceHost,
     MOYE_DEFAULT_TranslateServiceHost},
    {"TranslateAppId", &DeploySettings::TranslateAppId, MOYE_DEFAULT_TranslateAppId},
    {"TranslateKey", &DeploySettings::TranslateKey, MOYE_DEFAULT_TranslateKey},
    {"UpdateServer", &DeploySettings::UpdateServer, MOYE_DEFAULT_UpdateServer},
    {"UpdatePublicKey", &DeploySettings::UpdatePublicKey, MOYE_DEFAULT_UpdatePublicKey},
    {"OpenccFolder", &DeploySettings::OpenccFolder, MOYE_DEFAULT_OpenccFolder},
};

}  // namespace

DeploySettings DeploySettings::builtIn() {
    DeploySettings s;
    for (const Field& f : kFields)
        s.*f.member = QString::fromUtf8(f.builtIn);
    return s;
}

QList<QPair<QString, QString>> parseDeployLines(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    // A byte-order mark left in place would become part of the first name, which would then match
    // no field.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QPair<QString, QString>> pairs;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Lines are split at LF alone, so the CR of a CR LF file must go or it would end up in the
        // value.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only the first "=" divides the line: "Name = a=b" gives the name "Name" and the value "
        // a=b", leading space kept. A position of 0 (no name) or -1 (no "=") skips the line.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        // Addresses and group names hold commas and semicolons: no list or comment rules.
        pairs.append({line.left(eq).trimmed().toString(), line.mid(eq + 1).toString()});
    }
    return pairs;
}

void DeploySettings::overrideFrom(const QString& iniPath) {
    // A folder of that name is passed over like a missing file, and a file that cannot be opened
    // also leaves the fields as they were.
    if (iniPath.isEmpty() || !QFileInfo(iniPath).isFile())
        return;
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Pairs are applied in file order, so the last of several lines with one name wins. Names are
    // compared with case, unknown ones are ignored, and "Name=" sets the field to empty instead of
    // keeping its default.
    for (const auto& [name, value] : parseDeployLines(file.readAll()))
        for (const Field& f : kFields)
            if (name == QLatin1StringView(f.name))
                this->*f.member = value;
}

DeploySettings DeploySettings::load(const QString& programFolder) {
    DeploySettings s = builtIn();
    // The order of these calls sets the precedence: a field named in both files ends with the
    // value from the second, while one named in neither keeps its default.
    s.overrideFrom(QDir(programFolder).filePath(QStringLiteral("deploy.ini")));
    // An unset variable reads as an empty path, for which overrideFrom() returns at once.
    s.overrideFrom(qEnvironmentVariable("MOYE_DEPLOY_INI"));
    return s;
}

}  // namespace moye
