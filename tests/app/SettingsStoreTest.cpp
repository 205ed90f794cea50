/*
 * Checks how the settings store keeps secrets in set.dat: update() seals them through the
 * protector on the way to disk and read() opens them again. The tests look at the raw file as well
 * as at the values read, since only the bytes show whether a secret was written in the clear.
 * Several put a second protector over the same folder to play a lost key, a refusing key store or
 * one that is slow to answer. In the slow cases the secrets arrive later through a callback, which
 * needs the event loop of the test's thread.
 */
#include "app/SettingsStore.h"

#include "platform/Error.h"
#include "platform/SecretProtector.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

class RefusingKeyStore final : public MasterKeySource {
public:
    // The key is empty and the state says refused, so there is nothing to seal with.
    Result obtain() override { return {{}, KeyStoreState::Refused}; }
};

// Answers only when released, like a key store waiting for the user's password.
class WaitingKeyStore final : public MasterKeySource {
public:
    explicit WaitingKeyStore(MasterKeySource& real) : real_(real) {}
    // Blocks the calling thread until a test releases the semaphore, then hands out the real key.
    // Each release lets one call through.
    Result obtain() override {
        release.acquire();
        return real_.obtain();
    }
    Result fallback() override { return standIn ? standIn->obtain() : Result{}; }
    QSemaphore release;
    MasterKeySource* standIn = nullptr;

private:
    MasterKeySource& real_;
};

// The members are built in this order because each needs the one before: folder, key file,
// protector, store.
class SettingsStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    KeyFileMasterKey masterKey{dir.path("key/master.key")};
    SecretProtector protector{masterKey};
    SettingsStore store{dir.path(), protector};
};

TEST_F(SettingsStoreTest, SecretsAreSealedOnDiskAndOpenedOnRead) {
    store.update({{"token", "24.tok"}, {"time", "99"}, {"SecretKey", "sk-1"}, {"APIKey", "ak"}});
    const QByteArray disk = dir.read("set.dat");
    EXPECT_FALSE(disk.contains("24.tok"));
    EXPECT_FALSE(disk.contains("sk-1"));
    // Only the token and the secret key are sealed; the API key and the time stay readable.
    EXPECT_TRUE(disk.contains("APIKey=ak\r\n"));
    EXPECT_TRUE(disk.contains("time=99\r\n"));

    const std::optional<SettingsFile> file = store.read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value("token"), "24.tok");
    EXPECT_EQ(file->value("SecretKey"), "sk-1");
}

TEST_F(SettingsStoreTest, PlainValuesOfOlderFilesAreReadAndSealedByTheNextSave) {
    dir.write("set.dat", "token=plain-tok\r\nmystery=keep me\r\nmp3token=m\r\n");
    EXPECT_EQ(store.read()->value("token"), "plain-tok");

    // The update names only count, yet the plain secrets already in the file are sealed along with
    // it. The unknown line stays as it was.
    store.update({{"count", "1"}});
    const QByteArray disk = dir.read("set.dat");
    EXPECT_FALSE(disk.contains("plain-tok"));
    EXPECT_FALSE(disk.contains("mp3token=m\r\n"));
    EXPECT_TRUE(disk.contains("mystery=keep me\r\n"));
    EXPECT_EQ(store.read()->value("token"), "plain-tok");
    EXPECT_EQ(store.read()->value("mp3token"), "m");
}

TEST_F(SettingsStoreTest, ASealedValueMovedToAnotherNameDoesNotOpen) {
    store.update({{"token", "t"}});
    // section('=', 1) takes everything after the first '=', so an '=' within the sealed text is
    // not cut off.
    const QString sealed = QString::fromLatin1(dir.read("set.dat")).section('=', 1).trimmed();
    dir.write("set.dat", ("mp3token=" + sealed + "\r\n").toLatin1());
    // The key is the same and only the name differs, so the name takes part in the sealing.
    EXPECT_EQ(store.read()->value("mp3token"), std::nullopt);
}

TEST_F(SettingsStoreTest, RefusingKeyStoreWritesNoSecretInTheClear) {
    RefusingKeyStore refusing;
    SecretProtector locked(refusing);
    SettingsStore lockedStore(dir.path(), locked);
    dir.write("set.dat", "token=old\r\n");
    const QStringList kept = lockedStore.update({{"token", "new-tok"}, {"time", "5"}});
    // update() returns the names it could not save. The old plain token goes too, while time,
    // which is no secret, is written.
    EXPECT_EQ(kept, QStringList{"token"});
    EXPECT_EQ(dir.read("set.dat"), "time=5\r\n");
}

TEST_F(SettingsStoreTest, EverySecretLineIsSealedAlsoARepeatedOne) {
    dir.write("set.dat", "token=first-tok\r\ncount=3\r\ntoken=second-tok\r\nSecretKey=sk\r\n");
    store.update({{"token", "new-tok"}});
    const QByteArray disk = dir.read("set.dat");
    EXPECT_FALSE(disk.contains("first-tok"));
    EXPECT_FALSE(disk.contains("second-tok"));
    EXPECT_FALSE(disk.contains("new-tok"));
    EXPECT_FALSE(disk.contains("=sk\r\n"));
    // Both token lines remain, each in sealed form with the "v1:" prefix, and the value read is
    // the new one.
    EXPECT_EQ(disk.count("token=v1:"), 2);
    EXPECT_EQ(store.read()->value("token"), "new-tok");

    // A first line that does not open gives way to the next; no sealed text is handed out.
    dir.write("set.dat", "token=v1:" + QByteArray(60, 'A') + "\r\n" + disk);
    EXPECT_EQ(store.read()->value("token"), "new-tok");
}

TEST_F(SettingsStoreTest, ASealedValueThatDoesNotOpenIsToldOnceAndKeptInTheFile) {
    store.update({{"SecretKey", "sk-1"}, {"APIKey", "ak"}});
    const QByteArray sealedLine = dir.read("set.dat");

    // Another key file in the same test folder gives another key, so the value sealed above cannot
    // be opened.
    KeyFileMasterKey otherKey(dir.path("other/master.key"));  // the key is gone
    SecretProtector other(otherKey);
    QStringList told;
    other.setNoticeReceiver([&](const QString& notice) { told << notice; });
    SettingsStore later(dir.path(), other);
    EXPECT_EQ(later.read()->value("SecretKey"), std::nullopt);
    EXPECT_EQ(later.unopened(), QStringList{"SecretKey"});
    // The second read meets the same unopened value and must not bring a second notice.
    later.read();
    const QStringList unopened = told.filter(u"无法解密"_s);
    ASSERT_EQ(unopened.size(), 1);  // once
    EXPECT_TRUE(unopened[0].contains(u"SecretKey"_s));
    EXPECT_TRUE(unopened[0].contains(u"重新输入API Key和Secret Key"_s));
    later.update({{"count", "2"}});
    // sealedLine holds the whole earlier file, both lines, so the sealed bytes must be unchanged
    // and count comes after them.
    EXPECT_TRUE(dir.read("set.dat").startsWith(sealedLine));  // not dropped
}

TEST_F(SettingsStoreTest, AStartDoesNotWaitForTheKeyStoreSecretsFollowWhenItAnswers) {
    store.update({{"token", "24.tok"}, {"APIKey", "ak"}, {"SecretKey", "sk"}});
    // It passes on the key that sealed the file, so the values will open once it is released.
    WaitingKeyStore waiting(masterKey);
    SecretProtector slow(waiting);
    // obtain() blocks on the semaphore away from this thread; on it, the test would never reach
    // the release.
    slow.fetchInBackground();
    SettingsStore started(dir.path(), slow);

    std::optional<SettingsFile> late;
    const std::optional<SettingsFile> now =
        started.readWithoutWaiting([&](const SettingsFile& opened) { late = opened; });
    ASSERT_TRUE(now);  // returned while the key store still waits
    // What is not sealed is there at once; the token counts as absent until the key arrives.
    EXPECT_EQ(now->value("APIKey"), "ak");
    EXPECT_EQ(now->value("token"), std::nullopt);
    EXPECT_FALSE(late);

    // The timer fires only while this thread handles events, so waitForSecrets() must keep them
    // running or the release would not come.
    QTimer::singleShot(30, [&] { waiting.release.release(); });
    started.waitForSecrets();  // e.g. the first recognition, which needs the key pair
    ASSERT_TRUE(late);
    EXPECT_EQ(late->value("token"), "24.tok");
    EXPECT_EQ(late->value("SecretKey"), "sk");
    started.waitForSecrets();  // nothing left: returns at once
}

// A key store's password window left open: whoever needs the key goes on with the key
// file after a moment, and what the key store sealed earlier opens once it answers.
TEST_F(SettingsStoreTest, APromptLeftOpenGivesWayToTheKeyFileAndLosesNoSealedValue) {
    store.update({{"token", "24.tok"}, {"APIKey", "ak"}, {"SecretKey", "sk"}});
    WaitingKeyStore waiting(masterKey);
    // This key differs from masterKey, so nothing already in set.dat opens with it.
    KeyFileMasterKey keyFile(dir.path("file/master.key"));
    keyFile.setNotice(u"正在等待输入密码"_s);
    waiting.standIn = &keyFile;
    SecretProtector slow(waiting);
    // Patience is in milliseconds and kept short so that the wait below ends soon.
    slow.setPatience(100);
    QStringList told;
    slow.setNoticeReceiver([&](const QString& notice) { told << notice; });
    slow.fetchInBackground();
    SettingsStore started(dir.path(), slow);
    QList<SettingsFile> handed;
    ASSERT_TRUE(started.readWithoutWaiting([&](const SettingsFile& f) { handed << f; }));

    started.waitForSecrets();  // returns though the key store still waits
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].value("SecretKey"), std::nullopt);
    EXPECT_TRUE(told.join('\n').contains(u"正在等待输入密码"_s)) << told.join('\n').toStdString();
    started.update({{"token", "24.new"}});  // sealed with the key file, no waiting
    EXPECT_TRUE(dir.read("set.dat").contains("SecretKey=v1:"));  // still there

    waiting.release.release();
    // The late answer arrives through the event loop. The loop ends at the second callback and
    // gives up after 200 rounds, about five seconds at most.
    for (int i = 0; i < 200 && handed.size() < 2; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    ASSERT_EQ(handed.size(), 2);
    // The two values were sealed with different keys, SecretKey with the key store's and the new
    // token with the key file's, and both must open now.
    EXPECT_EQ(handed[1].value("SecretKey"), "sk");
    EXPECT_EQ(handed[1].value("token"), "24.new");
    EXPECT_EQ(started.read()->value("SecretKey"), "sk");
}

TEST_F(SettingsStoreTest, AFailedSaveReportsTheSystemTextAndChangesNothing) {
    // The folder does not exist, and a save must fail with an error and not create it.
    SettingsStore nowhere(dir.path("missing-folder/"), protector);
    try {
        nowhere.update({{"count", "1"}});
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    EXPECT_FALSE(dir.exists("missing-folder"));
    EXPECT_EQ(nowhere.read(), std::nullopt);
}

}  // namespace
}  // namespace moye
