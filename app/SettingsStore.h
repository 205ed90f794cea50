#pragma once

#include "app/SettingsFile.h"

#include <QList>
#include <QPair>
#include <functional>
#include <memory>
#include <optional>

namespace moye {

class SecretProtector;

using SettingsUpdate = QList<QPair<QString, QString>>;

// set.dat in the data folder. Every writer loads the file as it is, sets only its own
// keys and saves the whole file atomically. Every line of token, mp3token and SecretKey
// is sealed on disk; plain values left by older files are sealed by the next save.
class SettingsStore {
public:
    SettingsStore(QString dataFolder, SecretProtector& protector);

    static bool isProtected(const QString& name);

    QString filePath() const { return path_; }
    bool exists() const;

    // The file with its protected values opened, waiting for the master key if it is
    // still being fetched; nullopt when there is no file. A sealed value that opens under
    // no key is left out of the result (it stays in the file) and told once through the
    // protector's notices. Throws moye::Error naming the file when it cannot be read.
    std::optional<SettingsFile> read();

    // As read(), but never waits: while the master key is still being fetched, sealed
    // values are left out and `opened` is called once, on the main thread, with the
    // whole file opened when the key arrives. When the key is at hand, as read().
    std::optional<SettingsFile> readWithoutWaiting(std::function<void(const SettingsFile&)> opened);
    // Waits until what readWithoutWaiting left out has been handed over (the event loop
    // runs meanwhile); returns at once when nothing is left.
    void waitForSecrets();

    // Names of sealed values that the last read could not open.
    const QStringList& unopened() const { return unopened_; }

    // The update of chosen keys: an empty value removes its line. A protected value
    // that cannot be sealed (no master key at all) is not written; its name is returned
    // so the caller keeps it in memory only. Throws moye::Error naming the file, with
    // the system's text, when it cannot be read or saved; the file is then unchanged.
    QStringList update(const SettingsUpdate& keys);

private:
    SettingsFile loadRaw();
    SettingsFile open(SettingsFile file);

    QString path_;
    SecretProtector& protector_;
    QStringList unopened_;
    bool unopenedTold_ = false;
    bool secretsPending_ = false;
    std::shared_ptr<SettingsStore*> self_ = std::make_shared<SettingsStore*>(this);
};

}  // namespace moye
