/*
 * Checks how deployment settings are layered and parsed. Values from deploy.ini in the directory
 * given to load() replace the built-in ones, and the file named by MOYE_DEPLOY_INI is laid over
 * both. The variable belongs to the whole process, so the tests clear it before loading from their
 * temporary directory; a leftover value would change the result.
 */
#include "platform/DeploySettings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace moye {
namespace {

TEST(DeploySettings, IniBesideTheProgramThenTheNamedFileOverrideTheBuiltInValues) {
    test::TempDir dir;
    dir.write("deploy.ini", "ContactAddress=team@example.org\nSupportGroupNumber=123\n");
    dir.write("override.ini", "SupportGroupNumber=456\n");

    qunsetenv("MOYE_DEPLOY_INI");
    DeploySettings beside = DeploySettings::load(dir.path());
    EXPECT_EQ(beside.ContactAddress, "team@example.org");
    EXPECT_EQ(beside.SupportGroupNumber, "123");
    EXPECT_EQ(beside.ProviderConsoleAddress, DeploySettings::builtIn().ProviderConsoleAddress);

    // The layers merge key by key: override.ini holds just the number, so 456 replaces 123 while
    // the address from deploy.ini stays.
    qputenv("MOYE_DEPLOY_INI", dir.path("override.ini").toUtf8());
    DeploySettings named = DeploySettings::load(dir.path());
    qunsetenv("MOYE_DEPLOY_INI");
    EXPECT_EQ(named.ContactAddress, "team@example.org");
    EXPECT_EQ(named.SupportGroupNumber, "456");
}

TEST(DeploySettings, AValueIsEverythingAfterTheFirstEqualsSign) {
    test::TempDir dir;
    dir.write("deploy.ini",
              "\xEF\xBB\xBF[General]\r\n"
              "SupportGroupName=Moye, group\r\n"
              "SupportGroupNumber=123;456\r\n"
              "ContactAddress=a=b@example.org # desk\r\n"
              " MakerWebSite =https://example.org/?a=1&b=2\n"
              "ProductWebAddress=\"墨叶\"\n"
              "; comment line\n"
              "#ProviderConsoleAddress=never\n"
              "=no name\n");
    qunsetenv("MOYE_DEPLOY_INI");
    const DeploySettings s = DeploySettings::load(dir.path());
    EXPECT_EQ(s.SupportGroupName, "Moye, group");
    EXPECT_EQ(s.SupportGroupNumber, "123;456");
    // The first = splits name from value, so the second one stays, and a # inside a value starts
    // no comment.
    EXPECT_EQ(s.ContactAddress, "a=b@example.org # desk");
    EXPECT_EQ(s.MakerWebSite, "https://example.org/?a=1&b=2");
    EXPECT_EQ(s.ProductWebAddress, QStringLiteral("\"墨叶\""));
    // Had the line beginning with # been read, this would be "never".
    EXPECT_EQ(s.ProviderConsoleAddress, DeploySettings::builtIn().ProviderConsoleAddress);
}

TEST(DeploySettings, MissingFilesLeaveTheBuiltInValues) {
    test::TempDir dir;
    qunsetenv("MOYE_DEPLOY_INI");
    EXPECT_EQ(DeploySettings::load(dir.path()).ContactAddress,
              DeploySettings::builtIn().ContactAddress);
}

}  // namespace
}  // namespace moye
