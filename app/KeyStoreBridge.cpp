// The program's side of the key store module (app/KeyStoreModule.cpp): readKeyStore and
// writeKeyStore of platform/KeyStore.cpp, called in the module beside the program, opened
// the first time the master key is asked for (after the window shows). Without a usable
// module the key store counts as absent: the key file takes its place, with a notice
// naming the module; nothing is ever kept in the clear. Tests link KeyStore.cpp directly.
#include "net/ModuleIntegrity.h"
#include "platform/KeyStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

using Read = KeyStoreReply(const QString&, const QString&, int);
using Write = KeyStoreReply(const QString&, const QString&, const QByteArray&, int);

struct Entries {
    Read* read = nullptr;
    Write* write = nullptr;
};

QString modulePath() {
    const QString folder =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QFileInfo(u"/proc/self/exe"_s).symLinkTarget()).absolutePath();
    return QDir(folder).filePath(u"libmoye_keystore.so"_s);
}

// The module's entries, or why they cannot be had (a failed open is tried again next time).
Entries entries(QString& why) {
    static std::mutex mutex;
    static Entries opened;
    const std::lock_guard lock(mutex);
    if (opened.read)
        return opened;
    const QString file = modulePath();
    if (!QFileInfo(file).isFile()) {
        why = u"找不到系统密钥库模块 "_s + file;
        return {};
    }
    // Mapping a damaged module ends the process at the first missing page (SIGBUS).
    if (const ModuleCheck check = checkModule(file); check.kind != ModuleCheck::Whole) {
        why = u"系统密钥库模块 "_s + file + u" 已损坏，未加载（"_s + check.why + u"）"_s;
        return {};
    }
    // Never unloaded: QtKeychain's jobs and their D-Bus connections live in it.
    QLibrary library(file);
    if (!library.load()) {
        why = u"系统密钥库模块 "_s + file + u" 无法加载（"_s + library.errorString() + u"）"_s;
        return {};
    }
    Entries found{reinterpret_cast<Read*>(library.resolve("moye_keystore_read")),
                  reinterpret_cast<Write*>(library.resolve("moye_keystore_write"))};
    if (!found.read || !found.write) {
        why = u"系统密钥库模块 "_s + file + u" 无效"_s;
        return {};
    }
    opened = found;
    return opened;
}

}  // namespace

KeyStoreReply readKeyStore(const QString& service, const QString& entry, int limitMs) {
    QString why;
    if (const Entries module = entries(why); module.read)
        return module.read(service, entry, limitMs);
    return {KeyStoreReply::Absent, {}, why};
}

KeyStoreReply writeKeyStore(const QString& service, const QString& entry, const QByteArray& data,
                            int limitMs) {
    QString why;
    if (const Entries module = entries(why); module.write)
        return module.write(service, entry, data, limitMs);
    return {KeyStoreReply::Absent, {}, why};
}

}  // namespace moye
