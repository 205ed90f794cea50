#include "platform/SecretProtector.h"

#include "support/TempDir.h"

#include "platform/Error.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Whether this program was linked to a library whose name starts with `name` (one of its
// DT_NEEDED entries), and whether such a library is mapped now.
bool linkedTo(const char* name) {
    const char* strings = nullptr;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_STRTAB)
            strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
    for (const ElfW(Dyn)* d = _DYNAMIC; strings && d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_NEEDED && QByteArray(strings + d->d_un.d_val).startsWith(name))
            return true;
    return false;
}

bool mapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/").append(name));
}

TEST(SecretProtector, LibsodiumIsOpenedOnFirstUseNotLinked) {
    EXPECT_FALSE(linkedTo("libsodium"));
    test::TempDir dir;
    KeyFileMasterKey source(dir.path("key"));
    SecretProtector protector(source);
    const std::optional<QString> sealed = protector.seal("token", "abc");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(protector.unseal("token", *sealed), "abc");
    EXPECT_TRUE(mapped("libsodium"));
}

TEST(SecretProtector, SealedValuesOpenOnlyUnderTheirOwnName) {
    test::TempDir dir;
    KeyFileMasterKey key(dir.path("master.key"));
    SecretProtector protector(key);

    const std::optional<QString> sealed = protector.seal("token", "24.abc-secret");
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(SecretProtector::isSealed(*sealed));
    EXPECT_FALSE(sealed->contains("abc-secret"));
    for (QChar c : *sealed)
        EXPECT_LT(c.unicode(), 128);  // set.dat lines stay ASCII

    EXPECT_EQ(protector.unseal("TOKEN", *sealed), "24.abc-secret");  // names ignore case
    EXPECT_EQ(protector.unseal("mp3token", *sealed), std::nullopt);  // moved: refused
    QString tampered = *sealed;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == u'A' ? u'B' : u'A';
    EXPECT_EQ(protector.unseal("token", tampered), std::nullopt);
    EXPECT_EQ(protector.unseal("token", "plain-from-old-file"), "plain-from-old-file");
}

TEST(KeyFileMasterKey, CreatesAnOwnerOnlyKeyOnceAndReadsItBack) {
    test::TempDir dir;
    const QString path = dir.path("sub/master.key");
    const auto first = KeyFileMasterKey(path).obtain();
    EXPECT_EQ(first.state, KeyStoreState::KeyFile);
    EXPECT_EQ(first.key.size(), 32);
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(KeyFileMasterKey(path).obtain().key, first.key);

    // A sealed value survives a new run that reads the same key file.
    KeyFileMasterKey k1(path), k2(path);
    SecretProtector run1(k1), run2(k2);
    EXPECT_EQ(run2.unseal("SecretKey", *run1.seal("SecretKey", "s3cret")), "s3cret");
}

TEST(KeyFileMasterKey, ADamagedKeyFileIsSetAsideWholeNeverOverwritten) {
    test::TempDir dir;
    const QString path = dir.path("master.key");
    KeyFileMasterKey first(path);
    SecretProtector run1(first);
    const QString sealed = *run1.seal("SecretKey", "s3cret");
    const QByteArray damaged = dir.read("master.key").left(20);  // cut short
    dir.write("master.key", damaged);

    KeyFileMasterKey again(path);
    SecretProtector run2(again);
    QStringList told;
    run2.setNoticeReceiver([&](const QString& notice) { told << notice; });
    EXPECT_EQ(run2.unseal("SecretKey", sealed), std::nullopt);
    ASSERT_EQ(told.filter(u"已原样改名保存为"_s).size(), 1) << told.join('\n').toStdString();
    const QStringList aside = QDir(dir.path()).entryList({"master.key.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(dir.read(aside[0]), damaged);  // its bytes kept
    EXPECT_EQ(dir.read("master.key").size(), 32);
    EXPECT_TRUE(run2.seal("token", "t"));  // a new key seals again
}

// A key source that answers only when released, like a key store waiting for the user.
class WaitingKeySource final : public MasterKeySource {
public:
    Result obtain() override {
        release.acquire();
        Result result;
        result.key = QByteArray(32, 'k');
        result.state = KeyStoreState::KeyStore;
        result.olderKeys << QByteArray(32, 'o');
        result.notices << u"notice"_s;
        ++calls;
        return result;
    }
    QSemaphore release;
    std::atomic<int> calls = 0;
};

TEST(SecretProtector, AKeyFetchedInTheBackgroundDoesNotHoldUpTheEventLoop) {
    WaitingKeySource source;
    SecretProtector protector(source);
    QStringList told;
    protector.setNoticeReceiver([&](const QString& notice) { told << notice; });
    int readyCalls = 0;
    protector.fetchInBackground();  // returns at once, though the source waits
    EXPECT_TRUE(protector.keyOnTheWay());
    protector.whenKeyAtHand([&] { ++readyCalls; });

    // Events keep flowing while a sealing caller waits; the key arrives meanwhile.
    bool timerRan = false;
    QTimer::singleShot(50, [&] {
        timerRan = true;
        source.release.release();
    });
    const std::optional<QString> sealed = protector.seal("token", "24.t");
    EXPECT_TRUE(timerRan);
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(protector.keyOnTheWay());
    EXPECT_EQ(readyCalls, 1);
    EXPECT_EQ(told, QStringList{"notice"});  // told once
    EXPECT_EQ(protector.unseal("token", *sealed), "24.t");
    EXPECT_EQ(source.calls, 1);

    // A value sealed under an older key (saved while the key store refused) still opens.
    class Fixed final : public MasterKeySource {
    public:
        Result obtain() override { return {QByteArray(32, 'o'), KeyStoreState::KeyFile}; }
    } older;
    SecretProtector olderRun(older);
    EXPECT_EQ(protector.unseal("SecretKey", *olderRun.seal("SecretKey", "sk")), "sk");
}

TEST(SecretProtector, AFetchForLaterAsksTheKeyStoreOnlyOnceStartedOrNeeded) {
    for (const bool startedByTheProgram : {true, false}) {
        WaitingKeySource source;
        source.release.release();  // answers at once when asked
        SecretProtector protector(source);
        int readyCalls = 0;
        protector.fetchInBackground(SecretProtector::Start::Later);
        // Values read meanwhile wait for the key rather than asking for it on this thread.
        EXPECT_TRUE(protector.keyOnTheWay());
        protector.whenKeyAtHand([&] { ++readyCalls; });
        QCoreApplication::processEvents();
        QThread::msleep(20);
        EXPECT_EQ(source.calls, 0) << "asked before the window was up";
        if (startedByTheProgram) {
            protector.startFetch();
            for (int i = 0; i < 500 && readyCalls == 0; ++i) {
                QCoreApplication::processEvents();
                QThread::msleep(10);
            }
            EXPECT_EQ(readyCalls, 1);
        }
        ASSERT_TRUE(protector.seal("token", "24.t"));  // the first need starts it too
        EXPECT_EQ(readyCalls, 1);
        EXPECT_EQ(source.calls, 1);
    }
}

// An ending program (a signal while a save waits for the key store) is not held up: the
// waiting save fails instead of writing anything. Run in a child process, since the
// application stays in its ending state.
TEST(SecretProtector, AnEndingProgramDoesNotWaitForTheKeyStore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WaitingKeySource source;
            SecretProtector protector(source);
            protector.fetchInBackground();
            QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
            bool refused = false;
            try {
                protector.seal("token", "t");
            } catch (const Error&) {
                refused = true;
            }
            source.release.release();  // the worker ends; the protector's end waits for it
            std::exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SystemMasterKey, FallsBackToTheKeyFileWhenNoKeyStoreAnswers) {
    test::TempDir dir;
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path("no-bus").toUtf8());
    SystemMasterKey key("moye_ocr_test", dir.path("master.key"));
    QStringList told;
    SecretProtector protector(key);
    protector.setNoticeReceiver([&](const QString& notice) { told << notice; });
    const auto sealed = protector.seal("token", "t");
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    ASSERT_TRUE(sealed);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(u"密钥文件"_s));
    EXPECT_TRUE(dir.exists("master.key"));
}

// These run only under tests/smoke/with_keyring.sh (a private bus with a keyring daemon).
TEST(SystemMasterKeyKeyring, KeepsTheMasterKeyInTheKeyStore) {
    if (qEnvironmentVariable("MOYE_TEST_KEYRING") != "unlocked")
        GTEST_SKIP() << "needs a session bus with an unlocked keyring";
    test::TempDir dir;
    const auto first = SystemMasterKey("moye_ocr_test", dir.path("master.key")).obtain();
    EXPECT_EQ(first.state, KeyStoreState::KeyStore);
    EXPECT_EQ(first.key.size(), 32);
    const auto again = SystemMasterKey("moye_ocr_test", dir.path("master.key")).obtain();
    EXPECT_EQ(again.state, KeyStoreState::KeyStore);
    EXPECT_EQ(again.key, first.key);
}

// As the program does it: the key store asked once, off the main thread. Alone in its
// process (QtKeychain keeps its job queue in the thread that first used it).
TEST(KeyStoreInBackground, OpensWhatAnEarlierRunSavedInTheKeyFile) {
    if (qEnvironmentVariable("MOYE_TEST_KEYRING") != "background")
        GTEST_SKIP() << "needs a session bus with an unlocked keyring";
    test::TempDir dir;
    // A value saved in an earlier run without a key store, in the key file.
    KeyFileMasterKey earlierKey(dir.path("master.key"));
    const QString earlier = *SecretProtector(earlierKey).seal("SecretKey", "sk-earlier");

    SystemMasterKey key("moye_ocr_test", dir.path("master.key"));
    SecretProtector protector(key);
    protector.fetchInBackground();
    const std::optional<QString> sealed = protector.seal("token", "24.t");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(protector.unseal("SecretKey", earlier), "sk-earlier");
    EXPECT_EQ(protector.unseal("token", *sealed), "24.t");
}

TEST(SystemMasterKeyKeyring, ALockedKeyStoreGivesWayToTheKeyFileAndNothingIsLost) {
    if (qEnvironmentVariable("MOYE_TEST_KEYRING") != "locked")
        GTEST_SKIP() << "needs a session bus with a locked keyring";
    test::TempDir dir;
    QString sealed;
    {
        SystemMasterKey key("moye_ocr_test", dir.path("master.key"));
        SecretProtector protector(key);
        QStringList told;
        protector.setNoticeReceiver([&](const QString& notice) { told << notice; });
        protector.fetchInBackground();
        sealed = protector.seal("SecretKey", "sk-1").value_or(QString());
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(u"锁定或拒绝访问"_s)) << told[0].toStdString();
    }
    EXPECT_TRUE(SecretProtector::isSealed(sealed));
    EXPECT_TRUE(dir.exists("master.key"));
    // The next start, the key store still locked, takes the same key file: the value opens.
    KeyFileMasterKey keyFile(dir.path("master.key"));
    EXPECT_EQ(SecretProtector(keyFile).unseal("SecretKey", sealed), "sk-1");
}

// These run only under xvfb-run with tests/smoke/with_keyring.sh prompt: no default
// keyring yet, so storing the key makes the key store put up its "choose a password for
// the new keyring" window on the X server, where nobody answers it.
TEST(KeyStorePrompt, TheCommandLineNeverWaitsForAPrompt) {
    if (qEnvironmentVariable("MOYE_TEST_KEYRING") != "prompt")
        GTEST_SKIP() << "needs a key store that prompts";
    EXPECT_EQ(probeSecretService(), SecretServiceState::NoKeyring);
    test::TempDir dir;
    const auto result =
        SystemMasterKey("moye_ocr_test", dir.path("master.key"), SystemMasterKey::Prompts::Never)
            .obtain();
    EXPECT_EQ(result.state, KeyStoreState::KeyFile);
    ASSERT_EQ(result.notices.size(), 1);
    EXPECT_TRUE(result.notices[0].contains(u"命令行不等待"_s)) << result.notices[0].toStdString();
    EXPECT_EQ(result.key, dir.read("master.key"));
}

TEST(KeyStorePrompt, TheWindowGoesOnWithTheKeyFileWhileThePromptIsUp) {
    if (qEnvironmentVariable("MOYE_TEST_KEYRING") != "prompt")
        GTEST_SKIP() << "needs a key store that prompts";
    test::TempDir dir;
    SystemMasterKey key("moye_ocr_test", dir.path("master.key"));
    SecretProtector protector(key);
    protector.setPatience(1500);
    QStringList told;
    protector.setNoticeReceiver([&](const QString& notice) { told << notice; });
    protector.fetchInBackground();
    const std::optional<QString> sealed = protector.seal("token", "24.t");
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(told.join('\n').contains(u"正在等待输入密码"_s)) << told.join('\n').toStdString();
    EXPECT_EQ(protector.unseal("token", *sealed), "24.t");
    // The next start, with the prompt still unanswered, opens it from the key file.
    KeyFileMasterKey keyFile(dir.path("master.key"));
    EXPECT_EQ(SecretProtector(keyFile).unseal("token", *sealed), "24.t");
}

}  // namespace
}  // namespace moye
