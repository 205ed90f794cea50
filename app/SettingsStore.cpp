#include "app/SettingsStore.h"

#include "platform/Error.h"
#include "platform/SecretProtector.h"

#include <QFile>
#include <QFileInfo>

namespace moye {
namespace {

const QStringList kProtected = {"token", "mp3token", "SecretKey"};

}  // namespace

SettingsStore::SettingsStore(QString dataFolder, SecretProtector& protector)
    : path_(dataFolder + QStringLiteral("set.dat")), protector_(protector) {}

bool SettingsStore::isProtected(const QString& name) {
    return kProtected.contains(name, Qt::CaseInsensitive);
}

bool SettingsStore::exists() const {
    return QFileInfo(path_).isFile();
}

SettingsFile SettingsStore::loadRaw() {
    QFile file(path_);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Error(file.errorString());
    return SettingsFile::parse(file.readAll());
}

std::optional<SettingsFile> SettingsStore::read() {
    if (!exists())
        return std::nullopt;
    SettingsFile file = loadRaw();
    for (const QString& name : kProtected) {
        const std::optional<QString> stored = file.value(name);
        if (!stored || !SecretProtector::isSealed(*stored))
            continue;
        const std::optional<QString> plain = protector_.unseal(name, *stored);
        if (plain)
            file.set(name, *plain);
        else
            file.remove(name);
    }
    return file;
}

QStringList SettingsStore::update(const SettingsUpdate& keys) {
    SettingsFile file = loadRaw();
    QStringList notStored;
    for (const auto& [name, value] : keys) {
        if (!isProtected(name) || value.isEmpty()) {
            file.set(name, value);
            continue;
        }
        if (const std::optional<QString> sealed = protector_.seal(name, value)) {
            file.set(name, *sealed);
        } else {
            // Never in the clear: the old line goes too, so no stale secret is read back.
            file.remove(name);
            notStored << name;
        }
    }
    // Plain values left by older files are sealed now, where a key can be had.
    for (const QString& name : kProtected) {
        const std::optional<QString> stored = file.value(name);
        if (!stored || stored->isEmpty() || SecretProtector::isSealed(*stored))
            continue;
        if (const std::optional<QString> sealed = protector_.seal(name, *stored))
            file.set(name, *sealed);
    }
    writeFileAtomic(path_, file.serialize());
    return notStored;
}

}  // namespace moye
