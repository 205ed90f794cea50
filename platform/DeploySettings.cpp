#include "platform/DeploySettings.h"

#include "DeployDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace moye {
namespace {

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
    {"EngineFolder", &DeploySettings::EngineFolder, MOYE_DEFAULT_EngineFolder},
    {"EngineThreads", &DeploySettings::EngineThreads, MOYE_DEFAULT_EngineThreads},
};

}  // namespace

DeploySettings DeploySettings::builtIn() {
    DeploySettings s;
    for (const Field& f : kFields)
        s.*f.member = QString::fromUtf8(f.builtIn);
    return s;
}

void DeploySettings::overrideFrom(const QString& iniPath) {
    if (iniPath.isEmpty() || !QFileInfo(iniPath).isFile())
        return;
    QSettings ini(iniPath, QSettings::IniFormat);
    for (const Field& f : kFields) {
        const QString key = QString::fromLatin1(f.name);
        if (ini.contains(key))
            this->*f.member = ini.value(key).toString();
    }
}

DeploySettings DeploySettings::load(const QString& programFolder) {
    DeploySettings s = builtIn();
    s.overrideFrom(QDir(programFolder).filePath(QStringLiteral("deploy.ini")));
    s.overrideFrom(qEnvironmentVariable("MOYE_DEPLOY_INI"));
    return s;
}

}  // namespace moye
