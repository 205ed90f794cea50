#pragma once

#include <QString>

namespace moye {

// Values fixed at build time (CMake cache variables MOYE_<Name>), which a deployer may
// override in a deploy.ini beside the program or in the file named by MOYE_DEPLOY_INI.
// Keys in the ini file are the field names below.
struct DeploySettings {
    QString ContactAddress;
    QString MakerWebSite;
    QString SupportGroupName;
    QString SupportGroupNumber;
    QString ProviderConsoleAddress;
    QString ProductWebAddress;
    QString SharedApiKey;  // SharedCredentials: never shown to the user
    QString SharedSecretKey;
    QString OcrServiceHost;    // with the shared pair; "local:" is the embedded service
    QString CloudServiceHost;  // with the user's own pair
    QString EngineFolder;      // the embedded service's runtime and models; empty: program's
    QString EngineThreads;     // threads for one recognition; 0: all cores

    // Built-in defaults only.
    static DeploySettings builtIn();
    // Defaults, then programFolder/deploy.ini, then $MOYE_DEPLOY_INI (later ones win).
    static DeploySettings load(const QString& programFolder);
    // Overrides the fields named in an ini file; a missing file changes nothing.
    void overrideFrom(const QString& iniPath);
};

}  // namespace moye
