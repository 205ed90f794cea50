#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace moye {

// Where the master key that seals secret settings values came from.
enum class KeyStoreState {
    KeyStore,  // the OS key store holds it
    KeyFile,   // no key store answers: a key file readable only by this user holds it
    Refused,   // a key store exists but refuses (locked, access denied): nothing can be sealed
};

// Supplies the per-user master key (32 bytes) once per run.
class MasterKeySource {
public:
    struct Result {
        QByteArray key;  // empty when refused
        KeyStoreState state;
    };
    virtual ~MasterKeySource() = default;
    virtual Result obtain() = 0;
};

// The master key in a file readable only by this user, created with owner-only
// permissions from its first byte.
class KeyFileMasterKey final : public MasterKeySource {
public:
    explicit KeyFileMasterKey(QString path) : path_(std::move(path)) {}
    Result obtain() override;

private:
    QString path_;
};

// The master key in the OS key store (QtKeychain); when no key store answers at all,
// the key file at keyFilePath takes its place.
class SystemMasterKey final : public MasterKeySource {
public:
    SystemMasterKey(QString service, QString keyFilePath)
        : service_(std::move(service)), keyFilePath_(std::move(keyFilePath)) {}
    Result obtain() override;

private:
    QString service_;
    QString keyFilePath_;
};

// Seals secret values (XChaCha20-Poly1305 under the master key, the value's name as
// associated data so a sealed value cannot be moved to another name) into ASCII text:
// "v1:" + Base64(nonce | ciphertext). The master key is fetched on first need only.
class SecretProtector {
public:
    explicit SecretProtector(MasterKeySource& source) : source_(source) {}

    // The sealed text, or nullopt when no master key can be had (the caller then keeps
    // the value in memory and writes nothing in the clear).
    std::optional<QString> seal(const QString& name, const QString& plain);
    // A value that is not sealed is returned as it stands (plain values from older
    // files keep working); a sealed value that does not open gives nullopt.
    std::optional<QString> unseal(const QString& name, const QString& stored);

    static bool isSealed(const QString& stored);

    // Told once, when the master key is first fetched.
    std::function<void(KeyStoreState)> onKeySource;

private:
    const QByteArray& key();

    MasterKeySource& source_;
    std::optional<MasterKeySource::Result> result_;
};

}  // namespace moye
