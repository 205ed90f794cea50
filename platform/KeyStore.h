#pragma once

#include <QByteArray>
#include <QString>

namespace moye {

// One answer of the OS key store (QtKeychain underneath).
struct KeyStoreReply {
    enum Status {
        Done,      // read (data holds the entry) or written
        NotFound,  // no such entry
        Absent,    // no key store here, or its library cannot be used
        Refused,   // locked, access denied, or another error: see why
        NoAnswer,  // still running at the time limit (waiting for somebody)
    } status = Absent;
    QByteArray data;
    QString why;
};

// Read and write one binary entry under `service`, never falling back to a file in the
// clear. A limit below zero waits for as long as the key store takes; a job still running
// at the limit is left to itself. Run on a thread with no event loop of its own running
// (they spin a local one). The program takes these from the key store module, opened on
// first use (app/KeyStoreBridge.cpp): the window starts without QtKeychain.
KeyStoreReply readKeyStore(const QString& service, const QString& entry, int limitMs);
KeyStoreReply writeKeyStore(const QString& service, const QString& entry, const QByteArray& data,
                            int limitMs);

}  // namespace moye
