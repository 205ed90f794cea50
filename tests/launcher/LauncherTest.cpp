#include "launcher/Launcher.h"
#include "launcher/LauncherWindow.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(Launcher, MainProgramLiesInBinBesideTheLauncher) {
    EXPECT_EQ(mainProgramPath(u"/opt/墨叶 OCR"_s), u"/opt/墨叶 OCR/bin/moye_ocr"_s);
}

TEST(Launcher, ReadsTheDeploySettingsInTheMainProgramsFolder) {
    test::TempDir dir;
    dir.mkdir("bin");
    dir.write("bin/deploy.ini", "ContactAddress=bin@example.org\n");
    dir.write("deploy.ini", "ContactAddress=top@example.org\nMakerWebSite=https://top\n");
    qunsetenv("MOYE_DEPLOY_INI");
    const DeploySettings s = launcherSettings(dir.path());
    EXPECT_EQ(s.ContactAddress, u"bin@example.org"_s);
    EXPECT_EQ(s.MakerWebSite, DeploySettings::builtIn().MakerWebSite);
}

TEST(Launcher, AnEmptyContactSettingLeavesItsPartOut) {
    struct Case {
        QString address, site, text;
    };
    const QList<Case> cases = {
        {u"m@example.org"_s, u"https://example.org"_s,
         u"您可联系邮件m@example.org 或者访问网站 https://example.org 以获得新版本。"_s},
        {u"m@example.org"_s, {}, u"您可联系邮件m@example.org 以获得新版本。"_s},
        {{}, u"https://example.org"_s, u"您可访问网站 https://example.org 以获得新版本。"_s},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        DeploySettings settings;
        settings.ContactAddress = c.address;
        settings.MakerWebSite = c.site;
        EXPECT_EQ(contactText(settings), c.text) << c.text.toStdString();
    }
}

TEST(Launcher, MessageWindowExplainsTheMissingProgram) {
    DeploySettings settings;
    settings.ContactAddress = "maker@example.org";
    settings.MakerWebSite = "https://example.org";
    LauncherWindow window(settings);
    EXPECT_EQ(window.windowTitle(), u"提示"_s);
    EXPECT_EQ(window.findChild<QLabel*>("Label1")->text(),
              u"在bin文件夹内的 moye_ocr 不存在，程序无法启动。"_s);
    EXPECT_EQ(window.findChild<QLabel*>("Label2")->text(),
              u"您可联系邮件maker@example.org 或者访问网站 https://example.org 以获得新版本。"_s);
    auto* ok = window.findChild<QPushButton*>("Button1");
    EXPECT_EQ(ok->text(), u"确定"_s);
    window.show();
    ok->click();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace moye
