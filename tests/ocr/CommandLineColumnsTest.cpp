#include "fakes/FakeService.h"
#include "net/HttpClient.h"
#include "ocr/CommandLine.h"
#include "ocr/RecognitionSession.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// A reply with word positions: one entry per box (left, top, width, height).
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

// `--recognize --columns`: the page read once with word positions, a marker in every gap
// between the columns found, one request per column.
class CommandLineColumns : public ::testing::Test {
protected:
    test::TempDir dir;
    test::FakeService cloud;
    QNetworkAccessManager network;
    HttpClient client{network};
    DeploySettings settings = [this] {
        DeploySettings s = DeploySettings::builtIn();
        s.OcrServiceHost = cloud.address();
        s.CloudServiceHost = cloud.address();
        return s;
    }();
    SystemClock clock;
    RecognitionSession session{client, settings, clock};
    QString out, err;

    void SetUp() override {
        cloud.on("/oauth/2.0/token", {.body = R"({"access_token":"tok"})"});
        cloud.on("/rest/2.0/ocr/v1/general_basic",
                 {.body = u"{\"words_result\":[{\"words\":\"字\"}]}"_s.toUtf8()});
    }
    // A white page 500 × 400 with black columns at these lefts and widths, and the
    // service's boxes for them.
    QString page(const char* name, const QList<QRect>& columns) {
        QImage image(500, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (const QRect& c : columns)
            painter.fillRect(c, Qt::black);
        painter.end();
        image.save(dir.path(QString::fromUtf8(name)));
        cloud.on("/rest/2.0/ocr/v1/general", {.body = positionsReply(columns)});
        return dir.path(QString::fromUtf8(name));
    }
    static QList<QRect> regularColumns() {
        QList<QRect> columns;
        for (int x = 20; x < 500; x += 40)
            columns << QRect(x, 10, 30, 380);
        return columns;
    }
    int run(CommandLineRequest request, bool columns = true) {
        out.clear();
        err.clear();
        cloud.clearRequests();
        QTextStream o(&out), e(&err);
        request.columns = columns;
        return recognizeFiles(request, session, o, e);
    }
    // The widths of the pictures sent, the path of each request with it.
    QList<std::pair<QString, int>> sent() const {
        QList<std::pair<QString, int>> widths;
        for (const auto& r : cloud.requests()) {
            if (!r.path.startsWith(u"/rest/"_s))
                continue;
            widths << std::pair{r.path.section(u'/', -1), r.picture().width()};
        }
        return widths;
    }
};

TEST_F(CommandLineColumns, EachFoundColumnAloneLabelledRightToLeft) {
    // Twelve columns 30 wide, gaps of 10: markers 15, 55, ... 495.
    EXPECT_EQ(run({.files = {page("p.png", regularColumns())}}), 0) << err.toStdString();
    QStringList expected;
    for (int n = 1; n <= 12; ++n)
        expected << u"列"_s + QString::number(n) + u" 字"_s;
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts), expected);
    QList<std::pair<QString, int>> widths = {{u"general"_s, 500}};
    for (int n = 0; n < 12; ++n)
        widths << std::pair{u"general_basic"_s, 40};
    EXPECT_EQ(sent(), widths);

    CommandLineRequest leftToRight{.files = {page("p.png", regularColumns())}};
    leftToRight.rightToLeft = false;
    leftToRight.stripLabels = true;
    EXPECT_EQ(run(leftToRight), 0);
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts), QStringList(12, u"字"_s));
}

TEST_F(CommandLineColumns, UnevenColumnsAreCutAtTheirOwnGapsAndTitlesIgnored) {
    // Pitch 40, 52, 45; a horizontal title above; the text not filling the page width.
    const QList<QRect> columns = {QRect(100, 60, 30, 300), QRect(140, 60, 34, 300),
                                  QRect(192, 60, 30, 200), QRect(237, 60, 28, 320)};
    page("u.png", columns);
    cloud.on("/rest/2.0/ocr/v1/general",
             {.body = positionsReply(QList<QRect>{QRect(90, 10, 180, 30)} + columns)});
    EXPECT_EQ(run({.files = {dir.path(u"u.png"_s)}}), 0) << err.toStdString();
    // Gaps 10, 18, 15: half the middle gap (7) outside, the middle of each gap inside.
    const QList<std::pair<QString, int>> widths = {{u"general"_s, 500},
                                                   {u"general_basic"_s, 135 - 93},
                                                   {u"general_basic"_s, 183 - 135},
                                                   {u"general_basic"_s, 229 - 183},
                                                   {u"general_basic"_s, 272 - 229}};
    EXPECT_EQ(sent(), widths);
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts).size(), 4);
}

TEST_F(CommandLineColumns, EmptyColumnsAreReportedAndSkippedWithoutFailingTheRun) {
    page("p.png", regularColumns());
    cloud.on("/rest/2.0/ocr/v1/general_basic", {.body = R"({"words_result":[]})"});
    EXPECT_EQ(run({.files = {dir.path(u"p.png"_s)}}), 0) << err.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    EXPECT_EQ(err.count(u"列没有返回数据"_s), 12) << err.toStdString();
    EXPECT_TRUE(err.contains(u"第12列没有返回数据"_s)) << err.toStdString();
    // Each empty column is sent once more, as in the window's pass.
    EXPECT_EQ(sent().size(), 1 + 2 * 12);
}

TEST_F(CommandLineColumns, APageWithoutColumnsSaysSoAndSendsNoColumn) {
    // Only horizontal lines: no vertical column.
    page("h.png", {QRect(20, 20, 400, 24), QRect(20, 60, 380, 24)});
    EXPECT_EQ(run({.files = {dir.path(u"h.png"_s)}}), 1);
    EXPECT_TRUE(err.contains(u"没有识别到竖排的文字列"_s)) << err.toStdString();
    EXPECT_EQ(sent(), (QList<std::pair<QString, int>>{{u"general"_s, 500}}));

    // A refusal instead of positions: the refusal is shown, nothing more is sent.
    page("p.png", regularColumns());
    cloud.on("/rest/2.0/ocr/v1/general",
             {.body = R"({"error_code":18,"error_msg":"Open api qps request limit reached"})"});
    EXPECT_EQ(run({.files = {dir.path(u"p.png"_s)}}), 1);
    EXPECT_TRUE(err.contains(u"qps request limit"_s)) << err.toStdString();
    EXPECT_TRUE(err.contains(u"没有识别到竖排的文字列"_s)) << err.toStdString();
    EXPECT_EQ(sent().size(), 1);
}

TEST_F(CommandLineColumns, JsonGivesEachColumnItsStripAndItsCharactersInThePage) {
    // Every reply the same: the twelve columns, the first with a placed character.
    QByteArray reply = positionsReply(regularColumns());
    reply.replace(R"("words":"字",)", R"("words":"字","probability":{"average":0.5},)"
                                      R"("chars":[{"char":"字","location":{"left":5,"top":7,)"
                                      R"("width":20,"height":20}}],)");
    const QString picture = page("p.png", regularColumns());
    cloud.on("/rest/2.0/ocr/v1/general", {.body = reply});
    EXPECT_EQ(run({.files = {picture}, .format = u"json"_s}), 0) << err.toStdString();
    const QJsonObject document = QJsonDocument::fromJson(out.toUtf8()).object();
    const QJsonArray lines = document[u"pages"_s].toArray()[0].toObject()[u"lines"_s].toArray();
    ASSERT_EQ(lines.size(), 12) << out.toStdString();
    // Right to left: the first line is the rightmost column, between markers 455 and 495.
    const QJsonObject first = lines[0].toObject();
    EXPECT_TRUE(first[u"text"_s].toString().startsWith(u"列1 字X字"_s));
    const QJsonObject box = first[u"box"_s].toObject();
    EXPECT_EQ(QRect(box[u"left"_s].toInt(), box[u"top"_s].toInt(), box[u"width"_s].toInt(),
                    box[u"height"_s].toInt()),
              QRect(455, 0, 40, 400));
    EXPECT_DOUBLE_EQ(first[u"confidence"_s].toDouble(), 0.5);
    const QJsonObject placed = first[u"chars"_s].toArray()[0].toObject()[u"box"_s].toObject();
    EXPECT_EQ(placed[u"left"_s].toInt(), 455 + 5);
    EXPECT_EQ(placed[u"top"_s].toInt(), 7);

    // The columns are asked for places and confidences; the search for them is not.
    std::vector<QByteArray> bodies;
    for (const auto& r : cloud.requests())
        if (r.path.startsWith(u"/rest/"_s))
            bodies.push_back(r.body);
    ASSERT_EQ(bodies.size(), 13u);
    EXPECT_FALSE(bodies[0].contains("recognize_granularity"));
    for (size_t i = 1; i < bodies.size(); ++i)
        EXPECT_TRUE(bodies[i].endsWith("&recognize_granularity=small&probability=true")) << i;
    EXPECT_EQ(sent()[1].first, u"general"_s);
}

// The same run without columns: one request per picture.
using CommandLineRun = CommandLineColumns;

TEST_F(CommandLineRun, AnUnsupportedFileIsNamedAndTheNextStillRead) {
    const QString text = dir.path(u"notes.txt"_s);
    QFile(text).open(QIODevice::WriteOnly);
    const QString picture = page("p.png", regularColumns());
    EXPECT_EQ(run({.files = {text, picture}}, false), 1);
    EXPECT_TRUE(err.contains(text + u"：不支持的文件格式"_s)) << err.toStdString();
    EXPECT_EQ(out, u"字\n"_s);
    EXPECT_EQ(sent(), (QList<std::pair<QString, int>>{{u"general_basic"_s, 500}}));
}

TEST_F(CommandLineRun, ARefusedTokenEndsTheRunBeforeAnyPictureIsSent) {
    cloud.on("/oauth/2.0/token",
             {.status = 401,
              .body = R"({"error":"invalid_client","error_description":"unknown client id"})"});
    const QString picture = page("p.png", regularColumns());
    for (const bool columns : {false, true}) {
        EXPECT_EQ(run({.files = {picture, picture}}, columns), 1);
        EXPECT_TRUE(err.startsWith(u"取得的token为空\n"_s)) << err.toStdString();
        EXPECT_TRUE(err.contains(u"unknown client id"_s)) << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        // One token request: the second file is not tried.
        ASSERT_EQ(cloud.requests().size(), 1u);
        EXPECT_EQ(cloud.requests().front().path, u"/oauth/2.0/token"_s);
    }
}

}  // namespace
}  // namespace moye
