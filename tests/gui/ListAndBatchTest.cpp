/*
 * Tests the picture list and the batch that walks it, against a local fake of the recognition
 * service. Entries come from opened files or list files; a batch started with Button17 handles
 * them as Timer3 is fired by hand, sends requests to the fake and writes to Memo1, Memo2 and
 * Label11. Answers to dialogs are queued before the action that asks, and daily counters are
 * written before start(). Progress is therefore checked tick by tick, with a clock that the test
 * moves itself.
 */
#include "fakes/FakeService.h"
#include "intake/Entries.h"
#include "intake/TestFiles.h"
#include "ocr/Batch.h"
#include "support/Gb18030.h"
#include "support/ShellFixture.h"
#include "view/ImageView.h"

#include <poppler-qt6.h>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

// Units that are zero are left out, so 3601 has no minutes and 0 gives an empty text. The largest
// case is 7384 = 2 * 3600 + 3 * 60 + 4.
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
    // Three pictures in 30 seconds make 10 seconds each; the seven left need 70 seconds, which is
    // 1 minute 10. The closing texts below keep plain seconds, so 65 is not split into minutes.
    EXPECT_EQ(BatchTimeText(30, 3, 10), u"已用时间:30秒，剩余：1分10秒"_s);
    EXPECT_EQ(batchEndText(true, 4, 65), u"批量识别已经停止。总计识别4张，耗时：65秒"_s);
    EXPECT_EQ(batchEndText(false, 4, 65), u"批量识别已完成。总计识别4张，耗时：65秒"_s);
}

class ListAndBatch : public ShellFixture {
protected:
    FakeService cloud;

    // Points the program at the fake before any test calls start(), and prepares a token and a
    // one-line result. A test that needs another operation adds its own reply.
    void SetUp() override {
        settings.OcrServiceHost = cloud.address();
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on("/rest/2.0/ocr/v1/general_basic",
                 {.body = u"{\"words_result\":[{\"words\":\"文字\"}]}"_s.toUtf8()});
    }
    QListWidget* list() const { return find<QListWidget>("ListBox1"); }
    // Writes a white 40 by 30 PNG and returns its path. The size matters: tests tell a loaded
    // entry from a pasted picture by it.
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
    // Counts recognition calls only; the token request has another path prefix and would spoil the
    // numbers.
    int ocrRequests() const {
        int n = 0;
        for (const auto& r : cloud.requests())
            n += r.path.startsWith(u"/rest/"_s);
        return n;
    }
    // A finished batch shows in three places at once: the timer is off, the start button is usable
    // again and the stop button is not. A walk stuck halfway fails at least one of them.
    bool batchIdle() const {
        return !find<QTimer>("Timer3")->isActive() && find<QPushButton>("Button17")->isEnabled() &&
               !find<QPushButton>("Button20")->isEnabled();
    }
};

TEST_F(ListAndBatch, OpeningDeletingSavingAndLoadingTheList) {
    start();
    const QString book = dir.path("b.pdf");
    writePdf(book, {{QSizeF(200, 200), u"一"_s}, {QSizeF(200, 200), u"二"_s}});
    open({picture("a.png"), book, picture("c.png")});
    // A PDF is listed page by page, so three files give four entries, and the last one becomes the
    // current row.
    EXPECT_EQ(entries(), (QStringList{dir.path("a.png"), pageEntry(book, 1), pageEntry(book, 2),
                                      dir.path("c.png")}));
    EXPECT_EQ(list()->currentRow(), 3);
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"总计图片：4张"_s);

    // Saved with a byte-order mark after loading one, and read back the same.
    dir.write("list-gbk.txt",
              test::gb18030(dir.path("a.png") + u"\r\n\r\n"_s + pageEntry(book, 2) + u"\r\n"_s));
    dialogs.queueFiles({dir.path("list-gbk.txt")});
    choose("N34");
    // The blank line in the middle stays as an empty entry, while the final line break adds none.
    // The file is in GB18030 without a mark, unlike the next one. Loading leaves no row selected.
    EXPECT_EQ(entries(), (QStringList{dir.path("a.png"), QString(), pageEntry(book, 2)}));
    EXPECT_EQ(list()->currentRow(), -1);

    dir.write("list-bom.txt", "\xEF\xBB\xBF" + (dir.path("c.png") + u"\r\n"_s).toUtf8());
    dialogs.queueFiles({dir.path("list-bom.txt")});
    choose("N44");  // the pop-up item repeats the menu item
    // Opening adds to the loaded list instead of replacing it: the picture plus two pages are the
    // three lines saved below.
    open({book});
    dialogs.queueText(dir.path("saved.txt"));
    choose("N33");
    EXPECT_EQ(dir.read("saved.txt"),
              "\xEF\xBB\xBF" + (dir.path("c.png") + u"\r\n"_s + pageEntry(book, 1) + u"\r\n"_s +
                                pageEntry(book, 2) + u"\r\n"_s)
                                   .toUtf8());

    // Deleting the last of three selects and loads the new last one.
    clickEntry(2);
    dialogs.queueYesNo(true);
    choose("N19");
    EXPECT_EQ(list()->count(), 2);
    EXPECT_EQ(list()->currentRow(), 1);

    // Clean-up keeps page entries whose PDF is there.
    dir.write("list-gone.txt", (dir.path("gone.png") + u"\r\n"_s + pageEntry(book, 1)).toUtf8());
    dialogs.queueFiles({dir.path("list-gone.txt")});
    choose("N34");
    choose("N28");
    EXPECT_EQ(dialogs.texts().constLast(), u"清理完成，总共清理了1个无效文件名。"_s);
    EXPECT_EQ(entries(), QStringList{pageEntry(book, 1)});
}

TEST_F(ListAndBatch, TheListWidensUnderThePointerWhenUnlocked) {
    // 525 and 81 screen pixels at 120 DPI, whether the program or Qt scales the window.
    struct Case {
        double devicePixelRatio;
        int wide, narrow;  // in the window's own units
    };
    // Qt's units are screen pixels divided by the ratio: 525 / 1.25 is 420, and 81 / 1.25 is 64.8,
    // rounded to 65.
    for (const Case& c : {Case{1.0, 525, 81}, Case{1.25, 420, 65}}) {
        metrics = {120, 1920, 1920, c.devicePixelRatio};
        start();
        click("CheckBox8");  // unlock the list width
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        // The events are sent directly, so the result does not depend on where the real pointer
        // is. sendEvent returns after delivery, which is why the events can live on the stack.
        QApplication::sendEvent(list(), &enter);
        EXPECT_EQ(find<QSplitter>("Splitter1")->sizes().first(), c.wide);
        QApplication::sendEvent(list(), &leave);
        EXPECT_EQ(find<QSplitter>("Splitter1")->sizes().first(), c.narrow);
        stop();
    }
}

TEST_F(ListAndBatch, AFailedListFileSaysWhichFileAndWhat) {
    start();
    open({picture("a.png")});
    // The folder in this path does not exist, so both writing and reading fail with the same
    // system message.
    const QString nowhere = dir.path("gone/list.txt");
    dialogs.queueText(nowhere);
    choose("N33");
    EXPECT_EQ(
        dialogs.texts().constLast(),
        u"无法保存图片列表文件 "_s + QDir::toNativeSeparators(nowhere) + u"：文件或文件夹不存在"_s);
    dialogs.queueFiles({nowhere});
    choose("N34");
    EXPECT_EQ(
        dialogs.texts().constLast(),
        u"无法读取图片列表文件 "_s + QDir::toNativeSeparators(nowhere) + u"：文件或文件夹不存在"_s);
    EXPECT_EQ(entries(), QStringList{dir.path("a.png")});  // unchanged
}

TEST_F(ListAndBatch, EveryClickOnAnEntryAndTheKeyboardLoadIt) {
    start();
    const auto shown = [this] { return find<ImageView>("Image1")->picture().size(); };
    const QImage pasted = solidPicture({90, 70}, QImage::Format_RGB32, Qt::red);
    open({picture("a.png"), picture("b.png")});
    // The pasted picture replaces the one shown but leaves the list selection alone, so a return
    // to 40 by 30 proves that an entry was loaded.
    paste(pasted);
    ASSERT_EQ(shown(), QSize(90, 70));
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_EQ(shown(), QSize(40, 30));

    paste(pasted);
    // The current row does not change here, so a row-changed signal would stay silent; the click
    // itself has to load the entry.
    clickEntry(0);  // the entry already selected
    EXPECT_EQ(shown(), QSize(40, 30));
}

TEST_F(ListAndBatch, ABatchFramesEachEntryAndEnds) {
    start();
    open({picture("a.png")});
    // With a single entry the first is also the last, hence the question. Answering No still runs
    // the batch, on the selected entry.
    dialogs.queueYesNo(false);  // the last entry is selected: start over? No
    click("Button17");
    EXPECT_TRUE(dialogs.texts().contains(
        u"默认每天限批量识别50次，单个识别500次，如果添加了独立接口则不限量。注：接口免费申请，详情可看使用说明"_s));
    EXPECT_EQ(dialogs.shown().constLast().text, u"当前已经到最后一张，是否从第一张开始识别？"_s);
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"总计1张，批量识别进行中……"_s);
    tickUntilStopped("Timer3");
    // With frames on, an entry is written as its number, its path, the text, a closing line and a
    // line with one space; the end line follows after the last entry.
    EXPECT_EQ(lines("Memo1"), (QStringList{u"1"_s, dir.path("a.png"), u"文字"_s,
                                           u"-----------1识别结束----------------"_s, u" "_s,
                                           u"***批量识别结束***"_s}));
    EXPECT_TRUE(batchIdle());
    EXPECT_TRUE(find<QLabel>("Label11")->text().startsWith(u"批量识别已完成。总计识别1张"_s));
    // The counters are looked up in set.dat once the run has ended, so the window is stopped
    // first.
    stop();
    EXPECT_TRUE(setDat().contains("day_count_piliang=1\r\n"));
}

TEST_F(ListAndBatch, MissingAndDamagedEntriesAreReportedAndTheWalkGoesOn) {
    start();
    open({picture("a.png"), picture("b.png"), picture("c.png")});
    // The files are spoiled only after opening, so the list still holds them and the batch meets
    // the damage itself.
    dir.write("b.png", "damaged");
    QFile::remove(dir.path("c.png"));
    // Starting from the first entry avoids the question asked when the last one is selected.
    clickEntry(0);
    click("CheckBox11");  // no frames
    click("Button17");
    tickUntilStopped("Timer3");
    const QStringList memo = lines("Memo1");
    EXPECT_TRUE(memo.contains(u"文字"_s));
    EXPECT_EQ(memo.filter(u"2***图片无法载入***"_s).size(), 1);
    EXPECT_TRUE(memo.contains(u"3***图片文件不存在***"_s + dir.path("c.png")));
    EXPECT_TRUE(batchIdle());
    // Entries that failed are counted too: one recognised, one damaged and one missing make three.
    EXPECT_TRUE(find<QLabel>("Label11")->text().startsWith(u"批量识别已完成。总计识别3张"_s));
}

TEST_F(ListAndBatch, ProgressLineAndStop) {
    start();
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files << picture(u"p%1.png"_s.arg(i));
    open(files);
    dialogs.queueYesNo(true);  // the last entry is selected: start from the first
    click("Button17");
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"总计10张，批量识别进行中……"_s);
    for (int i = 0; i < 3; ++i) {
        // Time moves before each tick, so after three ticks 30 seconds have passed for three
        // pictures. The remaining seven are estimated at 70 seconds.
        clock.advanceMs(10000);
        tick("Timer3");
    }
    EXPECT_EQ(find<QLabel>("Label11")->text(),
              u"已识别：3张，总计图片：10张。已用时间:30秒，剩余：1分10秒"_s);
    click("Button20");
    EXPECT_EQ(lines("Memo1").constLast(), u"***已停止。"_s);
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"批量识别已经停止。总计识别3张，耗时：30秒"_s);
    EXPECT_TRUE(batchIdle());
    // Rows count from 0, so row 3 is the fourth picture, the first one not yet handled.
    EXPECT_EQ(list()->currentRow(), 3);  // a new batch goes on from there
}

TEST_F(ListAndBatch, ASearchablePdfKeepsThePagesDoneWhenTheBatchIsStopped) {
    // Line positions come from the operation that gives them; it takes its time.
    cloud.on("/rest/2.0/ocr/v1/general",
             {.body = uR"({"words_result":[{"words":"文字","location":)"
                      uR"({"left":2,"top":3,"width":30,"height":10}}]})"_s.toUtf8(),
              .delayMs = 300});
    start();
    const QString book = dir.path("b.pdf");
    writePdf(book, {{QSizeF(200, 150), u"一"_s}, {QSizeF(200, 150), u"二"_s}});
    open({picture("a.png"), book, picture("c.png")});
    clickEntry(0);

    // The refusal must come before the batch starts, as writing the output over this file would
    // destroy pages still to be read. The idle state and the zero requests confirm it.
    dialogs.queueText(book);  // the PDF the batch is about to read
    choose("PDF3");
    EXPECT_EQ(dialogs.texts().constLast(),
              u"可搜索PDF不能保存到列表中要识别的文件上，请换一个文件名。"_s);
    EXPECT_TRUE(batchIdle());
    EXPECT_EQ(ocrRequests(), 0);

    const QString pdf = dir.path("out.pdf");
    dialogs.queueText(pdf);
    choose("PDF3");
    EXPECT_FALSE(find<QAction>("PDF3")->isEnabled());
    tick("Timer3");  // the picture
    // Stopped while the first page of the book is being read: that page still goes in.
    QTimer::singleShot(100, window.get(), [this] { click("Button20"); });
    tick("Timer3");
    EXPECT_TRUE(batchIdle());
    EXPECT_TRUE(find<QAction>("PDF3")->isEnabled());
    // Two pages are the picture and the first page of the book; its second page and c.png were
    // never reached.
    EXPECT_TRUE(lines("Memo2").contains(u"可搜索PDF已保存："_s + pdf + u"（共2页）"_s))
        << lines("Memo2").join(u'\n').toStdString();
    const auto document = Poppler::Document::load(pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->numPages(), 2);
    // The recognised text must be extractable from the saved file, on the picture page as well as
    // on the page taken from the book.
    for (int page = 0; page < 2; ++page)
        EXPECT_EQ(document->page(page)->text(QRectF()).trimmed(), u"文字"_s);
    EXPECT_EQ(document->page(1)->pageSizeF(), QSizeF(200, 150));  // the book's page size
    // The basic operation has no place in this batch, since the page text is laid out by the
    // positions that only the other reply carries.
    for (const auto& request : cloud.requests())
        EXPECT_FALSE(request.path.endsWith(u"general_basic"_s));

    // A recognition after the batch asks for the text alone again.
    click("Button2");
    EXPECT_TRUE(cloud.requests().back().path.endsWith(u"general_basic"_s));
}

TEST_F(ListAndBatch, TheBatchCapStopsTheWalk) {
    // The last number is today's batch count. Starting at 49, one picture reaches the limit of 50
    // and the second entry is refused. The counters must be in place before start().
    countersToday(10, 10, 49);
    start();
    open({picture("a.png"), picture("b.png"), picture("c.png")});
    clickEntry(0);
    click("Button17");
    tickUntilStopped("Timer3");
    EXPECT_EQ(ocrRequests(), 1);
    EXPECT_TRUE(batchIdle());
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"批量识别已停止"_s);
    EXPECT_TRUE(lines("Memo2").contains(
        u"当天批量识别已达50次请明天再识别。或添加独立接口（免费5万次每天）"_s));

    // The limit is also checked when a batch is started, so the timer stays off and the request
    // count stays at 1.
    click("Button17");  // refused at the start now
    EXPECT_FALSE(find<QTimer>("Timer3")->isActive());
    EXPECT_EQ(ocrRequests(), 1);
}

// Every way the recognition routine returns before sending: the walk goes on to the
// end of the list instead of hanging on a busy flag.
TEST_F(ListAndBatch, ARefusedEntryNeverHoldsTheWalk) {
    struct Case {
        const char* name;
        std::function<void()> beforeStart;  // set.dat as a previous run left it
        std::function<void()> arrange;      // the controls, once the list is open
        int sent;                           // requests the batch makes
        QString refusal;                    // the line or message each refused entry gets
        bool inMemo2;  // the refusal is a line of the lower pane, else a message box
    };
    const auto nothing = [] {};
    const QList<Case> cases = {
        {"daily cap reached during the batch", [this] { countersToday(499, 499, 0); }, nothing, 1,
         u"今天识别已达500次，请明天再识别。或添加独立接口（免费5万次每天）"_s, true},
        {"rare characters on the shared pair", nothing, [this] { click("CheckBox1"); }, 0,
         u"生僻字识别百度没有提供免费额度，请添加百度独立接口自行付费使用，添加接口方式请参看文件夹内的使用说明。"_s,
         true},
        {"column mode with too small an interval", nothing,
         [this] {
             click("CheckBox3");
             type("Edit5", u"10"_s);
         },
         0, u"在勾选按列提交时，水平间隔的数值不能小于15"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake and the dialog record outlive a single run, so both are emptied to count this
        // case alone.
        cloud.clearRequests();
        dialogs.clear();
        c.beforeStart();
        start();
        open({picture("a.png"), picture("b.png"), picture("c.png")});
        clickEntry(0);
        // Comes after the list is open and before the batch starts, so the refusal is met by each
        // entry during the walk.
        c.arrange();
        click("Button17");
        tickUntilStopped("Timer3", 20);
        EXPECT_TRUE(batchIdle());
        EXPECT_EQ(lines("Memo1").constLast(), u"***批量识别结束***"_s);
        EXPECT_TRUE(find<QLabel>("Label11")->text().startsWith(u"批量识别已完成。总计识别3张"_s));
        EXPECT_EQ(ocrRequests(), c.sent);
        const QStringList refusals =
            c.inMemo2 ? lines("Memo2").filter(c.refusal) : dialogs.texts().filter(c.refusal);
        EXPECT_EQ(refusals.size(), 3 - c.sent);
        stop();
        // Removed after stop(), so that counters left by this case cannot cause refusals in the
        // next one.
        QFile::remove(dataFolder + u"set.dat"_s);
    }
}

TEST_F(ListAndBatch, AnEntryOfAnotherKindWithNoPictureBeforeIt) {
    start();
    dir.write("scan.tif", "II*");
    // The entry is listed although its format is refused, so the batch has something to walk but
    // no picture to send. It must say so and end without a request.
    open({dir.path("scan.tif")});  // not loaded: nothing to recognise
    EXPECT_EQ(dialogs.texts().constLast(),
              u"不支持的文件格式，目前仅支持jpg,png,gif,bmp,pdf格式"_s);
    dialogs.queueYesNo(false);  // the last entry is selected: start over? No
    click("Button17");
    tickUntilStopped("Timer3", 20);
    EXPECT_TRUE(batchIdle());
    EXPECT_EQ(dialogs.texts().constLast(), u"请先粘贴或者导入或者选择图片"_s);
    EXPECT_EQ(ocrRequests(), 0);
}

}  // namespace
}  // namespace moye::test
