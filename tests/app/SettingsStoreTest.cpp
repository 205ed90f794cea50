#include "app/SettingsStore.h"

#include "platform/Error.h"
#include "platform/SecretProtector.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

class RefusingKeyStore final : public MasterKeySource {
public:
    Result obtain() override { return {{}, KeyStoreState::Refused}; }
};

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
    const QString sealed = QString::fromLatin1(dir.read("set.dat")).section('=', 1).trimmed();
    dir.write("set.dat", ("mp3token=" + sealed + "\r\n").toLatin1());
    EXPECT_EQ(store.read()->value("mp3token"), std::nullopt);
}

TEST_F(SettingsStoreTest, RefusingKeyStoreWritesNoSecretInTheClear) {
    RefusingKeyStore refusing;
    SecretProtector locked(refusing);
    SettingsStore lockedStore(dir.path(), locked);
    dir.write("set.dat", "token=old\r\n");
    const QStringList kept = lockedStore.update({{"token", "new-tok"}, {"time", "5"}});
    EXPECT_EQ(kept, QStringList{"token"});
    EXPECT_EQ(dir.read("set.dat"), "time=5\r\n");
}

TEST_F(SettingsStoreTest, AFailedSaveReportsTheSystemTextAndChangesNothing) {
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
