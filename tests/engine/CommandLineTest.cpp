#include "engine/LocalOcrService.h"
#include "engine/TestPages.h"
#include "net/HttpClient.h"
#include "net/LocalNetworkAccess.h"
#include "ocr/CommandLine.h"
#include "ocr/RecognitionSession.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(CommandLine, PrintsThePaneTextOfEachFileAndGoesOnPastAnUnreadableOne) {
    test::TempDir dir;
    const test::TestPage horizontal =
        test::horizontalPage(test::simplifiedParagraphLines().mid(0, 2), 24, 8);
    const test::TestPage vertical =
        test::verticalPage(test::traditionalColumns().mid(0, 4), 28, 16);
    horizontal.image.save(dir.path("h.png"));
    vertical.image.save(dir.path("v.png"));

    LocalOcrService service;
    LocalNetworkAccess access(service);
    HttpClient client(access);
    DeploySettings settings = DeploySettings::builtIn();
    settings.OcrServiceHost = u"local:"_s;

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    SystemClock clock;
    RecognitionSession session(client, settings, clock);
    CommandLineRequest request;
    request.files = {dir.path("h.png"), dir.path("missing.jpg")};
    EXPECT_EQ(recognizeFiles(request, session, outStream, errStream), 1);
    // Measured 0.082 on these two lines (乎 read as 平, 愠 as 慢).
    EXPECT_LT(test::characterErrorRate(horizontal.text, out), 0.12) << out.toStdString();
    EXPECT_TRUE(err.contains(dir.path("missing.jpg"))) << err.toStdString();

    out.clear();
    request = {};
    request.files = {dir.path("v.png")};
    request.vertical = true;
    EXPECT_EQ(recognizeFiles(request, session, outStream, errStream), 0);
    EXPECT_LT(test::characterErrorRate(vertical.text, out), 0.08) << out.toStdString();
    EXPECT_TRUE(out.startsWith(test::traditionalColumns().first().left(3))) << out.toStdString();
}

}  // namespace
}  // namespace moye
