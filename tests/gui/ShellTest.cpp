/*
 * Starts and closes the real window over prepared folders and checks what it reads at start and
 * writes at shutdown. The settings live in set.dat: if the program folder has one, that folder is
 * the data folder, otherwise it is 墨叶OCR under the documents folder. Files, screen metrics and
 * service settings must therefore be in place before start(), and the counters are looked for on
 * disk only after stop(). Recognition runs against a fake service, so the counters can be raised
 * without a network.
 */
#include "app/StartupSettings.h"
#include "platform/LocalTime.h"
#include "support/ShellFixture.h"

#include "fakes/FakeService.h"
#include "intake/TestFiles.h"
#include "view/ImageView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

class Shell : public ShellFixture {
protected:
    // Destroyed before the base class members, the window among them; this works because TearDown
    // has already reset the window.
    FakeService cloud;

    void SetUp() override {
        settings.OcrServiceHost = cloud.address();
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on("/rest/2.0/ocr/v1/general_basic", {.body = R"({"words_result":[{"words":"a"}]})"});
    }
    // One picture recognised by itself, then as a batch of one.
    void recognizeTwice() {
        // Adds two to the day and total counts and one to the batch count. The answer No has to be
        // queued before Button17 is clicked, since the question comes up during that click.
        writeImage(dir.path("a.png"), solidPicture({40, 30}, QImage::Format_RGB32, Qt::white),
                   "PNG");
        open({dir.path("a.png")});
        click("Button2");
        dialogs.queueYesNo(false);  // the last entry is selected: start over? No
        click("Button17");
        tickUntilStopped("Timer3");
    }
};

TEST_F(Shell, FirstStartCreatesTheDocumentsFolderAndCountsFromZero) {
    start();
    EXPECT_TRUE(QFileInfo(documentsFolder + u"/墨叶OCR"_s).isDir());
    EXPECT_EQ(lines("Memo2"), QStringList{u"今天已识别0次，含批量识别0次，累计识别0次"_s});
    EXPECT_EQ(find<QComboBox>("ComboBox2")->count(), 1);
    EXPECT_EQ(find<QComboBox>("ComboBox2")->currentText(), u"新增错字替换表"_s);
    EXPECT_TRUE(find<ImageView>("Image1")->picture().isNull());
    EXPECT_FALSE(window->menuBar()->isVisible());

    // The start-up text, with the deploy settings in it, then one empty line.
    const QStringList memo1 = lines("Memo1");
    ASSERT_EQ(memo1.size(), 10);
    EXPECT_EQ(memo1[5], u"使用当中有什么问题可以联系：maker@example.org"_s);
    EXPECT_EQ(memo1[6], u"或者加 QQ群 获取新版本，群号：12345"_s);
    EXPECT_EQ(memo1[9], QString());

    stop();  // nothing counted: no set.dat is written
    EXPECT_FALSE(QFileInfo::exists(documentsFolder + u"/墨叶OCR/set.dat"_s));
}

TEST_F(Shell, SetDatInTheProgramFolderMakesItTheDataFolder) {
    dir.write("program/set.dat", "count=7\r\n");
    start();
    EXPECT_EQ(lines("Memo2"), QStringList{u"今天已识别0次，含批量识别0次，累计识别7次"_s});
    recognizeTwice();
    stop();
    // The stored 7 plus the two recognitions. The documents folder stays empty, without even the
    // 墨叶OCR folder that a first start creates.
    EXPECT_TRUE(dir.read("program/set.dat").startsWith("count=9\r\n"));
    EXPECT_TRUE(QDir(documentsFolder).isEmpty());
}

TEST_F(Shell, ATokenStoredTenSecondsAgoIsOneDayOld) {
    const qint64 now = localSeconds(clock.localNow());
    dir.mkdir(u"documents/墨叶OCR"_s);
    // The stored time is the end of the token's life, so the age is now - (time - TokenLifetime) =
    // 10 seconds, which is reported as 1 day.
    dir.write(u"documents/墨叶OCR/set.dat"_s,
              "token=24.abc\r\ntime=" + QByteArray::number(now - 10 + TokenLifetime) + "\r\n");
    start();
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), u"24.abc"_s);
    EXPECT_TRUE(lines("Memo2").constLast().endsWith(u"累计识别0次，上次token至今1天"_s));
}

TEST_F(Shell, TableFilesAreListedAsTheFileSystemReturnsThemAndTheFirstIsLoaded) {
    dir.mkdir(u"documents/墨叶OCR"_s);
    dir.write(u"documents/墨叶OCR/常用.txt"_s, u"错字=正确字\r\n己=已\r\n"_s.toUtf8());
    dir.write(u"documents/墨叶OCR/古籍.txt"_s, u"戍=戌\r\n"_s.toUtf8());
    dir.write(u"documents/墨叶OCR/notes.md"_s, "not a table");
    // The order depends on the file system, so the expected list comes from the same kind of
    // unsorted query rather than from fixed names.
    const QStringList listed =
        QDir(documentsFolder + u"/墨叶OCR"_s).entryList({"*.txt"}, QDir::Files, QDir::Unsorted);
    start();
    auto* combo = find<QComboBox>("ComboBox2");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), listed[0]);
    EXPECT_EQ(combo->itemText(1), listed[1]);
    EXPECT_EQ(combo->itemText(2), u"新增错字替换表"_s);
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(Shell, DpiScaleComesFromTheScreen) {
    struct Case {
        int dpi;
        bool pdfDpiBoxEnabled;
    };
    for (const Case& c : {Case{96, false}, Case{120, true}, Case{144, true}}) {
        // The window asks for the metrics through a callback, so each value is set before a new
        // window starts.
        metrics.logicalDpi = c.dpi;
        start();
        EXPECT_EQ(find<QCheckBox>("CheckBox17")->isEnabled(), c.pdfDpiBoxEnabled) << c.dpi;
        stop();
    }
}

TEST_F(Shell, ShutdownWritesTheCountersAndKeepsWhatElseTheFileHolds) {
    dir.write("program/set.dat", "count=2\r\nmystery=keep\r\ntoken=plain\r\ntime=1\r\n");
    start();
    // Taken from the fixture's set clock, so the expected day does not depend on when the test
    // runs.
    const qint64 today = dayNumber(clock.localNow().date());
    recognizeTwice();
    stop();
    const QByteArray disk = dir.read("program/set.dat");
    // The total goes from 2 to 4 in its old place, and the unknown key after it survives.
    EXPECT_TRUE(disk.startsWith("count=4\r\nmystery=keep\r\n"));
    const QByteArray days =
        "date=" + QByteArray::number(today) + "\r\nday_count=2\r\nday_count_piliang=1\r\n";
    EXPECT_TRUE(disk.contains(days));
    EXPECT_FALSE(disk.contains("plain"));  // the old plain token is sealed by this save
}

TEST_F(Shell, AFailedShutdownSaveNamesTheFileAndWhy) {
    start();
    // Without something counted, shutdown would have nothing to save and could not fail. The
    // dialogs of the recognition are then cleared, so that only the failure is left to count.
    recognizeTwice();
    dialogs.clear();
    QDir(dataFolder).removeRecursively();
    stop();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].text, u"无法保存设置文件 "_s +
                                           QDir::toNativeSeparators(dataFolder + u"set.dat"_s) +
                                           u"：文件或文件夹不存在"_s);
}

TEST_F(Shell, SealedSecretsAtStartSayOnceThatAKeyFileProtectsThem) {
    {
        // Seals with the fixture's master key, so the window's own protector can open the values.
        // Two secrets are stored, yet the notice may appear only once.
        SecretProtector writer(masterKey);
        dir.write("program/set.dat",
                  ("token=" + *writer.seal("token", "24.sealed") +
                   "\r\nmp3token=" + *writer.seal("mp3token", "m") + "\r\ntime=99999999999\r\n")
                      .toLatin1());
    }
    start();
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), u"24.sealed"_s);
    const QStringList memo2 = lines("Memo2");
    EXPECT_EQ(memo2.filter(u"密钥文件"_s).size(), 1);
}

}  // namespace
}  // namespace moye::test
