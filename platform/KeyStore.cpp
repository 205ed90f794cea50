#include "platform/KeyStore.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace moye {
namespace {

// Runs a job allocated with new for at most `limit` (for ever below zero): true when it
// finished (the caller then deletes it). One still running is left to itself; deleting it
// under the key store's pending call would crash.
bool runJobFor(QKeychain::Job* job, int limitMs) {
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    if (limitMs >= 0)
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    if (!finished)
        QObject::disconnect(job, nullptr, &loop, nullptr);
    return finished;
}

KeyStoreReply replyOf(const QKeychain::Job& job) {
    KeyStoreReply reply;
    switch (job.error()) {
        case QKeychain::NoError:
            reply.status = KeyStoreReply::Done;
            break;
        case QKeychain::EntryNotFound:
            reply.status = KeyStoreReply::NotFound;
            break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
        case QKeychain::OtherError:
            reply.status = KeyStoreReply::Absent;
            break;
        default:
            reply.status = KeyStoreReply::Refused;
            break;
    }
    // An absent key store is told in the caller's words.
    if (reply.status != KeyStoreReply::Done && reply.status != KeyStoreReply::Absent)
        reply.why = job.errorString();
    return reply;
}

}  // namespace

KeyStoreReply readKeyStore(const QString& service, const QString& entry, int limitMs) {
    auto* read = new QKeychain::ReadPasswordJob(service);
    read->setAutoDelete(false);
    read->setInsecureFallback(false);
    read->setKey(entry);
    if (!runJobFor(read, limitMs))
        return {KeyStoreReply::NoAnswer, {}, {}};
    const std::unique_ptr<QKeychain::ReadPasswordJob> done(read);
    KeyStoreReply reply = replyOf(*read);
    if (reply.status == KeyStoreReply::Done)
        reply.data = read->binaryData();
    return reply;
}

KeyStoreReply writeKeyStore(const QString& service, const QString& entry, const QByteArray& data,
                            int limitMs) {
    auto* write = new QKeychain::WritePasswordJob(service);
    write->setAutoDelete(false);
    write->setInsecureFallback(false);
    write->setKey(entry);
    write->setBinaryData(data);
    if (!runJobFor(write, limitMs))
        return {KeyStoreReply::NoAnswer, {}, {}};
    const std::unique_ptr<QKeychain::WritePasswordJob> done(write);
    return replyOf(*write);
}

}  // namespace moye
