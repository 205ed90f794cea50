#include "platform/SecretProtector.h"

#include <qt6keychain/keychain.h>
#include <sodium.h>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

namespace moye {
namespace {

constexpr auto kPrefix = QLatin1StringView("v1:");
constexpr int kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr int kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

QByteArray randomKey() {
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    return key;
}

QByteArray associatedData(const QString& name) {
    return name.toLower().toUtf8();
}

// Runs a QtKeychain job to its end on a local event loop.
void runJob(QKeychain::Job& job) {
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

bool keyStoreAbsent(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

}  // namespace

MasterKeySource::Result KeyFileMasterKey::obtain() {
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = file.readAll();
        if (key.size() == kKeyBytes)
            return {key, KeyStoreState::KeyFile};
        file.close();
        // A damaged key file cannot open anything sealed with it; start a new one.
        QFile::remove(path_);
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile out(path_);
    // Created with owner-only permissions from its first byte.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {{}, KeyStoreState::Refused};
    const QByteArray key = randomKey();
    if (out.write(key) != key.size() || !out.flush()) {
        out.remove();
        return {{}, KeyStoreState::Refused};
    }
    return {key, KeyStoreState::KeyFile};
}

MasterKeySource::Result SystemMasterKey::obtain() {
    const QString entry = QStringLiteral("settings-master-key");
    QKeychain::ReadPasswordJob read(service_);
    read.setAutoDelete(false);
    read.setInsecureFallback(false);
    read.setKey(entry);
    runJob(read);
    if (read.error() == QKeychain::NoError && read.binaryData().size() == kKeyBytes)
        return {read.binaryData(), KeyStoreState::KeyStore};
    if (keyStoreAbsent(read.error()))
        return KeyFileMasterKey(keyFilePath_).obtain();
    if (read.error() != QKeychain::EntryNotFound && read.error() != QKeychain::NoError)
        return {{}, KeyStoreState::Refused};

    QKeychain::WritePasswordJob write(service_);
    write.setAutoDelete(false);
    write.setInsecureFallback(false);
    write.setKey(entry);
    const QByteArray key = randomKey();
    write.setBinaryData(key);
    runJob(write);
    if (write.error() == QKeychain::NoError)
        return {key, KeyStoreState::KeyStore};
    return {{}, KeyStoreState::Refused};
}

const QByteArray& SecretProtector::key() {
    if (!result_) {
        if (sodium_init() < 0) {
            result_ = MasterKeySource::Result{{}, KeyStoreState::Refused};
        } else {
            result_ = source_.obtain();
        }
        if (onKeySource)
            onKeySource(result_->state);
    }
    return result_->key;
}

bool SecretProtector::isSealed(const QString& stored) {
    return stored.startsWith(kPrefix);
}

std::optional<QString> SecretProtector::seal(const QString& name, const QString& plain) {
    const QByteArray& k = key();
    if (k.size() != kKeyBytes)
        return std::nullopt;
    const QByteArray message = plain.toUtf8();
    const QByteArray ad = associatedData(name);
    QByteArray out(kNonceBytes + message.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                   Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + kNonceBytes, &cipherLength, reinterpret_cast<const unsigned char*>(message.data()),
        static_cast<unsigned long long>(message.size()),
        reinterpret_cast<const unsigned char*>(ad.data()),
        static_cast<unsigned long long>(ad.size()), nullptr, nonce,
        reinterpret_cast<const unsigned char*>(k.data()));
    out.truncate(kNonceBytes + static_cast<qsizetype>(cipherLength));
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretProtector::unseal(const QString& name, const QString& stored) {
    if (!isSealed(stored))
        return stored;
    const QByteArray data = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    if (data.size() < kNonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES)
        return std::nullopt;
    const QByteArray& k = key();
    if (k.size() != kKeyBytes)
        return std::nullopt;
    const QByteArray ad = associatedData(name);
    const auto* nonce = reinterpret_cast<const unsigned char*>(data.constData());
    QByteArray plain(data.size() - kNonceBytes, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr,
            nonce + kNonceBytes, static_cast<unsigned long long>(data.size() - kNonceBytes),
            reinterpret_cast<const unsigned char*>(ad.data()),
            static_cast<unsigned long long>(ad.size()), nonce,
            reinterpret_cast<const unsigned char*>(k.data())) != 0)
        return std::nullopt;
    plain.truncate(static_cast<qsizetype>(plainLength));
    return QString::fromUtf8(plain);
}

}  // namespace moye
