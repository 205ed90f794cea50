#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace moye {

// Values fixed at build time (CMake cache variables MOYE_<Name>), which a deployer may
// override in a deploy.ini in the main program's folder (bin/) or in the file named by
// MOYE_DEPLOY_INI. The file holds plain Name=value lines, Name one of the field names
// below; the value is everything after the first "=".
struct DeploySettings {
    QString ContactAddress;
    QString MakerWebSite;
    QString SupportGroupName;
    QString SupportGroupNumber;
    QString ProviderConsoleAddress;
    QString ProductWebAddress;
    QString AboutText;     // the about box's product and contact line
    QString ForumAddress;  // the product forum page
    QString SharedApiKey;  // SharedCredentials: never shown to the user
    QString SharedSecretKey;
    QString OcrServiceHost;    // with the shared pair; "local:" is the embedded service
    QString CloudServiceHost;  // with the user's own pair
    QString SpeechApiKey;      // SpeechCredentials: never shown to the user
    QString SpeechSecretKey;
    QString SpeechCuid;
    QString SpeechTokenHost;
    QString SpeechServiceHost;
    QString SpeechTimeoutMs;
    QString EngineFolder;   // the embedded service's runtime and models; empty: program's
    QString EngineThreads;  // threads for one recognition; 0: all cores
    QString TranslateServiceHost;
    QString TranslateAppId;  // TranslateCredentials: never shown to the user
    QString TranslateKey;
    QString UpdateServer;     // base address of the update service; empty: no check
    QString UpdatePublicKey;  // Ed25519 key, in hex, that signs downloaded program files
    QString OpenccFolder;     // OpenCC's configurations and dictionaries; empty: its own

    // Built-in defaults only.
    static DeploySettings builtIn();
    // Defaults, then programFolder/deploy.ini, then $MOYE_DEPLOY_INI (later ones win).
    static DeploySettings load(const QString& programFolder);
    // Overrides the fields named in an ini file; a missing file changes nothing.
    void overrideFrom(const QString& iniPath);
};

// The Name=value pairs of a deploy file (UTF-8, an optional byte-order mark, LF or CR LF
// line ends); lines without a name before "=" are skipped.
QList<QPair<QString, QString>> parseDeployLines(const QByteArray& bytes);

}  // namespace moye
