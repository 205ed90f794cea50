#include "fakes/FakeService.h"
#include "gui/ShellFixture.h"
#include "intake/Entries.h"
#include "intake/TestFiles.h"
#include "ocr/Batch.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStringEncoder>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

TEST(Batch, FormatDurationAndTheEstimate) {
    const QList<std::pair<qint64, QString>> cases = {{0, u""_s},
                                                     {59, u"59秒"_s},
                                                     {60, u"1分钟"_s},
                                                     {61, u"1分1秒"_s},
                                                     {70, u"1分10秒"_s},
                                                     {3600, u"1小时"_s},
                                                     {3601, u"1小时1秒"_s},
                                                     {3660, u"1小时1分钟"_s},
                                                     {7384, u"2小时3分4秒"_s}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatDuration(seconds), text) << seconds;
    EXPECT_EQ(BatchTimeText(30, 3, 10), u"已用时间:30秒，剩余：1分10秒"_s);
    EXPECT_EQ(batchEndText(true, 4, 65), u"批量识别已经停止。总计识别4张，耗时：65秒"_s);
    EXPECT_EQ(batchEndText(false, 4, 65), u"批量识别已完成。总计识别4张，耗时：65秒"_s);
}

class ListAndBatch : public ShellFixture {
protected:
    FakeService cloud;

    void SetUp() override {
        settings.OcrServiceHost = cloud.address();
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on("/rest/2.0/ocr/v1/general_basic",
                 {.body = u"{\"words_result\":[{\"words\":\"文字\"}]}"_s.toUtf8()});
        start();
    }
    QListWidget* list() const { return find<QListWidget>("ListBox1"); }
    QString picture(const QString& name) {
        writeImage(dir.path(name), solidPicture({40, 30}, QImage::Format_RGB32, Qt::white), "PNG");
        return dir.path(name);
    }
    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }
    void open(const QStringList& files) {
        dialogs.queueFiles(files);
        window->Button5Click();
    }
    void runBatch() {
        for (int guard = 0; guard < 100 && find<QTimer>("Timer3")->isActive(); ++guard)
            window->Timer3Timer();
    }
};

TEST_F(ListAndBatch, OpeningDeletingSavingAndLoadingTheList) {
    const QString book = dir.path("b.pdf");
    writePdf(book, {{QSizeF(200, 200), u"一"_s}, {QSizeF(200, 200), u"二"_s}});
    open({picture("a.png"), book, picture("c.png")});
    EXPECT_EQ(entries(), (QStringList{dir.path("a.png"), pageEntry(book, 1), pageEntry(book, 2),
                                      dir.path("c.png")}));
    EXPECT_EQ(list()->currentRow(), 3);
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"总计图片：4张"_s);

    // Saved with a byte-order mark after loading one, and read back the same.
    QStringEncoder gbk("GB18030");
    dir.write("list-gbk.txt",
              QByteArray(gbk(dir.path("a.png") + u"\r\n\r\n"_s + pageEntry(book, 2) + u"\r\n"_s)));
    dialogs.queueFiles({dir.path("list-gbk.txt")});
    window->N34Click();
    EXPECT_EQ(entries(), (QStringList{dir.path("a.png"), QString(), pageEntry(book, 2)}));
    EXPECT_EQ(list()->currentRow(), -1);

    dir.write("list-bom.txt", "\xEF\xBB\xBF" + (dir.path("c.png") + u"\r\n"_s).toUtf8());
    dialogs.queueFiles({dir.path("list-bom.txt")});
    window->N34Click();
    open({book});
    dialogs.queueText(dir.path("saved.txt"));
    window->N33Click();
    EXPECT_EQ(dir.read("saved.txt"),
              "\xEF\xBB\xBF" + (dir.path("c.png") + u"\r\n"_s + pageEntry(book, 1) + u"\r\n"_s +
                                pageEntry(book, 2) + u"\r\n"_s)
                                   .toUtf8());

    // Deleting the last of three selects and loads the new last one.
    list()->setCurrentRow(2);
    dialogs.queueYesNo(true);
    window->N19Click();
    EXPECT_EQ(list()->count(), 2);
    EXPECT_EQ(list()->currentRow(), 1);

    // Clean-up keeps page entries whose PDF is there.
    list()->addItem(dir.path("gone.png"));
    window->N28Click();
    EXPECT_EQ(dialogs.texts().constLast(), u"清理完成，总共清理了1个无效文件名。"_s);
    EXPECT_EQ(list()->count(), 2);
}

TEST_F(ListAndBatch, TheListWidensUnderThePointerWhenUnlocked) {
    metrics.logicalDpi = 120;
    stop();
    start();
    window->show();
    find<QCheckBox>("CheckBox8")->setChecked(false);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(list(), &enter);
    EXPECT_EQ(find<QSplitter>("Splitter1")->sizes().first(), 525);
    QApplication::sendEvent(list(), &leave);
    EXPECT_EQ(find<QSplitter>("Splitter1")->sizes().first(), 81);
}

TEST_F(ListAndBatch, ABatchFramesEachEntryAndEnds) {
    open({picture("a.png")});
    dialogs.queueYesNo(false);  // the last entry is selected: start over? No
    window->Button17Click();
    EXPECT_TRUE(dialogs.texts().contains(
        u"默认每天限批量识别50次，单个识别500次，如果添加了独立接口则不限量。注：接口免费申请，详情可看使用说明"_s));
    EXPECT_EQ(dialogs.shown().constLast().text, u"当前已经到最后一张，是否从第一张开始识别？"_s);
    runBatch();
    EXPECT_EQ(lines("Memo1"), (QStringList{u"1"_s, dir.path("a.png"), u"文字"_s,
                                           u"-----------1识别结束----------------"_s, u" "_s,
                                           u"***批量识别结束***"_s}));
    EXPECT_EQ(window->state().counters.day_count_piliang, 1);
    EXPECT_TRUE(find<QPushButton>("Button17")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("Button20")->isEnabled());
}

TEST_F(ListAndBatch, MissingAndDamagedEntriesAreReportedAndTheWalkGoesOn) {
    open({picture("a.png"), picture("b.png"), picture("c.png")});
    dir.write("b.png", "damaged");
    QFile::remove(dir.path("c.png"));
    list()->setCurrentRow(0);
    find<QCheckBox>("CheckBox11")->setChecked(true);  // no frames
    window->Button17Click();
    runBatch();
    const QStringList memo = lines("Memo1");
    EXPECT_TRUE(memo.contains(u"文字"_s));
    EXPECT_EQ(memo.filter(u"2***图片无法载入***"_s).size(), 1);
    EXPECT_TRUE(memo.contains(u"3***图片文件不存在***"_s + dir.path("c.png")));
    EXPECT_EQ(window->state().BatchDoneCount, 3);
    EXPECT_FALSE(window->state().RecognitionBusy);
}

TEST_F(ListAndBatch, ProgressLineCapAndTheStartOverQuestion) {
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files << picture(u"p%1.png"_s.arg(i));
    open(files);
    dialogs.queueYesNo(true);  // the last entry is selected: start from the first
    window->Button17Click();
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"总计10张，批量识别进行中……"_s);
    for (int i = 0; i < 3; ++i) {
        clock.advanceMs(10000);
        window->Timer3Timer();
    }
    EXPECT_EQ(find<QLabel>("Label11")->text(),
              u"已识别：3张，总计图片：10张。已用时间:30秒，剩余：1分10秒"_s);
    window->Button20Click();
    EXPECT_EQ(lines("Memo1").constLast(), u"***已停止。"_s);

    // The batch cap of the shared pair at the cloud.
    window->state().counters.day_count_piliang = 49;
    window->Button17Click();
    window->Timer3Timer();
    window->Timer3Timer();
    EXPECT_FALSE(find<QTimer>("Timer3")->isActive());
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"批量识别已停止"_s);
    EXPECT_EQ(window->state().counters.day_count_piliang, 50);
}

}  // namespace
}  // namespace moye::test
