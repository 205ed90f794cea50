#include "launcher/Launcher.h"
#include "launcher/LauncherWindow.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(Launcher, MainProgramLiesInBinBesideTheLauncher) {
    EXPECT_EQ(mainProgramPath(u"/opt/墨叶 OCR"_s), u"/opt/墨叶 OCR/bin/moye_ocr"_s);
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
