// The program's key store calls go through the module beside it (app/KeyStoreBridge.cpp):
// with the module they reach the key store; without it, or with a copy cut short, the key
// file keeps the master key, the notice names the module, and nothing is kept in the clear.
#include "platform/SecretProtector.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Runs under tests/smoke/with_keyring.sh unlocked, the module beside the test.
TEST(KeyStoreModule, CarriesTheCallsToTheKeyStore) {
    if (qEnvironmentVariable("MOYE_TEST_KEYRING") != "unlocked")
        GTEST_SKIP() << "needs a session bus with an unlocked keyring";
    test::TempDir dir;
    const auto first = SystemMasterKey("moye_ocr_test", dir.path("master.key")).obtain();
    EXPECT_EQ(first.state, KeyStoreState::KeyStore) << first.notices.join('\n').toStdString();
    EXPECT_EQ(first.key.size(), 32);
    const auto again = SystemMasterKey("moye_ocr_test", dir.path("master.key")).obtain();
    EXPECT_EQ(again.key, first.key);
    EXPECT_FALSE(dir.exists("master.key"));
}

// Run by the next test in a copy of this program in a folder of its own.
TEST(KeyStoreModuleAlone, TheKeyFileTakesItsPlace) {
    const QString keyFile = qEnvironmentVariable("MOYE_TEST_KEY_FILE");
    if (keyFile.isEmpty())
        GTEST_SKIP() << "run by KeyStoreModule.MissingOrDamagedGivesWayToTheKeyFile";
    SystemMasterKey source(u"moye_ocr_test"_s, keyFile);
    SecretProtector protector(source);
    QStringList told;
    protector.setNoticeReceiver([&](const QString& notice) { told << notice; });
    const std::optional<QString> sealed = protector.seal(u"SecretKey"_s, u"sk-alone"_s);
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(SecretProtector::isSealed(*sealed));
    EXPECT_FALSE(sealed->contains(u"sk-alone"_s));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(u"libmoye_keystore.so"_s)) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(u"密钥文件"_s)) << told[0].toStdString();
    QFile file(keyFile);
    EXPECT_EQ(file.size(), 32);
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // The next start, still without the module, opens it with the same key file.
    SystemMasterKey again(u"moye_ocr_test"_s, keyFile);
    EXPECT_EQ(SecretProtector(again).unseal(u"SecretKey"_s, *sealed), u"sk-alone"_s);
}

TEST(KeyStoreModule, MissingOrDamagedGivesWayToTheKeyFile) {
    const QString self = QCoreApplication::applicationFilePath();
    const QString module = QCoreApplication::applicationDirPath() + u"/libmoye_keystore.so"_s;
    ASSERT_TRUE(QFile::exists(module)) << "the module is not beside the test";
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "missing");
        test::TempDir dir;
        const QString alone = dir.mkdir(u"alone"_s);
        ASSERT_TRUE(QFile::copy(self, alone + u"/keystore_module_test"_s));
        if (damaged) {
            QFile whole(module);
            ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
            dir.write(u"alone/libmoye_keystore.so"_s, whole.read(whole.size() / 3));
            ASSERT_TRUE(
                QFile::copy(module + u".sha256"_s, alone + u"/libmoye_keystore.so.sha256"_s));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"MOYE_TEST_KEY_FILE"_s, dir.path(u"master.key"_s));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(alone + u"/keystore_module_test"_s,
                    {u"--gtest_filter=KeyStoreModuleAlone.*"_s});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

}  // namespace
}  // namespace moye
