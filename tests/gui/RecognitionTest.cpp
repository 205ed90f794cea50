#include "app/LocalTime.h"
#include "engine/LocalNetworkAccess.h"
#include "engine/LocalOcrService.h"
#include "engine/TestPages.h"
#include "fakes/FakeService.h"
#include "gui/ShellFixture.h"
#include "view/ImageView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

QImage sentPicture(const FakeService::Request& request) {
    const QByteArray field = request.body.mid(6, request.body.indexOf('&') - 6);
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromPercentEncoding(field)), "JPG");
}

class Recognition : public ShellFixture {
protected:
    FakeService cloud;
    const QString ocrPath = u"/rest/2.0/ocr/v1/general_basic"_s;

    void SetUp() override {
        settings.OcrServiceHost = cloud.address();
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on(
            ocrPath,
            {.body = u"{\"words_result\":[{\"words\":\"甲乙\"},{\"words\":\"丙\"}],\"log_id\":1}"_s
                         .toUtf8()});
        start();
        QImage picture(300, 100, QImage::Format_RGB888);
        picture.fill(Qt::white);
        window->state().WorkingImage = picture;
    }
    std::vector<FakeService::Request> ocrRequests() const {
        std::vector<FakeService::Request> out;
        for (const auto& r : cloud.requests())
            if (r.path.startsWith(u"/rest/"_s))
                out.push_back(r);
        return out;
    }
    // Hand-placed markers (an edit of the interval lays a regular grid, so it comes first).
    void columnsAt(const QList<qint32>& markers) {
        find<QLineEdit>("Edit5")->setText(u"20"_s);
        find<QCheckBox>("CheckBox3")->setChecked(true);
        window->state().ColumnMarkers = markers;
        window->DrawColumnMarkers();
        find<QLabel>("Label9")->setText(QString::number(markers.size() - 1));
    }
};

TEST_F(Recognition, OrdinaryLinesStatisticsAndCounters) {
    window->Button2Click();
    EXPECT_EQ(lines("Memo1"), (QStringList{u"甲乙"_s, u"丙"_s}));
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"识别完毕，用时"_s));
    EXPECT_TRUE(lines("Memo2").constLast().endsWith(u"今天识别1次，累计识别1次。"_s));
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), u"tok"_s);  // fetched first
    ASSERT_EQ(ocrRequests().size(), 1u);
    EXPECT_EQ(ocrRequests()[0].query, u"access_token=tok"_s);
    EXPECT_TRUE(ocrRequests()[0].body.endsWith("&language_type=CHN_ENG"));
    EXPECT_EQ(sentPicture(ocrRequests()[0]).size(), QSize(300, 100));
    EXPECT_FALSE(window->state().RecognitionBusy);
}

TEST_F(Recognition, AColumnPassSendsEachStripThenEnds) {
    columnsAt({0, 100, 250});
    window->Button2Click();
    EXPECT_TRUE(find<QTimer>("Timer1")->isActive());
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(), u"2"_s);
    window->Timer1Timer();
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(), u"3"_s);
    window->Timer1Timer();  // past the last column: the end of the pass
    EXPECT_FALSE(find<QTimer>("Timer1")->isActive());
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(), u"1"_s);
    ASSERT_EQ(ocrRequests().size(), 2u);
    EXPECT_EQ(sentPicture(ocrRequests()[0]).size(), QSize(100, 100));
    EXPECT_EQ(sentPicture(ocrRequests()[1]).size(), QSize(150, 100));
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"按列识别完毕。本次识别2列，"_s));
    // Right to left: the rightmost column is the first line.
    EXPECT_EQ(lines("Memo1").mid(0, 2), (QStringList{u"列1 甲乙X丙"_s, u"列2 甲乙X丙"_s}));
}

TEST_F(Recognition, LeavingColumnModeEndsTheRunningPass) {
    columnsAt({0, 100, 250});
    window->Button2Click();
    ASSERT_TRUE(find<QTimer>("Timer1")->isActive());
    find<QCheckBox>("CheckBox3")->setChecked(false);
    EXPECT_FALSE(find<QTimer>("Timer1")->isActive());
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"按列识别完毕。本次识别1列，"_s));
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(), u"1"_s);
}

TEST_F(Recognition, IntervalUnder15IsRefusedInColumnMode) {
    columnsAt({0, 100, 250});
    find<QLineEdit>("Edit5")->setText(u"14"_s);
    window->Button2Click();
    EXPECT_EQ(dialogs.texts().constLast(), u"在勾选按列提交时，水平间隔的数值不能小于15"_s);
    EXPECT_TRUE(ocrRequests().empty());
    find<QLineEdit>("Edit5")->setText(u"15"_s);
    window->Button2Click();
    EXPECT_EQ(ocrRequests().size(), 1u);
}

TEST_F(Recognition, AnEmptyColumnIsSentOnceMoreThenPassedOver) {
    cloud.on(ocrPath, {.body = R"({"words_result":[],"words_result_num":0,"log_id":2})"});
    columnsAt({0, 100, 250});
    find<QCheckBox>("CheckBox4")->setChecked(true);  // single step
    window->Button2Click();
    EXPECT_EQ(ocrRequests().size(), 2u);
    EXPECT_TRUE(lines("Memo2").contains(u"1返回空数据，已重新提交（仅重提一次）"_s));
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(), u"2"_s);
    EXPECT_TRUE(lines("Memo1").constLast().startsWith(u"第1列没有返回数据(已重复提交一次)：{"_s));
    EXPECT_FALSE(find<QCheckBox>("CheckBox4")->isChecked());  // one step only
    EXPECT_FALSE(find<QTimer>("Timer1")->isActive());
}

TEST_F(Recognition, ThePartialColumnIsCutFromTheSelection) {
    QImage view(300, 400, QImage::Format_RGB32);
    view.fill(Qt::white);
    for (int y = 0; y < 400; ++y)
        view.setPixelColor(60, y, Qt::black);
    window->state().WorkingImage = view;
    window->state().PartialMode = true;
    window->state().SelectionRect = {10, 20, 200, 300};
    window->findChild<ImageView*>("Image1")->setPicture(view);
    columnsAt({0, 50, 120});
    find<QLineEdit>("Edit7")->setText(u"2"_s);
    find<QCheckBox>("CheckBox4")->setChecked(true);
    window->Button2Click();
    ASSERT_EQ(ocrRequests().size(), 1u);
    const QImage sent = sentPicture(ocrRequests()[0]);
    EXPECT_EQ(sent.size(), QSize(70, 280));
    EXPECT_LT(qGray(sent.pixel(0, 100)), 100);  // x 60 (a marker line on the view) comes first
    EXPECT_GT(qGray(sent.pixel(10, 100)), 200);
}

TEST_F(Recognition, CapsApplyToTheSharedPairAtTheCloudOnly) {
    const qint64 today = dayNumber(clock.localNow().date());
    window->state().counters = {499, 499, 0, today};
    window->Button2Click();
    EXPECT_EQ(ocrRequests().size(), 1u);
    window->Button2Click();  // 500 reached
    EXPECT_EQ(ocrRequests().size(), 1u);
    EXPECT_EQ(lines("Memo2").constLast(),
              u"今天识别已达500次，请明天再识别。或添加独立接口（免费5万次每天）"_s);

    window->state().counters.day_count_piliang = 50;
    window->state().counters.day_count = 10;
    window->Button2Click(TForm1::Caller::Timer3);
    EXPECT_TRUE(lines("Memo2").constLast().startsWith(u"当天批量识别已达50次"_s));
    EXPECT_EQ(find<QLabel>("Label11")->text(), u"批量识别已停止"_s);

    window->state().UsingSharedCredentials = false;  // an own API key lifts them
    window->state().counters.day_count = 600;
    window->Button2Click(TForm1::Caller::Timer3);
    EXPECT_EQ(ocrRequests().size(), 2u);
    EXPECT_EQ(window->state().counters.day_count_piliang, 51);
}

TEST_F(Recognition, EndToEndThroughTheEmbeddedServiceWithoutCaps) {
    LocalOcrService service;
    LocalNetworkAccess local(service);
    settings.OcrServiceHost = u"local:"_s;
    stop();
    networkOverride = &local;
    start();
    window->state().counters = {900, 900, 0, dayNumber(clock.localNow().date())};
    const TestPage page = horizontalPage(simplifiedParagraphLines().mid(0, 3), 24, 8);
    window->state().WorkingImage = page.image;
    window->Button2Click();
    EXPECT_LT(characterErrorRate(page.text, lines("Memo1").join(u'\n')), 0.08)
        << lines("Memo1").join(u'\n').toStdString();
    EXPECT_EQ(lines("Memo1").size(), 3);
    EXPECT_TRUE(lines("Memo2").constLast().endsWith(u"今天识别901次，累计识别901次。"_s));
}

TEST_F(Recognition, ErrorsAndExpiredTokens) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nowhere = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();
    find<QLineEdit>("Edit1")->setText(u"tok"_s);
    settings.OcrServiceHost = nowhere;
    stop();
    start();
    find<QLineEdit>("Edit1")->setText(u"tok"_s);
    QImage picture(50, 50, QImage::Format_RGB888);
    picture.fill(Qt::white);
    window->state().WorkingImage = picture;
    window->Button2Click();
    EXPECT_TRUE(lines("Memo2").join(u'\n').contains(u"网络错误，识别失败，请重试。"_s));
    EXPECT_TRUE(dialogs.texts().constLast().startsWith(u"网络错误，如有百度网盘客户端开着"_s));
    EXPECT_EQ(window->state().counters.count, 0);
}

TEST_F(Recognition, AnInvalidTokenReplyDropsTheToken) {
    cloud.on(ocrPath, {.body = R"({"error_code":111,"error_msg":"Access token expired"})"});
    window->Button2Click();
    EXPECT_TRUE(find<QLineEdit>("Edit1")->text().isEmpty());
    EXPECT_TRUE(lines("Memo2").join(u'\n').contains(u"tokend 已过期"_s));
    EXPECT_EQ(lines("Memo1"),
              (QStringList{u"可能是识别时并发数量过多，请稍后重试。"_s,
                           u"{\"error_code\":111,\"error_msg\":\"Access token expired\"}"_s}));
    cloud.on(ocrPath, {.body = R"({"words_result":[{"words":"ok"}]})"});
    window->Button2Click();  // the next recognition fetches a new token itself
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), u"tok"_s);
    EXPECT_EQ(lines("Memo1").constLast(), u"ok"_s);
}

TEST_F(Recognition, TheWholePageVerticalModeOrdersByPosition) {
    cloud.on(
        u"/rest/2.0/ocr/v1/general"_s,
        {.body = u"{\"words_result\":[{\"words\":\"A\",\"location\":{\"top\":10,\"left\":300}},"
                 "{\"words\":\"B\",\"location\":{\"top\":50,\"left\":305}},"
                 "{\"words\":\"C\",\"location\":{\"top\":10,\"left\":100}},"
                 "{\"words\":\"D\",\"location\":{\"top\":60,\"left\":92}}]}"_s.toUtf8()});
    find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    find<QCheckBox>("CheckBox20")->setChecked(true);
    window->Button2Click();
    EXPECT_EQ(lines("Memo1"), (QStringList{"AXB", "CXD"}));
}

}  // namespace
}  // namespace moye::test
