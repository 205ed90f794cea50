// The steps of one recognition and the owners of a column pass and a batch.
#include "fakes/FakeService.h"
#include "net/HttpClient.h"
#include "ocr/BatchRun.h"
#include "ocr/Caps.h"
#include "ocr/ColumnPass.h"
#include "ocr/Recognition.h"
#include "ocr/UsageCounters.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The order of the checks decides which refusal the user sees when several apply: daily first,
// then batch. Counters from another day are rolled over before they are compared.
TEST(RecognitionSteps, TheCapsInTheOrderTheyAreChecked) {
    const qint64 today = 46000;
    struct Case {
        const char* name;
        UsageCounters counters;
        bool batch;
        bool rare;
        CapRefusal expected;
    };
    // The counters are listed as total, today's count, today's batch count and the day they belong
    // to. The total of 900 in the last case refuses nothing, and its 500 and 50 belong to the day
    // before, so they no longer count.
    const QList<Case> cases = {
        {"below every cap", {499, 499, 49, today}, true, false, CapRefusal::None},
        {"daily cap", {500, 500, 0, today}, false, false, CapRefusal::Daily},
        {"daily before batch", {500, 500, 50, today}, true, true, CapRefusal::Daily},
        {"batch cap for a batch only", {50, 50, 50, today}, true, false, CapRefusal::Batch},
        {"batch cap ignored for one picture", {50, 50, 50, today}, false, false, CapRefusal::None},
        {"rare characters", {0, 0, 0, today}, false, true, CapRefusal::RareOnShared},
        {"yesterday's counts roll over", {900, 500, 50, today - 1}, true, false, CapRefusal::None},
    };
    // Each case is taken by value, so checkCaps works on a modifiable copy of the counters while
    // the list itself stays const.
    for (Case c : cases)
        EXPECT_EQ(checkCaps(c.counters, today, c.batch, c.rare), c.expected) << c.name;

    // Caps need both the shared key pair and a remote service; either an own pair or the embedded
    // host switches them off.
    EXPECT_TRUE(capsApply(true, u"https://aip.example.com"_s));
    EXPECT_FALSE(capsApply(false, u"https://aip.example.com"_s));  // an own key pair
    EXPECT_FALSE(capsApply(true, u"local:"_s));                    // the embedded service
    EXPECT_TRUE(capRefusalLine(CapRefusal::Batch).startsWith(u"当天批量识别已达50次"_s));
    EXPECT_TRUE(capRefusalLine(CapRefusal::None).isEmpty());
}

TEST(RecognitionSteps, ThePictureToSend) {
    QImage working(300, 400, QImage::Format_RGB32);
    working.fill(Qt::white);
    QImage view = working;
    for (int y = 0; y < 400; ++y)
        view.setPixelColor(60, y, Qt::black);  // a marker line drawn on the view only
    const QList<qint32> markers = {0, 50, 120};
    const EdgeRect selection{10, 20, 200, 300};
    // Column 0 stands for no column, which sends the whole picture or the whole selection.
    const auto send = [&](bool partial, int column) {
        return pictureToSend({.working = working,
                              .view = view,
                              .partial = partial,
                              .selection = selection,
                              .markers = markers,
                              .column = column});
    };
    EXPECT_EQ(send(false, 0).size(), QSize(300, 400));
    // The right and bottom edges are exclusive: 200 - 10 = 190 wide and 300 - 20 = 280 high. A
    // column follows the same rule, 120 - 50 = 70 wide.
    EXPECT_EQ(send(true, 0).size(), QSize(190, 280));
    EXPECT_EQ(send(false, 2).size(), QSize(70, 400));
    // In partial mode column 2 comes from x 60–129, y 20–299 of the view's picture.
    const QImage partialColumn = send(true, 2);
    EXPECT_EQ(partialColumn.size(), QSize(70, 280));
    // Markers are relative to the selection, so column 2 starts at 10 + 50 = 60, exactly where the
    // view has its black line. Black here and white one pixel on prove both the offset and that
    // the view was the source.
    EXPECT_EQ(partialColumn.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(partialColumn.pixelColor(1, 0), QColor(Qt::white));
    EXPECT_EQ(send(false, 2).pixelColor(0, 0), QColor(Qt::white));  // never the drawn lines
}

TEST(RecognitionSteps, AColumnWithoutWordsIsSentOnceMore) {
    test::FakeService service;
    QNetworkAccessManager access;
    HttpClient client(access);
    const QString url = service.address() + u"/ocr"_s;
    service.on(u"/ocr"_s, {.body = R"({"words_result":[]})"});
    int resubmissions = 0;
    const auto count = [&] { ++resubmissions; };

    RecognitionReply reply = postRecognition(client, url, "image=x", true, count);
    EXPECT_EQ(resubmissions, 1);
    // The fake's request list grows over the whole test, so each later count is the earlier one
    // plus what the last call sent: two here, then one more for each call that is not repeated.
    EXPECT_EQ(service.requests().size(), 2u);
    EXPECT_LT(reply.wordsAt, 0);

    postRecognition(client, url, "image=x", false, count);  // not in column mode
    EXPECT_EQ(service.requests().size(), 3u);

    service.on(u"/ocr"_s, {.body = R"({"words_result":[{"words":"字"}]})"});
    reply = postRecognition(client, url, "image=x", true, count);
    EXPECT_EQ(service.requests().size(), 4u);
    EXPECT_EQ(resubmissions, 1);
    // wordsAt is the place of words": with its closing quote, so the earlier words_result key does
    // not match it.
    EXPECT_EQ(reply.wordsAt, reply.text.indexOf(u"words\":"_s));

    // A failing status with a body that is not a service reply is thrown, not returned, so callers
    // must be ready to catch HttpError.
    service.on(u"/ocr"_s, {.status = 500, .body = "down"});
    EXPECT_THROW(postRecognition(client, url, "image=x", true, count), HttpError);

    // An error status whose body is the service's own refusal is its answer.
    const QString refusal = uR"({"error_code":282000,"error_msg":"internal error"})"_s;
    service.on(u"/ocr"_s, {.status = 500, .body = refusal.toUtf8()});
    reply = postRecognition(client, url, "image=x", false, count);
    EXPECT_EQ(reply.text, refusal);
    EXPECT_LT(reply.wordsAt, 0);
}

TEST(RecognitionSteps, TokenRefusals) {
    // Two sources can tell of a bad token: the text of an error, and the JSON of a reply. In the
    // reply the code may be a number or a string, and both forms must be recognised.
    EXPECT_TRUE(errorExpiresToken(u"Error: token expired (110)"_s));
    EXPECT_FALSE(errorExpiresToken(u"Connection refused"_s));
    EXPECT_TRUE(replyRejectsToken(uR"({"error_code":110,"error_msg":"Access token invalid"})"_s));
    EXPECT_TRUE(replyRejectsToken(uR"({"error_code":"111","error_msg":"expired"})"_s));
    EXPECT_FALSE(replyRejectsToken(uR"({"error_code":17,"error_msg":"limit"})"_s));
    EXPECT_FALSE(replyRejectsToken(uR"({"words_result":[]})"_s));
}

TEST(ColumnPass, WalksTheColumnsAndEndsBackAtTheFirst) {
    ColumnPass pass;
    QSignalSpy shown(&pass, &ColumnPass::nextColumnChanged);
    // The timer is found by its object name, so renaming it in ColumnPass breaks this lookup.
    auto* timer = pass.findChild<QTimer*>(u"Timer1"_s);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 500);

    const QList<qint32> markers = {0, 100, 250};
    pass.beforeRequest(false);
    EXPECT_TRUE(pass.timerRunning());
    // The share done is the columns before the current one over the total: (1 - 1) / 2 = 0% now,
    // and (2 - 1) / 2 = 50% once the first is answered.
    EXPECT_EQ(pass.progressText(2, 3), u"正在识别第1列，总共2列，已完成:0.00%"_s);
    pass.columnAnswered();
    // A failure raises the error count but leaves the next column where it is, so the same column
    // is sent again.
    pass.requestFailed();  // column 2 fails once and is sent again
    EXPECT_EQ(pass.progressText(2, 3), u"正在识别第2列，总共2列，已完成:50.00%"_s);
    // Column 2 ends at marker 250. It still fits a width of 250, but not one of 249.
    EXPECT_FALSE(pass.pastLastColumn(markers, 250));
    EXPECT_TRUE(pass.pastLastColumn(markers, 249));  // its right marker lies off the picture
    pass.columnAnswered();
    // Three markers bound two columns, so column 3 has no right marker and the pass is over
    // however wide the picture is.
    EXPECT_TRUE(pass.pastLastColumn(markers, 1000));
    const ColumnPass::Summary summary = pass.end();
    EXPECT_EQ(summary.columns, 2);
    EXPECT_EQ(summary.networkErrors, 1);
    EXPECT_FALSE(pass.timerRunning());
    EXPECT_EQ(pass.nextColumn(), 1);
    // The failed request is not among the signals, since it did not move the column.
    EXPECT_EQ(shown.size(), 3);  // 2, 3, then 1 again

    pass.beforeRequest(true);  // a new pass by single steps: no timer, errors reset
    EXPECT_FALSE(pass.timerRunning());
    EXPECT_EQ(pass.end().networkErrors, 0);
    // Columns count from 1, so a lower value is raised to 1.
    pass.setNextColumn(0);
    EXPECT_EQ(pass.nextColumn(), 1);
}

TEST(BatchRun, AnEntryIsBusyOnEveryPathAndCounted) {
    ManualClock clock(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    BatchRun run(clock);
    EXPECT_EQ(run.findChild<QTimer*>(u"Timer3"_s)->interval(), 200);
    run.start(10);
    EXPECT_TRUE(run.running());
    EXPECT_EQ(run.startText(), u"总计10张，批量识别进行中……"_s);
    for (int i = 0; i < 2; ++i) {
        try {
            // Entry marks the run busy for as long as it lives. It is declared inside the try
            // block so that unwinding destroys it before the handler runs; the flag is cleared and
            // the entry counted whether the work succeeds or throws.
            const BatchRun::Entry entry(run);
            EXPECT_TRUE(run.entryInProgress());
            if (i == 1)
                throw std::runtime_error("the entry failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(run.entryInProgress());
    }
    // A picture passed over also counts as done: two entries plus this one give 3.
    run.countPassedOver();
    clock.advanceMs(30999);
    EXPECT_EQ(run.done(), 3);
    // Time is cut to whole seconds before the estimate: 30999 ms is 30 s, or 10 s for each of 3
    // pictures, and 7 pictures left make 70 s. Working from the milliseconds would give about 72
    // s.
    EXPECT_EQ(run.progressText(), u"已识别：3张，总计图片：10张。已用时间:30秒，剩余：1分10秒"_s);
    run.stop();
    EXPECT_FALSE(run.running());
    EXPECT_EQ(run.endText(true), u"批量识别已经停止。总计识别3张，耗时：30秒"_s);
    run.start(2);  // a new batch counts afresh
    EXPECT_EQ(run.done(), 0);
}

}  // namespace
}  // namespace moye
