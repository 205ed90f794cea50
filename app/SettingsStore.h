#pragma once

#include "app/SettingsFile.h"

#include <QList>
#include <QPair>
#include <optional>

namespace moye {

class SecretProtector;

using SettingsUpdate = QList<QPair<QString, QString>>;

// set.dat in the data folder. Every writer loads the file as it is, sets only its own
// keys and saves the whole file atomically. The values of token, mp3token and
// SecretKey are sealed on disk; plain values left by older files are sealed by the
// next save.
class SettingsStore {
public:
    SettingsStore(QString dataFolder, SecretProtector& protector);

    static bool isProtected(const QString& name);

    QString filePath() const { return path_; }
    bool exists() const;

    // The file with its protected values opened (a sealed value that cannot be opened
    // is left out); nullopt when there is no file. Throws moye::Error when unreadable.
    std::optional<SettingsFile> read();

    // The update of chosen keys: an empty value removes its line. A protected value
    // that cannot be sealed (the key store refuses) is not written at all; its name is
    // returned so the caller keeps it in memory only. Throws moye::Error with the
    // system's text when the file cannot be read or saved; the file is then unchanged.
    QStringList update(const SettingsUpdate& keys);

private:
    SettingsFile loadRaw();

    QString path_;
    SecretProtector& protector_;
};

}  // namespace moye
