/*
 * Runs the recognition window against a fake HTTP service and checks what the user sees next to
 * what was sent. The usual path is to register replies by path, start the window, paste a white
 * picture, work the controls by object name, then compare the two text panes, the dialogs, the
 * counters and the recorded requests. Hosts, stored settings and a network override are put in
 * place before start(). Column passes move on when the test ticks Timer1, so no test waits for
 * real time. Two tests replace the fake service with the embedded one, with and without its
 * module.
 */
#include "engine/LocalOcrService.h"
#include "engine/TestPages.h"
#include "fakes/FakeService.h"
#include "net/LocalNetworkAccess.h"
#include "net/ModuleService.h"
#include "ocr/Recognition.h"
#include "support/ShellFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

// QImage leaves the pixels of a new picture uninitialised, so the fill is what makes the content
// the same on each run.
QImage white(QSize size) {
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(Qt::white);
    return picture;
}

// Fixture for the tests below: both hosts point at one fake service, so token and recognition
// requests land in the same record.
class Recognition : public ShellFixture {
protected:
    FakeService cloud;
    // The path requested while no mode box is ticked. A test that needs another answer registers
    // this path again, and the newer reply takes the place of the one from SetUp.
    const QString ocrPath = u"/rest/2.0/ocr/v1/general_basic"_s;

    // The standard reply holds two entries, which shows how they are laid out: an ordinary
    // recognition gives two lines, 甲乙 and 丙, while a column pass joins them into one labelled
    // line, 甲乙X丙.
    void SetUp() override {
        settings.OcrServiceHost = cloud.address();
        settings.CloudServiceHost = cloud.address();
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on(
            ocrPath,
            {.body = u"{\"words_result\":[{\"words\":\"甲乙\"},{\"words\":\"丙\"}],\"log_id\":1}"_s
                         .toUtf8()});
    }
    // 310 pixels: a marker every 100 leaves the last one inside the picture.
    void startWithPicture(QSize size = {310, 100}) {
        start();
        paste(white(size));
    }
    // The token request goes to /oauth/ and is left out, so sizes and indexes here count
    // recognitions alone. Each call copies the record as it stands, so call it again after a
    // further click.
    std::vector<FakeService::Request> ocrRequests() const {
        std::vector<FakeService::Request> out;
        for (const auto& r : cloud.requests())
            if (r.path.startsWith(u"/rest/"_s))
                out.push_back(r);
        return out;
    }
    // A marker grid of the given interval from the left edge; typing it ticks column mode.
    void columnsEvery(int interval) { type("Edit5", QString::number(interval)); }
    // Edit7 holds the position, counted from the left, of the column to be sent next. With three
    // columns it reads 2 after the first, 4 when none is left, and 1 again once the pass has
    // ended.
    QString edit7() const { return find<QLineEdit>("Edit7")->text(); }
};

TEST_F(Recognition, OrdinaryLinesStatisticsAndCounters) {
    startWithPicture();
    click("Button2");
    EXPECT_EQ(lines("Memo1"), (QStringList{u"甲乙"_s, u"丙"_s}));
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"识别完毕，用时"_s));
    EXPECT_TRUE(lines("Memo2").constLast().endsWith(u"今天识别1次，累计识别1次。"_s));
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), u"tok"_s);  // fetched first
    ASSERT_EQ(ocrRequests().size(), 1u);
    EXPECT_EQ(ocrRequests()[0].query, u"access_token=tok"_s);
    // The picture comes earlier in the body, so the language parameter can be checked at the end
    // without decoding the rest.
    EXPECT_TRUE(ocrRequests()[0].body.endsWith("&language_type=CHN_ENG"));
    EXPECT_EQ(ocrRequests()[0].picture().size(), QSize(310, 100));
    EXPECT_TRUE(find<QPushButton>("Button2")->isEnabled());

    choose("N7");  // the menu item repeats the button
    EXPECT_EQ(ocrRequests().size(), 2u);
    stop();  // the counters are kept for the next start
    EXPECT_TRUE(setDat().contains("count=2\r\n"));
}

TEST_F(Recognition, NothingIsSentWithoutAPicture) {
    start();
    click("Button2");
    EXPECT_EQ(dialogs.texts(), QStringList{u"请先粘贴或者导入或者选择图片"_s});
    EXPECT_TRUE(ocrRequests().empty());
}

// With 310 pixels and an interval of 100 the markers stand at 0, 100, 200 and 300, which makes
// three strips; the last 10 pixels belong to none. The click sends the first strip and two ticks
// send the others. The third tick finds Edit7 at 4, sends nothing and closes the pass.
TEST_F(Recognition, AColumnPassSendsEachStripThenEnds) {
    startWithPicture();
    columnsEvery(100);
    EXPECT_TRUE(find<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_EQ(find<QLabel>("Label9")->text(), u"3"_s);
    click("Button2");
    EXPECT_TRUE(find<QTimer>("Timer1")->isActive());
    EXPECT_EQ(edit7(), u"2"_s);
    tick("Timer1");
    tick("Timer1");
    EXPECT_EQ(edit7(), u"4"_s);
    tick("Timer1");  // past the last column: the end of the pass
    EXPECT_FALSE(find<QTimer>("Timer1")->isActive());
    EXPECT_EQ(edit7(), u"1"_s);
    ASSERT_EQ(ocrRequests().size(), 3u);
    // A strip is as wide as the interval and as high as the whole picture.
    for (const auto& request : ocrRequests())
        EXPECT_EQ(request.picture().size(), QSize(100, 100));
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"按列识别完毕。本次识别3列，"_s));
    // Right to left: the rightmost column is the first line.
    EXPECT_EQ(lines("Memo1").mid(0, 3),
              (QStringList{u"列1 甲乙X丙"_s, u"列2 甲乙X丙"_s, u"列3 甲乙X丙"_s}));
}

// Edit7 counts from the left but the labels count from the right, so position 3 of 3 gives the
// line labelled 列1.
TEST_F(Recognition, ATypedColumnNumberIsWhereThePassGoesOn) {
    startWithPicture();
    columnsEvery(100);
    click("CheckBox4");  // single step
    type("Edit7", u"3"_s);
    click("Button2");
    ASSERT_EQ(ocrRequests().size(), 1u);
    EXPECT_EQ(lines("Memo1").constFirst(), u"列1 甲乙X丙"_s);  // the rightmost
    EXPECT_EQ(edit7(), u"4"_s);
    EXPECT_FALSE(find<QCheckBox>("CheckBox4")->isChecked());  // one step only
    click("Button2");  // nothing left: the pass ends without sending
    EXPECT_EQ(ocrRequests().size(), 1u);
    // The report says 3 columns although one request was sent: the figure agrees with the position
    // reached, 4 - 1, and not with the number of requests.
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"按列识别完毕。本次识别3列，"_s));
}

// Unticking the mode box closes the pass as its natural end does: the timer stops, the report is
// written and Edit7 returns to 1. One column had been sent by the click, hence the count of 1.
TEST_F(Recognition, LeavingColumnModeEndsTheRunningPass) {
    startWithPicture();
    columnsEvery(100);
    click("Button2");
    ASSERT_TRUE(find<QTimer>("Timer1")->isActive());
    click("CheckBox3");
    EXPECT_FALSE(find<QTimer>("Timer1")->isActive());
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"按列识别完毕。本次识别1列，"_s));
    EXPECT_EQ(edit7(), u"1"_s);
}

TEST_F(Recognition, AnIntervalSetWithoutColumnModeOffersIt) {
    startWithPicture();
    columnsEvery(100);
    click("CheckBox3");  // off again; the interval stays
    // The answer has to be queued before the click, because the question is asked while the click
    // is being handled.
    dialogs.queueYesNo(false);
    click("Button2");
    EXPECT_EQ(dialogs.shown().constLast().text,
              u"设置了垂直间隔但没有勾选按列识别，是否勾选按列识别？"_s);
    ASSERT_EQ(ocrRequests().size(), 1u);
    EXPECT_EQ(ocrRequests()[0].picture().size(), QSize(310, 100));  // the whole picture
    // Yes ticks the box and goes on within the same click, so the second request is already a
    // strip and not the whole picture.
    dialogs.queueYesNo(true);
    click("Button2");
    EXPECT_TRUE(find<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_EQ(ocrRequests()[1].picture().size(), QSize(100, 100));
}

TEST_F(Recognition, IntervalUnder15IsRefusedInColumnMode) {
    startWithPicture();
    columnsEvery(14);
    click("Button2");
    EXPECT_EQ(dialogs.texts().constLast(), u"在勾选按列提交时，水平间隔的数值不能小于15"_s);
    EXPECT_TRUE(ocrRequests().empty());
    columnsEvery(15);
    click("Button2");
    // An interval of 15 cuts the picture into some twenty strips, yet one request is expected: the
    // click sends the first strip and the test gives no tick for the rest.
    EXPECT_EQ(ocrRequests().size(), 1u);
}

TEST_F(Recognition, AnEmptyColumnIsSentOnceMoreThenPassedOver) {
    cloud.on(ocrPath, {.body = R"({"words_result":[],"words_result_num":0,"log_id":2})"});
    startWithPicture();
    columnsEvery(100);
    click("CheckBox4");  // single step
    click("Button2");
    // The first sending and its single repeat. The position still moves on to 2 afterwards, so an
    // empty column does not hold up the pass.
    EXPECT_EQ(ocrRequests().size(), 2u);
    // This notice names the column by its position from the left, 1, unlike the line in the upper
    // pane checked below.
    EXPECT_TRUE(lines("Memo2").contains(u"1返回空数据，已重新提交（仅重提一次）"_s));
    EXPECT_EQ(edit7(), u"2"_s);
    // Numbered as its label would be: the leftmost of three columns is 3.
    EXPECT_TRUE(lines("Memo1").constLast().startsWith(u"第3列没有返回数据(已重复提交一次)：{"_s));
    EXPECT_FALSE(find<QTimer>("Timer1")->isActive());
}

TEST_F(Recognition, CapsApplyToTheSharedPairAtTheCloudOnly) {
    countersToday(499, 499, 0);
    startWithPicture();
    // The count is compared with the cap before sending: 499 lets this one through and makes it
    // 500, which stops the next click.
    click("Button2");
    EXPECT_EQ(ocrRequests().size(), 1u);
    click("Button2");  // 500 reached
    EXPECT_EQ(ocrRequests().size(), 1u);
    EXPECT_EQ(lines("Memo2").constLast(),
              u"今天识别已达500次，请明天再识别。或添加独立接口（免费5万次每天）"_s);

    click("CheckBox1");                 // rare characters have no free quota
    clock.advanceMs(24 * 3600 * 1000);  // a new day: the daily count starts again
    click("Button2");
    EXPECT_EQ(ocrRequests().size(), 1u);
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"生僻字识别百度没有提供免费额度"_s));
}

// The stored date is today's, so the 600 counts for today. With an older date the daily count
// would start again and the test would show nothing about the cap.
TEST_F(Recognition, AnOwnKeyPairLiftsTheCaps) {
    writeSettings("count=600\r\ndate=" + QByteArray::number(dayNumber(clock.localNow().date())) +
                  "\r\nday_count=600\r\nAPIKey=own-api-key-0123456789\r\n"
                  "SecretKey=own-secret-key-0123456789\r\n");
    startWithPicture();
    click("CheckBox1");
    click("Button2");
    ASSERT_EQ(ocrRequests().size(), 1u);
    // SetUp registers no reply for this path, so the test looks at the request and not at the
    // text. The first recorded request is the token's, which carries the key pair.
    EXPECT_EQ(ocrRequests()[0].path, u"/rest/2.0/ocr/v1/general_enhanced"_s);
    EXPECT_TRUE(cloud.requests()[0].query.contains(u"client_id=own-api-key-0123456789"_s));
}

TEST_F(Recognition, TheEmbeddedServiceHasNoCaps) {
    LocalOcrService service;
    LocalNetworkAccess local(service);
    settings.OcrServiceHost = u"local:"_s;
    networkOverride = &local;
    countersToday(900, 900, 0);
    start();
    const TestPage page = horizontalPage(simplifiedParagraphLines().mid(0, 3), 24, 8);
    paste(page.image);
    click("Button2");
    // A real recogniser reads the rendered page, so a small share of wrong characters is allowed.
    // The line count and the counters are exact: 900 is past the cloud's cap of 500, and the
    // recognition still makes it 901.
    EXPECT_LT(characterErrorRate(page.text, lines("Memo1").join(u'\n')), 0.08)
        << lines("Memo1").join(u'\n').toStdString();
    EXPECT_EQ(lines("Memo1").size(), 3);
    EXPECT_TRUE(lines("Memo2").constLast().endsWith(u"今天识别901次，累计识别901次。"_s));
}

TEST_F(Recognition, NetworkErrorsAreReportedAndNotCounted) {
    // Listening without a port number lets the system pick a free one; closing the server then
    // leaves an address that refuses connections. The port is read before close(), after which
    // serverPort() returns 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    settings.OcrServiceHost = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();
    startWithPicture({50, 50});
    // With a token already in the field, the failure comes from the recognition request and not
    // from fetching a token.
    type("Edit1", u"tok"_s);
    click("Button2");
    EXPECT_TRUE(lines("Memo2").join(u'\n').contains(u"网络错误，识别失败，请重试。"_s));
    EXPECT_TRUE(dialogs.texts().constLast().startsWith(u"网络错误，如有百度网盘客户端开着"_s));
    EXPECT_TRUE(find<QPushButton>("Button2")->isEnabled());
    stop();  // nothing counted: set.dat is not written
    EXPECT_FALSE(QFileInfo::exists(dataFolder + u"set.dat"_s));
}

TEST_F(Recognition, AnInvalidTokenReplyDropsTheToken) {
    cloud.on(ocrPath, {.body = R"({"error_code":111,"error_msg":"Access token expired"})"});
    startWithPicture();
    click("Button2");
    EXPECT_TRUE(find<QLineEdit>("Edit1")->text().isEmpty());
    EXPECT_TRUE(lines("Memo2").join(u'\n').contains(u"tokend 已过期"_s));
    // The upper pane gets a hint and then the service's reply as it came.
    EXPECT_EQ(lines("Memo1"),
              (QStringList{u"可能是识别时并发数量过多，请稍后重试。"_s,
                           u"{\"error_code\":111,\"error_msg\":\"Access token expired\"}"_s}));
    cloud.on(ocrPath, {.body = R"({"words_result":[{"words":"ok"}]})"});
    click("Button2");  // the next recognition fetches a new token itself
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), u"tok"_s);
    EXPECT_EQ(lines("Memo1").constLast(), u"ok"_s);
}

TEST_F(Recognition, APageInPlaceOfTheReplyIsAFailureNotCounted) {
    // A captive portal's or a proxy's login page, answering with status 200.
    cloud.on(ocrPath, {.body = "<html><body><form action=\"/login?next=/ocr?access_token=tok\">"
                               "请先登录</form></body></html>",
                       .contentType = "text/html"});
    startWithPicture();
    click("Button2");
    const QString upper = lines("Memo1").join(u'\n');
    const QString lower = lines("Memo2").join(u'\n');
    // The page deliberately contains access_token=tok, so any part of it copied into a pane with
    // that address would be noticed here.
    EXPECT_FALSE(upper.contains(u"access_token"_s)) << upper.toStdString();
    EXPECT_FALSE(lower.contains(u"access_token"_s)) << lower.toStdString();
    EXPECT_TRUE(lower.contains(u"网络错误，识别失败"_s + u"，请重试。"_s)) << lower.toStdString();
    EXPECT_TRUE(lower.contains(notServiceReplyText())) << lower.toStdString();
    stop();  // nothing was recognised: nothing counted
    EXPECT_FALSE(setDat().contains("count=")) << setDat().constData();
}

// Two columns of 78 take 156 of the rectangle's 160 pixels, so both would fit only if a marker lay
// within 4 pixels of its left edge. Here one fits. The strip gets its width from the grid and its
// height from the rectangle, and its label counts from 1 within the rectangle.
TEST_F(Recognition, AColumnPassInsideTheRectangleCoversItsColumnsOnly) {
    start();
    paste(white({700, 300}));
    type("Edit4", u"60"_s);
    columnsEvery(78);   // a grid over the whole picture: 60, 138, 216 ...
    click("Button36");  // the default rectangle, 160 wide, holds one of its columns
    click("Button2");
    tickUntilStopped("Timer1");
    ASSERT_EQ(ocrRequests().size(), 1u);
    EXPECT_EQ(ocrRequests()[0].picture().size(), QSize(78, 160));
    EXPECT_EQ(lines("Memo1").constFirst(), u"列1 甲乙X丙"_s);
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"按列识别完毕。本次识别1列，"_s))
        << lines("Memo2").constLast().toStdString();
}

TEST_F(Recognition, TheEmbeddedServiceWithoutItsModuleSaysOnlyThat) {
    // Nothing in the test creates this library file, so loading it fails and its path appears in
    // the message.
    ModuleService module(dir.path("program/libmoye_engine.so"), "moye_create_local_service");
    LocalNetworkAccess local(module);
    settings.OcrServiceHost = u"local:"_s;
    networkOverride = &local;
    start();
    paste(white({50, 50}));
    const QString line = u"找不到识别模块文件："_s + dir.path("program/libmoye_engine.so");
    click("Button2");
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u'\n').toStdString();
    EXPECT_EQ(lines("Memo1"), QStringList{line});
    // No connection and no token are involved: their notices are not shown.
    const QString lower = lines("Memo2").join(u'\n');
    EXPECT_FALSE(lower.contains(u"SSL"_s)) << lower.toStdString();
    EXPECT_FALSE(lower.contains(u"正在获取新授权码"_s)) << lower.toStdString();

    // The same message reaches the user by another way: recognition writes it into the upper pane,
    // the token button shows it in a dialog.
    click("Button3");  // the token request by hand names the file too
    EXPECT_EQ(dialogs.texts(), QStringList{line});
    stop();
    EXPECT_FALSE(setDat().contains("count="));
}

TEST_F(Recognition, TheWholePageVerticalModeOrdersByPosition) {
    // A and B differ by 5 pixels in left, C and D by 8, and each pair counts as one column; the
    // gap of about 200 separates the columns. The right column comes first, each is read from top
    // to bottom, and its pieces are joined with X.
    cloud.on(
        u"/rest/2.0/ocr/v1/general"_s,
        {.body = u"{\"words_result\":[{\"words\":\"A\",\"location\":{\"top\":10,\"left\":300}},"
                 "{\"words\":\"B\",\"location\":{\"top\":50,\"left\":305}},"
                 "{\"words\":\"C\",\"location\":{\"top\":10,\"left\":100}},"
                 "{\"words\":\"D\",\"location\":{\"top\":60,\"left\":92}}]}"_s.toUtf8()});
    startWithPicture();
    click("CheckBox20");
    click("Button29");
    EXPECT_EQ(lines("Memo1"), (QStringList{"AXB", "CXD"}));
}

// The box ticked last wins. CheckBox19 also clears the others, but ticking it shows a notice.
TEST_F(Recognition, TheOperationBoxesExcludeEachOther) {
    start();
    click("CheckBox1");
    click("CheckBox7");
    click("CheckBox9");
    EXPECT_FALSE(find<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("CheckBox7")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("CheckBox9")->isChecked());
    click("CheckBox19");
    EXPECT_FALSE(find<QCheckBox>("CheckBox9")->isChecked());
    EXPECT_EQ(dialogs.texts(), QStringList{u"表格识别升级中，请等待下个版本。"_s});
    click("CheckBox19");  // unchecking has no further effect
    EXPECT_EQ(dialogs.texts().size(), 1);
}

// The refusals come in a fixed order, each seen once the one before is settled: no picture, no
// mode, no interval. Nothing is sent until all three are there.
TEST_F(Recognition, VerticalStartNeedsAPictureAndAMode) {
    start();
    click("Button29");
    EXPECT_EQ(dialogs.texts().constLast(), u"请点击“图片来源”按钮来获取一个需要识别文字的图片。"_s);
    QWidget* sources = QApplication::activePopupWidget();  // the picture source menu
    ASSERT_NE(sources, nullptr);
    // The first refusal leaves the source menu open, so it is closed before the test goes on with
    // the window.
    QTest::keyClick(sources, Qt::Key_Escape);
    paste(white({310, 100}));
    click("Button29");
    EXPECT_EQ(dialogs.texts().constLast(),
              u"请先勾选“竖排按列提交”或者“带位置识别”或者“高精度带位置识别”"_s);
    EXPECT_TRUE(find<QLabel>("Label17")->isVisible());
    click("CheckBox3");
    click("Button29");
    EXPECT_TRUE(dialogs.texts().constLast().startsWith(u"按列识别请先调整“水平间距”"_s));
    EXPECT_TRUE(ocrRequests().empty());

    columnsEvery(100);
    // Taken before the pass, which overwrites this label with its progress.
    const QString status = find<QLabel>("Label11")->text();
    click("Button29");  // the pass starts, the status line comes back at its end
    EXPECT_TRUE(find<QTimer>("Timer1")->isActive());
    EXPECT_TRUE(
        find<QLabel>("Label11")->text().startsWith(u"正在识别第1列，总共3列，已完成:0.00%"_s));
    tickUntilStopped("Timer1");
    EXPECT_EQ(ocrRequests().size(), 3u);
    EXPECT_EQ(find<QLabel>("Label11")->text(), status);
}

}  // namespace
}  // namespace moye::test
