#include "fakes/FakeService.h"
#include "net/HttpClient.h"
#include "ocr/CommandLine.h"
#include "ocr/RecognitionSession.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// `--recognize --columns`: markers from automatic detection, one request per column.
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
    QString page(const char* name, bool columns) {
        QImage image(500, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int x = 20; columns && x < image.width(); x += 40)
            painter.fillRect(x, 0, 30, image.height(), Qt::black);
        painter.end();
        image.save(dir.path(QString::fromUtf8(name)));
        return dir.path(QString::fromUtf8(name));
    }
    int run(CommandLineRequest request) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        request.columns = true;
        return recognizeFiles(request, session, o, e);
    }
    QList<int> sentWidths() const {
        QList<int> widths;
        for (const auto& r : cloud.requests()) {
            if (!r.path.startsWith(u"/rest/"_s))
                continue;
            const QByteArray field = r.body.mid(6, r.body.indexOf('&') - 6);
            widths << QImage::fromData(
                          QByteArray::fromBase64(QByteArray::fromPercentEncoding(field)), "JPG")
                          .width();
        }
        return widths;
    }
};

TEST_F(CommandLineColumns, EachColumnAloneLabelledRightToLeft) {
    // Start 23, interval 39: markers 23, 62, ... 491, twelve columns.
    EXPECT_EQ(run({.files = {page("p.png", true)}}), 0) << err.toStdString();
    QStringList expected;
    for (int n = 1; n <= 12; ++n)
        expected << u"列"_s + QString::number(n) + u" 字"_s;
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts), expected);
    EXPECT_EQ(sentWidths(), QList<int>(12, 39));

    CommandLineRequest leftToRight{.files = {page("p.png", true)}};
    leftToRight.rightToLeft = false;
    leftToRight.stripLabels = true;
    EXPECT_EQ(run(leftToRight), 0);
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts), QStringList(12, u"字"_s));
}

TEST_F(CommandLineColumns, APageWithoutColumnsSaysSoAndSendsNothing) {
    EXPECT_EQ(run({.files = {page("white.png", false)}}), 1);
    EXPECT_TRUE(err.contains(u"自动标线识别不成功"_s)) << err.toStdString();
    EXPECT_TRUE(sentWidths().isEmpty());
}

}  // namespace
}  // namespace moye
