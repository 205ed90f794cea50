/*
 * Seals and opens texts with XChaCha20-Poly1305 under one master key, which comes from the system
 * key store or from a key file that stands in for it. SecretProtector fetches the key on a worker
 * thread, or directly in key() when no worker was made, and keeps the result in result_. Sealing
 * and opening both go through key(); older keys are only tried for opening. When the key store
 * takes too long, the key file's key is used and the late answer is merged in as a further opening
 * key. Notices are held until somebody receives them.
 */
#include "platform/SecretProtector.h"

#include "platform/Error.h"
#include "platform/KeyStore.h"

#include <sodium.h>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include "platform/Sodium.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Marks a stored value as sealed. Values written with it would be taken for plain text if it
// changed.
constexpr auto kPrefix = QLatin1StringView("v1:");
constexpr int kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr int kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

// Empty when libsodium is missing: nothing can be sealed with it then.
QByteArray randomKey() {
    const Sodium* sodium = Sodium::get();
    if (!sodium)
        return {};
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    sodium->randomBytes(key.data(), static_cast<size_t>(key.size()));
    return key;
}

// Bound into the seal, so a value sealed under one name does not open under another. Lower case
// makes names that differ only in case the same.
QByteArray associatedData(const QString& name) {
    return name.toLower().toUtf8();
}

// Every state but Locked gets the text about a missing default keyring, so call it only for Locked
// or NoKeyring.
QString noPromptNotice(SecretServiceState state) {
    const QString why = state == SecretServiceState::Locked
                            ? u"系统密钥库已锁定，需要输入密码才能打开"_s
                            : u"系统密钥库还没有默认密钥环，需要先设置密码"_s;
    return why + u"；命令行不等待输入：token和密钥由本机仅限当前用户读取的密钥文件加密保护。"_s;
}

QString fallbackNotice() {
    return u"系统密钥库正在等待输入密码（或没有应答）：本次token和密钥改由本机仅限当前用户读取的密"
           u"钥文件加密保存，"
           "重启后仍可使用。"_s;
}

QString keyFileNotice() {
    return u"系统密钥库不可用：token和密钥由本机仅限当前用户读取的密钥文件加密保护。"_s;
}

// The key store's library cannot be used (`why` names it and the reason).
QString absentNotice(const QString& why) {
    return why + u"：token和密钥由本机仅限当前用户读取的密钥文件加密保护。"_s;
}

QString refusedNotice(const QString& why) {
    return u"系统密钥库已锁定或拒绝访问（"_s + why +
           u"）：token和密钥改由本机仅限当前用户读取的密钥文件加密保存，重启后仍可使用。"_s;
}

}  // namespace

// Returns the stored key, or an empty array when there is none to use. A missing file is passed
// over silently; one that cannot be read or has the wrong size is renamed, which frees the path
// for a new key. If the rename fails too, the file stays, and obtain() recognises that case by its
// existence.
QByteArray KeyFileMasterKey::existingKey(QStringList& notices) {
    QFile file(path_);
    if (!file.exists())
        return {};
    QString why;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = file.readAll();
        // The file holds the bare key, so its size is the only thing checked.
        if (key.size() == kKeyBytes)
            return key;
        why = u"长度不对，已损坏"_s;
        // Closed before the rename below, since some platforms refuse to rename an open file.
        file.close();
    } else {
        why = file.errorString();
    }
    // Never overwritten: its bytes may still open what was sealed with it.
    const QString aside =
        path_ + u".damaged-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    // QFile::rename does not replace an existing file, so an earlier file set aside under the same
    // name is kept.
    if (!QFile::rename(path_, aside)) {
        notices << u"密钥文件 "_s + path_ + u" 无法读取（"_s + why +
                       u"），也无法改名保存：token和密钥只在本次运行中使用，不会写入文件。"_s;
        return {};
    }
    notices << u"密钥文件 "_s + path_ + u" 无法读取（"_s + why + u"），已原样改名保存为 "_s +
                   aside + u"。"_s;
    return {};
}

// Takes the existing key, else makes one. A new key is returned only after it has been written and
// flushed, because values sealed with a key that was then lost could not be opened again. On
// failure the key stays empty, and seal() refuses to work with it.
MasterKeySource::Result KeyFileMasterKey::obtain() {
    Result result;
    result.key = existingKey(result.notices);
    if (!result.key.isEmpty()) {
        result.state = KeyStoreState::KeyFile;
        result.notices << (notice_.isEmpty() ? keyFileNotice() : notice_);
        return result;
    }
    if (QFile::exists(path_))  // unreadable and not set aside: leave it alone
        return result;
    const QByteArray key = randomKey();
    if (key.size() != kKeyBytes) {
        result.notices
            << u"加密库 libsodium 无法加载：token和密钥只在本次运行中使用，不会写入文件。"_s;
        return result;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Opened with NewOnly below, which fails when the file exists, so two threads arriving here
    // together cannot overwrite each other's key.
    QFile out(path_);
    // Created with owner-only permissions from its first byte.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // Made meanwhile by the other thread (the key store's fetch falling back too).
        if (QFile::exists(path_)) {
            QThread::msleep(50);  // its 32 bytes are written at once; let them land
            result.key = existingKey(result.notices);
            if (!result.key.isEmpty()) {
                result.state = KeyStoreState::KeyFile;
                result.notices << (notice_.isEmpty() ? keyFileNotice() : notice_);
                return result;
            }
        }
        result.notices << u"无法创建密钥文件 "_s + path_ + u"（"_s + out.errorString() +
                              u"）：token和密钥只在本次运行中使用，不会写入文件。"_s;
        return result;
    }
    if (out.write(key) != key.size() || !out.flush()) {
        result.notices << u"无法写入密钥文件 "_s + path_ + u"（"_s + out.errorString() +
                              u"）：token和密钥只在本次运行中使用，不会写入文件。"_s;
        // A partly written file would be taken for a damaged key at the next start.
        out.remove();
        return result;
    }
    result.key = key;
    result.state = KeyStoreState::KeyFile;
    result.notices << (notice_.isEmpty() ? keyFileNotice() : notice_);
    return result;
}

// Finds out whether the default keyring would answer by itself: first which collection the alias
// "default" names, then whether that collection is locked. Each call waits up to 3 seconds for its
// reply, and an error or no reply counts as Absent.
SecretServiceState probeSecretService() {
    const QString service = u"org.freedesktop.secrets"_s;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return SecretServiceState::Absent;
    // Asking an activatable service starts it; that answers without a prompt.
    QDBusInterface secrets(service, u"/org/freedesktop/secrets"_s,
                           u"org.freedesktop.Secret.Service"_s, bus);
    secrets.setTimeout(3000);
    const QDBusReply<QDBusObjectPath> alias = secrets.call(u"ReadAlias"_s, u"default"_s);
    if (!alias.isValid())
        return SecretServiceState::Absent;
    // The Secret Service answers with the path "/" when no collection has the alias.
    if (alias.value().path() == u"/"_s)
        return SecretServiceState::NoKeyring;
    QDBusInterface properties(service, alias.value().path(), u"org.freedesktop.DBus.Properties"_s,
                              bus);
    properties.setTimeout(3000);
    const QDBusReply<QDBusVariant> locked =
        properties.call(u"Get"_s, u"org.freedesktop.Secret.Collection"_s, u"Locked"_s);
    if (!locked.isValid())
        return SecretServiceState::Absent;
    return locked.value().variant().toBool() ? SecretServiceState::Locked
                                             : SecretServiceState::Open;
}

// Called by key() while the worker may still be inside obtain(). It builds its own
// KeyFileMasterKey, so the two threads meet only at the file itself.
MasterKeySource::Result SystemMasterKey::fallback() {
    KeyFileMasterKey keyFile(keyFilePath_);
    keyFile.setNotice(fallbackNotice());
    return keyFile.obtain();
}

// Reads the key from the key store, and makes and writes a new one only when the entry is missing.
// A refused read or a key of the wrong size leads to the key file instead, never to a write, which
// could replace the key that existing values were sealed with.
MasterKeySource::Result SystemMasterKey::obtain() {
    const QString entry = QStringLiteral("settings-master-key");
    KeyFileMasterKey keyFile(keyFilePath_);
    const auto withKeyFile = [&](const QString& notice) {
        keyFile.setNotice(notice);
        return keyFile.obtain();
    };
    // Uses existingKey rather than obtain, so no key file is created where the key store works.
    const auto fromKeyStore = [&](const QByteArray& key) {
        Result result;
        result.key = key;
        result.state = KeyStoreState::KeyStore;
        // Values saved while the key store refused are sealed with the key file.
        if (const QByteArray older = keyFile.existingKey(result.notices); !older.isEmpty())
            result.olderKeys << older;
        return result;
    };

    if (prompts_ == Prompts::Never) {
        // Only a key store that answers by itself: an open default keyring. A locked one,
        // or none yet, would put up a password window nobody is there to fill in.
        const SecretServiceState state = probeSecretService();
        if (state == SecretServiceState::Absent)
            return withKeyFile(keyFileNotice());
        if (state != SecretServiceState::Open)
            return withKeyFile(noPromptNotice(state));
    }
    // Without prompts a job that is still running after a while is waiting for somebody.
    const int limitMs = prompts_ == Prompts::Never ? 10000 : -1;
    const KeyStoreReply read = readKeyStore(service_, entry, limitMs);
    // Can only happen with the ten-second limit; a job still running then is reported as a locked
    // key store.
    if (read.status == KeyStoreReply::NoAnswer)
        return withKeyFile(noPromptNotice(SecretServiceState::Locked));
    if (QThread::currentThread()->isInterruptionRequested())
        return {};  // the program ends before the key store answered: leave everything be
    if (read.status == KeyStoreReply::Done && read.data.size() == kKeyBytes)
        return fromKeyStore(read.data);
    if (read.status == KeyStoreReply::Absent)
        return withKeyFile(read.why.isEmpty() ? keyFileNotice() : absentNotice(read.why));
    if (read.status != KeyStoreReply::NotFound)  // refused, or a key of the wrong size
        return withKeyFile(refusedNotice(read.why));

    const QByteArray key = randomKey();
    if (key.size() != kKeyBytes)
        return {};  // no libsodium: nothing to keep a key for
    const KeyStoreReply write = writeKeyStore(service_, entry, key, limitMs);
    if (write.status == KeyStoreReply::NoAnswer)
        return withKeyFile(noPromptNotice(SecretServiceState::Locked));
    // The key is dropped here even if the write went through; a later run then finds it in the key
    // store.
    if (QThread::currentThread()->isInterruptionRequested())
        return {};
    // The new key is used only once the key store has taken it, so nothing is sealed with a key
    // that is kept nowhere.
    if (write.status == KeyStoreReply::Done)
        return fromKeyStore(key);
    return withKeyFile(refusedNotice(write.why));
}

SecretProtector::SecretProtector(MasterKeySource& source) : source_(source) {}

SecretProtector::~SecretProtector() {
    if (worker_ && worker_->isRunning()) {
        // A key store still waiting for the user: its event loop ends, the job with it.
        worker_->requestInterruption();
        // Comes after the interruption request, so that obtain(), once its wait has ended, finds
        // the request and returns without making a key file.
        worker_->quit();
        if (!worker_->wait(5000))
            (void)worker_.release();  // the process is ending; never destroy a running thread
    }
}

// Does nothing once there is a result or a worker, so there is at most one background fetch. The
// source is held by address and must outlive the worker.
void SecretProtector::fetchInBackground(Start start) {
    if (result_ || worker_)
        return;
    // Shared with the worker, which does not capture this, so a thread the destructor had to leave
    // running still has a place to write. It is read only after the thread has ended and therefore
    // needs no lock.
    fetched_ = std::make_shared<std::optional<MasterKeySource::Result>>();
    worker_.reset(QThread::create([source = &source_, fetched = fetched_] {
        if (!Sodium::get())
            *fetched = MasterKeySource::Result{};
        else
            *fetched = source->obtain();
    }));
    // Runs in the thread of context_. The answer is taken as the result if there is none yet, or
    // merged if the fallback was used; if key() has already taken it, nothing is left to do but
    // wake the waiting loop.
    QObject::connect(worker_.get(), &QThread::finished, &context_, [this] {
        if (!result_)
            take(fetched_->value_or(MasterKeySource::Result{}));
        else if (fellBack_ && fetched_->has_value())
            takeLate(**fetched_);
        if (waiting_)
            waiting_->quit();
    });
    if (start == Start::Now)
        startFetch();
}

void SecretProtector::startFetch() {
    // The flag is needed because QThread::start would run a finished thread a second time.
    if (worker_ && !workerStarted_) {
        workerStarted_ = true;
        worker_->start();
    }
}

void SecretProtector::waitForKey() {
    key();
}

// Ready means that the fetch is over, not that it succeeded: the key may be empty.
void SecretProtector::whenKeyAtHand(std::function<void()> ready) {
    if (result_)
        ready();
    else
        whenReady_ << std::move(ready);
}

// The result is stored before anyone is told, so a receiver or callback that asks for key() gets
// it at once instead of starting another wait.
void SecretProtector::take(MasterKeySource::Result result) {
    result_ = std::move(result);
    for (const QString& notice : std::as_const(result_->notices))
        notify(notice);
    // The list is emptied first, so each callback runs once.
    const QList<std::function<void()>> ready = std::exchange(whenReady_, {});
    for (const auto& callback : ready)
        callback();
}

// Example: the fallback gave key A, and the key store now brings K with A as an older key. Only K
// is added, since A is already the sealing key.
void SecretProtector::takeLate(const MasterKeySource::Result& late) {
    // The fallback's key keeps sealing; the key store's opens what it sealed before.
    bool more = false;
    for (const QByteArray& k : QList<QByteArray>{late.key} + late.olderKeys) {
        if (k.size() == kKeyBytes && k != result_->key && !result_->olderKeys.contains(k)) {
            result_->olderKeys << k;
            more = true;
        }
    }
    if (!more)
        return;
    // These callbacks are kept, not taken out; they run when there is a new key that may open
    // values which failed before.
    for (const auto& callback : std::as_const(lateKey_))
        callback();
}

// Returns the master key, waiting for the worker for up to patienceMs_ before turning to the
// fallback. The key may be empty, so callers must check its size. It throws when the wait ends
// with neither a result, a finished worker nor a timeout. Other events are handled during the
// wait.
const QByteArray& SecretProtector::key() {
    if (!result_ && worker_) {
        startFetch();
        // A password window of the key store may be up: the pointer stays a pointer
        // (never the busy cursor over a prompt), and the wait is short.
        const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        const bool overridden = gui && QGuiApplication::overrideCursor();
        if (overridden)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        QEventLoop loop;
        waiting_ = &loop;
        QTimer patience;
        patience.setSingleShot(true);
        // Code 1 means that patience ran out; the quit() of the finished handler gives 0, which
        // makes the loop below test its conditions again.
        QObject::connect(&patience, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        patience.start(patienceMs_);
        // A loop that returns -1 is not let run: the program is ending.
        int ended = 0;
        while (!result_ && worker_->isRunning() && (ended = loop.exec()) == 0) {
        }
        waiting_ = nullptr;
        if (overridden)
            QGuiApplication::restoreOverrideCursor();
        // The thread can end before its finished signal is handled here. wait confirms the end
        // before the slot is read, and the handler, running later, finds result_ set and leaves it
        // alone.
        if (!result_ && worker_->wait(100)) {
            take(fetched_->value_or(MasterKeySource::Result{}));  // ended, not yet told
        } else if (!result_ && ended == 1) {
            // Still waiting for somebody: go on with the fallback; the key store's answer,
            // when it comes, is added to the keys that open values.
            fellBack_ = true;
            take(source_.fallback());
        } else if (!result_) {
            throw Error(u"系统密钥库还没有应答，token和密钥暂时无法读取或保存。"_s);
        }
    }
    // Reached without a result only when there is no worker: the source is then asked in this
    // thread, which blocks until it answers.
    if (!result_)
        take(!Sodium::get() ? MasterKeySource::Result{} : source_.obtain());
    return result_->key;
}

// Held notices are delivered at once, in order. An empty receiver makes later notices be held
// again.
void SecretProtector::setNoticeReceiver(std::function<void(const QString&)> receiver) {
    noticeReceiver_ = std::move(receiver);
    if (!noticeReceiver_)
        return;
    for (const QString& notice : std::exchange(heldNotices_, {}))
        noticeReceiver_(notice);
}

void SecretProtector::notify(const QString& text) {
    if (noticeReceiver_)
        noticeReceiver_(text);
    else
        heldNotices_ << text;
}

// Looks at the prefix alone and does not tell whether the value can be opened.
bool SecretProtector::isSealed(const QString& stored) {
    return stored.startsWith(kPrefix);
}

// The result is the prefix and the Base64 of nonce, ciphertext and tag. A text of 5 bytes gives 24
// + 5 + 16 = 45 bytes, so 60 Base64 characters and 63 in all. Without a usable key or libsodium it
// returns nullopt, not an unsealed text.
std::optional<QString> SecretProtector::seal(const QString& name, const QString& plain) {
    const QByteArray& k = key();
    const Sodium* sodium = Sodium::get();
    if (k.size() != kKeyBytes || !sodium)
        return std::nullopt;
    const QByteArray message = plain.toUtf8();
    const QByteArray ad = associatedData(name);
    QByteArray out(kNonceBytes + message.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                   Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // Each seal needs a fresh nonce, since repeating one under the same key breaks the cipher's
    // protection. Sealing the same text twice therefore gives different strings.
    sodium->randomBytes(nonce, kNonceBytes);
    unsigned long long cipherLength = 0;
    sodium->aeadEncrypt(nonce + kNonceBytes, &cipherLength,
                        reinterpret_cast<const unsigned char*>(message.data()),
                        static_cast<unsigned long long>(message.size()),
                        reinterpret_cast<const unsigned char*>(ad.data()),
                        static_cast<unsigned long long>(ad.size()), nullptr, nonce,
                        reinterpret_cast<const unsigned char*>(k.data()));
    out.truncate(kNonceBytes + static_cast<qsizetype>(cipherLength));
    return kPrefix + QString::fromLatin1(out.toBase64());
}

// A value without the prefix is returned as it is, so text stored in the clear stays readable.
// nullopt covers damage, a missing key and a different name alike.
std::optional<QString> SecretProtector::unseal(const QString& name, const QString& stored) {
    if (!isSealed(stored))
        return stored;
    const QByteArray data = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    // Nonce and tag alone take 40 bytes, which is a sealed empty text; the sizes computed below
    // rely on at least that many.
    if (data.size() < kNonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES)
        return std::nullopt;
    const Sodium* sodium = Sodium::get();
    if (!sodium)
        return std::nullopt;
    // key() must come first, because it fills result_, from which the older keys are read next.
    QList<QByteArray> keys = {key()};
    keys += result_->olderKeys;
    const QByteArray ad = associatedData(name);
    const auto* nonce = reinterpret_cast<const unsigned char*>(data.constData());
    for (const QByteArray& k : std::as_const(keys)) {
        if (k.size() != kKeyBytes)
            continue;
        QByteArray plain(data.size() - kNonceBytes, Qt::Uninitialized);
        unsigned long long plainLength = 0;
        // Decryption checks the tag, so a wrong key fails instead of giving garbage, and the keys
        // can be tried in turn.
        if (sodium->aeadDecrypt(reinterpret_cast<unsigned char*>(plain.data()), &plainLength,
                                nullptr, nonce + kNonceBytes,
                                static_cast<unsigned long long>(data.size() - kNonceBytes),
                                reinterpret_cast<const unsigned char*>(ad.data()),
                                static_cast<unsigned long long>(ad.size()), nonce,
                                reinterpret_cast<const unsigned char*>(k.data())) != 0)
            continue;
        plain.truncate(static_cast<qsizetype>(plainLength));
        return QString::fromUtf8(plain);
    }
    return std::nullopt;
}

}  // namespace moye
