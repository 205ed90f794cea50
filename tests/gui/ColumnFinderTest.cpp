#include "fakes/FakeService.h"
#include "support/ShellFixture.h"
#include "view/EdgeRect.h"
#include "view/ImageView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

// Columns of uneven pitch in the middle of a wide page, under a horizontal title.
const QList<QRect> kColumns = {QRect(100, 60, 30, 300), QRect(140, 60, 34, 300),
                               QRect(192, 60, 30, 200), QRect(237, 60, 28, 320)};
const QRect kTitle(90, 10, 180, 30);

QByteArray positionsReply(const QList<QRect>& boxes) {
    QString entries;
    for (const QRect& b : boxes)
        entries +=
            (entries.isEmpty() ? u""_s : u","_s) +
            u"{\"words\":\"字\",\"location\":{\"left\":%1,\"top\":%2,\"width\":%3,\"height\":%4}}"_s
                .arg(b.left())
                .arg(b.top())
                .arg(b.width())
                .arg(b.height());
    return (u"{\"words_result\":["_s + entries + u"]}"_s).toUtf8();
}

QImage columnsPage() {
    QImage page(500, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (const QRect& c : QList<QRect>{kTitle} + kColumns)
        painter.fillRect(c, Qt::black);
    return page;
}

// The second automatic finder of the vertical page: markers in the gaps between the
// columns a reading with word positions returns.
class ColumnFinder : public ShellFixture {
protected:
    FakeService cloud;

    void SetUp() override {
        settings.OcrServiceHost = cloud.address();
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on("/rest/2.0/ocr/v1/general",
                 {.body = positionsReply(QList<QRect>{kTitle} + kColumns)});
        cloud.on("/rest/2.0/ocr/v1/general_basic",
                 {.body = R"({"words_result":[{"words":"字"}]})"});
    }
    const QImage& view() const { return find<ImageView>("Image1")->picture(); }
    // A red (dash-dot) marker line at x somewhere in the 30 rows above y.
    bool redAt(int x, int y = 380) const {
        for (int row = y - 30; row <= y; ++row)
            if ((view().pixel(x, row) & 0xFFFFFF) == 0xFF0000)
                return true;
        return false;
    }
    bool blueAt(int x) const { return (view().pixel(x, 380) & 0xFFFFFF) == 0x0000FF; }
    // Path and picture size of each recognition request.
    QList<std::pair<QString, QSize>> sent() const {
        QList<std::pair<QString, QSize>> sizes;
        for (const auto& r : cloud.requests()) {
            if (!r.path.startsWith(u"/rest/"_s))
                continue;
            sizes << std::pair{r.path.section(u'/', -1), r.picture().size()};
        }
        return sizes;
    }
};

TEST_F(ColumnFinder, LaysAMarkerInEveryGapAndReadsColumnByColumn) {
    start();
    EXPECT_EQ(find<QPushButton>("Button40")->text(), u"识别列打标线"_s);
    EXPECT_FALSE(find<QPushButton>("Button40")->toolTip().isEmpty());
    click("Button40");  // no picture yet
    EXPECT_EQ(dialogs.texts().value(0), u"请点击“图片来源”按钮来获取一个需要识别文字的图片。"_s);
    dialogs.clear();

    paste(columnsPage());
    click("Button40");
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u'\n').toStdString();
    // Gaps of 10, 18 and 15 pixels: their middles, and half the middle gap outside.
    EXPECT_TRUE(blueAt(93));
    for (int x : {135, 183, 229, 272})
        EXPECT_TRUE(redAt(x)) << x;
    EXPECT_FALSE(redAt(23));  // nothing at the old grid's places or the page's edges
    EXPECT_FALSE(redAt(499));
    EXPECT_EQ(find<QLabel>("Label9")->text(), u"4"_s);
    EXPECT_EQ(find<QLineEdit>("Edit4")->text(), u"93"_s);
    EXPECT_TRUE(find<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_EQ(sent(), (QList<std::pair<QString, QSize>>{{u"general"_s, QSize(500, 400)}}));

    cloud.clearRequests();
    click("Button29");
    tickUntilStopped("Timer1");
    EXPECT_EQ(sent(), (QList<std::pair<QString, QSize>>{{u"general_basic"_s, QSize(42, 400)},
                                                        {u"general_basic"_s, QSize(48, 400)},
                                                        {u"general_basic"_s, QSize(46, 400)},
                                                        {u"general_basic"_s, QSize(43, 400)}}));
    // Right to left: each column goes in front, the rightmost ends first.
    EXPECT_EQ(lines("Memo1"),
              (QStringList{u"列1 字"_s, u"列2 字"_s, u"列3 字"_s, u"列4 字"_s, QString()}));
}

TEST_F(ColumnFinder, TheMarkersAreOrdinaryMarkersThatFollowTheZoom) {
    start();
    paste(columnsPage());
    click("Button40");
    click("Button31");  // zoom in: 110 %
    EXPECT_EQ(find<ImageView>("Image1")->picture().width(), 550);
    EXPECT_TRUE(redAt(148, 410));  // 148.5, halves to even
    EXPECT_TRUE(redAt(299, 410));
    click("Button32");  // and back
    for (int x : {135, 183, 229, 272})
        EXPECT_TRUE(redAt(x)) << x;
    click("Button6");  // the last one can be removed as any other
    EXPECT_FALSE(redAt(272));
    EXPECT_EQ(find<QLabel>("Label9")->text(), u"3"_s);
}

TEST_F(ColumnFinder, InTheSelectionTheMarkersCountFromItsLeftEdge) {
    start();
    paste(columnsPage());
    click("Button36");
    // The service sees the rectangle only: its boxes are relative to it.
    cloud.on("/rest/2.0/ocr/v1/general",
             {.body = positionsReply({QRect(38, 0, 30, 150), QRect(78, 0, 34, 150)})});
    const moye::EdgeRect s{62, 62, 222, 222};  // the default rectangle
    click("Button40");
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].second, QSize(s.right - s.left, s.bottom - s.top));
    // Gap 10: markers 33, 73 and 117 from the rectangle's left edge.
    EXPECT_EQ(view().pixel(s.left + 33, 200) & 0xFFFFFF, 0x0000FFu);
    EXPECT_TRUE(redAt(s.left + 73, 200));
    EXPECT_TRUE(redAt(s.left + 117, 200));
    EXPECT_EQ(find<QLineEdit>("Edit4")->text(), u"33"_s);
}

TEST_F(ColumnFinder, APageWithoutColumnsSaysSoAndKeepsTheMarkers) {
    cloud.on("/rest/2.0/ocr/v1/general", {.body = positionsReply({QRect(20, 20, 400, 24)})});
    start();
    paste(columnsPage());
    type("Edit5", u"100"_s);  // a grid laid before
    click("Button40");
    EXPECT_EQ(
        dialogs.texts(),
        QStringList{
            u"按识别列打标线不成功，图片中没有识别到竖排的文字列，请手工设置标线或者改用竖排整体识别。"_s});
    EXPECT_TRUE(find<QLabel>("Label5")->styleSheet().contains(u"red"_s));
    EXPECT_TRUE(redAt(100));  // the grid stays

    // A refusal instead of positions: shown in the lower pane as well.
    dialogs.clear();
    cloud.on("/rest/2.0/ocr/v1/general",
             {.body = R"({"error_code":18,"error_msg":"Open api qps request limit reached"})"});
    click("Button40");
    EXPECT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(lines("Memo2").join(u'\n').contains(u"qps request limit"_s));
}

}  // namespace
}  // namespace moye::test
