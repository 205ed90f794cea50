// The key store module: the program's calls into QtKeychain (platform/KeyStore.cpp), opened
// by the program on first use (app/KeyStoreBridge.cpp) so that the window starts without
// the key store's library.
#include "platform/KeyStore.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT moye::KeyStoreReply moye_keystore_read(const QString& service,
                                                                const QString& entry, int limitMs) {
    return moye::readKeyStore(service, entry, limitMs);
}

extern "C" Q_DECL_EXPORT moye::KeyStoreReply moye_keystore_write(const QString& service,
                                                                 const QString& entry,
                                                                 const QByteArray& data,
                                                                 int limitMs) {
    return moye::writeKeyStore(service, entry, data, limitMs);
}
