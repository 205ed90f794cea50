#include "app/SettingsStore.h"

#include "platform/Error.h"
#include "platform/SecretProtector.h"
#include "text/TextFile.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

const QStringList kProtected = {"token", "mp3token", "SecretKey"};

bool holdsSealedValue(const SettingsFile& file) {
    for (const QString& name : kProtected)
        for (qsizetype line : file.linesOf(name))
            if (SecretProtector::isSealed(file.valueAt(line)))
                return true;
    return false;
}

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
    if (!QFile::exists(path_))
        return {};
    const auto fail = [&](const QString& why) { return FileError(u"无法读取文件"_s, path_, why); };
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fail(file.errorString());
    try {
        return SettingsFile::parse(bytes);
    } catch (const Error& e) {
        throw fail(e.text());
    }
}

SettingsFile SettingsStore::open(SettingsFile file) {
    unopened_.clear();
    for (const QString& name : kProtected) {
        // The first line of a name counts; one that does not open gives way to the next.
        for (;;) {
            const std::optional<QString> stored = file.value(name);
            if (!stored || !SecretProtector::isSealed(*stored))
                break;
            if (const std::optional<QString> plain = protector_.unseal(name, *stored)) {
                file.set(name, *plain);
                break;
            }
            file.remove(name);
            if (!unopened_.contains(name))
                unopened_ << name;
        }
    }
    if (!unopened_.isEmpty() && !unopenedTold_) {
        unopenedTold_ = true;
        QString notice = u"设置文件 "_s + path_ + u" 中加密保存的"_s + unopened_.join(u"、"_s) +
                         u"无法解密（加密用的密钥已不在或已更换），原值仍留在文件中。"_s;
        if (unopened_.contains(u"SecretKey"_s))
            notice += u"请点击“添加独立接口”重新输入API Key和Secret Key。"_s;
        else
            notice += u"token会在需要时重新获取。"_s;
        protector_.notify(notice);
    }
    return file;
}

std::optional<SettingsFile> SettingsStore::read() {
    if (!exists())
        return std::nullopt;
    return open(loadRaw());
}

std::optional<SettingsFile> SettingsStore::readWithoutWaiting(
    std::function<void(const SettingsFile&)> opened) {
    if (!exists())
        return std::nullopt;
    SettingsFile file = loadRaw();
    // A key store that answers only after the key file stood in for it (its password
    // window left open a while): what it sealed opens now and is handed over too.
    protector_.whenLateKeyArrives([weak = std::weak_ptr(self_), opened] {
        const std::shared_ptr<SettingsStore*> alive = weak.lock();
        if (!alive || (*alive)->unopened_.isEmpty())
            return;
        SettingsStore& store = **alive;
        try {
            const SettingsFile whole = store.open(store.loadRaw());
            if (opened)
                opened(whole);
        } catch (const Error&) {
            // Unreadable now: the values stay sealed in the file for the next start.
        }
    });
    if (!protector_.keyOnTheWay() || !holdsSealedValue(file))
        return open(std::move(file));
    secretsPending_ = true;
    // The store may be gone (the window closed) before the key arrives.
    protector_.whenKeyAtHand([weak = std::weak_ptr(self_), file, opened = std::move(opened)] {
        const std::shared_ptr<SettingsStore*> alive = weak.lock();
        if (!alive)
            return;
        SettingsStore& store = **alive;
        store.secretsPending_ = false;
        const SettingsFile whole = store.open(file);
        if (opened)
            opened(whole);
    });
    for (const QString& name : kProtected)
        while (file.value(name) && SecretProtector::isSealed(*file.value(name)))
            file.remove(name);
    return file;
}

void SettingsStore::waitForSecrets() {
    if (secretsPending_)
        protector_.waitForKey();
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
            // Never in the clear: the old lines go too, so no stale secret is read back.
            file.removeAll(name);
            notStored << name;
        }
    }
    // Plain values, left by older files or repeated by hand, are sealed now where the
    // key is not still on its way (a save never waits for the key store just for these).
    if (!protector_.keyOnTheWay()) {
        for (const QString& name : kProtected) {
            for (qsizetype line : file.linesOf(name)) {
                const QString stored = file.valueAt(line);
                if (stored.isEmpty() || SecretProtector::isSealed(stored))
                    continue;
                if (const std::optional<QString> sealed = protector_.seal(name, stored))
                    file.setValueAt(line, *sealed);
            }
        }
    }
    writeFileAtomic(path_, file.serialize());
    return notStored;
}

}  // namespace moye
