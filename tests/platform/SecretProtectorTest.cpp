#include "platform/SecretProtector.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QFile>

namespace moye {
namespace {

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

TEST(SystemMasterKey, FallsBackToTheKeyFileWhenNoKeyStoreAnswers) {
    test::TempDir dir;
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path("no-bus").toUtf8());
    SystemMasterKey key("moye_ocr_test", dir.path("master.key"));
    KeyStoreState told{};
    SecretProtector protector(key);
    protector.onKeySource = [&](KeyStoreState s) { told = s; };
    const auto sealed = protector.seal("token", "t");
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(told, KeyStoreState::KeyFile);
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
    EXPECT_FALSE(dir.exists("master.key"));
    const auto again = SystemMasterKey("moye_ocr_test", dir.path("master.key")).obtain();
    EXPECT_EQ(again.state, KeyStoreState::KeyStore);
    EXPECT_EQ(again.key, first.key);
}

TEST(SystemMasterKeyKeyring, ALockedKeyStoreRefusesAndNothingIsSealed) {
    if (qEnvironmentVariable("MOYE_TEST_KEYRING") != "locked")
        GTEST_SKIP() << "needs a session bus with a locked keyring";
    test::TempDir dir;
    SystemMasterKey key("moye_ocr_test", dir.path("master.key"));
    SecretProtector protector(key);
    EXPECT_EQ(protector.seal("token", "t"), std::nullopt);
    EXPECT_FALSE(dir.exists("master.key"));  // a refusing key store is not bypassed
}

}  // namespace
}  // namespace moye
