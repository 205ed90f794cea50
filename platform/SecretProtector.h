#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
class QThread;

namespace moye {

// Where the master key that seals secret settings values came from.
enum class KeyStoreState {
    KeyStore,  // the OS key store holds it
    KeyFile,   // a key file readable only by this user holds it (no key store, or it refused)
    Refused,   // no key at all (the key file cannot be made either): nothing can be sealed
};

// Supplies the per-user master key (32 bytes) once per run.
class MasterKeySource {
public:
    struct Result {
        QByteArray key;  // seals new values; empty when none can be had
        KeyStoreState state = KeyStoreState::Refused;
        // Keys that values may still be sealed with: the key file while the key store
        // is back, or the key store's key while it refused.
        QList<QByteArray> olderKeys;
        QStringList notices;  // for the user, once
    };
    virtual ~MasterKeySource() = default;
    // May block (a key store waiting for the user); runs on any thread.
    virtual Result obtain() = 0;
    // The key to work with while obtain() is still waiting for the user (a key store's
    // password prompt dismissed or left open); runs on the main thread, never blocks.
    // Values sealed with it stay readable once obtain() answers (it keeps the key file
    // among its older keys). Empty by default: nothing can be sealed meanwhile.
    virtual Result fallback() { return {}; }
};

// The master key in a file readable only by this user, created with owner-only
// permissions from its first byte. A key file that cannot be read is never overwritten:
// it is renamed aside (its bytes kept) and a new one is made, with a notice.
class KeyFileMasterKey final : public MasterKeySource {
public:
    explicit KeyFileMasterKey(QString path) : path_(std::move(path)) {}
    // Tells once that the key file protects the values (or `why` it has to).
    Result obtain() override;
    void setNotice(QString why) { notice_ = std::move(why); }
    // The key that is there, without making one; empty when there is none. A damaged
    // file is set aside as above.
    QByteArray existingKey(QStringList& notices);

private:
    QString path_;
    QString notice_;
};

// What the Secret Service (the key store's D-Bus face) would do if asked now.
enum class SecretServiceState {
    Absent,     // no Secret Service on the session bus
    NoKeyring,  // no default keyring yet: storing a key would prompt for a new password
    Locked,     // the default keyring is locked: reading would prompt to unlock it
    Open,       // the default keyring is open: it answers without asking anybody
};
// Asks the session bus, never prompting; a bus that does not answer within a moment
// counts as absent.
SecretServiceState probeSecretService();

// The master key in the OS key store (QtKeychain). When no key store runs, or it is
// locked, refuses or cannot be reached, the key file at keyFilePath takes its place,
// so a restart never loses a value that was saved.
class SystemMasterKey final : public MasterKeySource {
public:
    // Never: nobody is there to answer a prompt (the command line). The key store is used
    // only when it answers without asking for a password; otherwise the key file, told once.
    enum class Prompts { Allowed, Never };
    SystemMasterKey(QString service, QString keyFilePath, Prompts prompts = Prompts::Allowed)
        : service_(std::move(service)), keyFilePath_(std::move(keyFilePath)), prompts_(prompts) {}
    Result obtain() override;
    Result fallback() override;

private:
    QString service_;
    QString keyFilePath_;
    Prompts prompts_;
};

// Seals secret values (XChaCha20-Poly1305 under the master key, the value's name as
// associated data so a sealed value cannot be moved to another name) into ASCII text:
// "v1:" + Base64(nonce | ciphertext).
//
// The master key is fetched once: on first need, or ahead of time on a worker thread
// (fetchInBackground), because a key store may keep its answer until the user has typed
// a password. Whoever needs the key while that fetch runs waits for it with the event
// loop running, so the window stays responsive.
class SecretProtector {
public:
    explicit SecretProtector(MasterKeySource& source);
    ~SecretProtector();

    // Starts obtaining the key on a worker thread; returns at once. Call from the thread
    // that owns the event loop (the main thread). With `Later` the key counts as on its
    // way from now on, but the worker starts only at startFetch() or when the key is
    // first needed (the key store's libraries then load after the window is up).
    enum class Start { Now, Later };
    void fetchInBackground(Start start = Start::Now);
    void startFetch();
    // Whether a background fetch is still under way (seal and unseal would wait for it).
    bool keyOnTheWay() const { return !result_ && worker_; }
    // Waits for the key (running the event loop while a background fetch runs).
    void waitForKey();
    // Runs `ready` once the key is at hand: now when it is, else on the main thread when
    // the background fetch ends.
    void whenKeyAtHand(std::function<void()> ready);

    // The sealed text, or nullopt when no master key can be had (the caller then keeps
    // the value in memory and writes nothing in the clear).
    std::optional<QString> seal(const QString& name, const QString& plain);
    // A value that is not sealed is returned as it stands (plain values from older
    // files keep working); a sealed value that opens under no key gives nullopt.
    std::optional<QString> unseal(const QString& name, const QString& stored);

    static bool isSealed(const QString& stored);

    // How long a caller that needs the key waits for a background fetch before it goes on
    // with the source's fallback: a key store that answers by itself does so well within
    // it, one that waits for a password may wait for ever.
    void setPatience(int milliseconds) { patienceMs_ = milliseconds; }
    // Runs `more` on the main thread when the key store answers after the fallback was
    // taken: values sealed with its key can be opened now.
    void whenLateKeyArrives(std::function<void()> more) { lateKey_ << std::move(more); }

    // Notices for the user about where the key is kept, each told once, when the key
    // arrives. Without a receiver they wait until one is set.
    void setNoticeReceiver(std::function<void(const QString&)> receiver);
    // Tells a notice through the receiver (or keeps it until one is set).
    void notify(const QString& text);

private:
    const QByteArray& key();
    void take(MasterKeySource::Result result);
    void takeLate(const MasterKeySource::Result& late);

    MasterKeySource& source_;
    std::optional<MasterKeySource::Result> result_;
    std::unique_ptr<QThread> worker_;
    bool workerStarted_ = false;
    std::shared_ptr<std::optional<MasterKeySource::Result>> fetched_;
    QObject context_;  // receives the worker's end on the main thread
    QEventLoop* waiting_ = nullptr;
    QList<std::function<void()>> whenReady_;
    QList<std::function<void()>> lateKey_;
    int patienceMs_ = 2000;
    bool fellBack_ = false;
    std::function<void(const QString&)> noticeReceiver_;
    QStringList heldNotices_;
};

}  // namespace moye
