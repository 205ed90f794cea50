/*
 * Tests the update check at two levels: the parsing of a reply and the web address filter as plain
 * functions, then whole runs against a local fake service. In a run the check waits, asks the
 * service for ver.php, and hands a parsed reply to the callback on the owner's thread. The fixture
 * collects what was handed over, and the fake service records what was asked, so silence can be
 * told apart from a request that was never made.
 */
#include "fakes/FakeService.h"
#include "support/TempDir.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

TEST(UpdateReplyTest, MarkersAsTheServiceSendsThem) {
    struct Case {
        QString reply;
        UpdateReply expected;
    };
    // A reply starting with <low> is kept whole as its message, and the <msg> inside it is not
    // read as news. Text with none of the markers, like an empty reply, equals a default
    // UpdateReply.
    const Case cases[] = {
        {u"<low>此版本已停用，请更新<msg>a</msg>"_s,
         {u"此版本已停用，请更新<msg>a</msg>"_s, {}, {}}},
        {u"<pop>墨叶OCR 3.1 已发布"_s, {{}, u"墨叶OCR 3.1 已发布"_s, {}}},
        {u"<msg>新功能</msg><url>https://example.org/n</url><tip>看看</tip>"_s,
         {{}, {}, UpdateNews{u"新功能"_s, u"https://example.org/n"_s, u"看看"_s}}},
        // The news are searched behind the offer's marker.
        {u"<pop>新版本<msg>公告</msg><url>http://example.org/</url><tip>提示</tip>"_s,
         {{},
          u"新版本<msg>公告</msg><url>http://example.org/</url><tip>提示</tip>"_s,
          UpdateNews{u"公告"_s, u"http://example.org/"_s, u"提示"_s}}},
        // A missing closing or opening marker gives an empty value.
        {u"<msg>公告<url>http://example.org/</url>"_s,
         {{}, {}, UpdateNews{{}, u"http://example.org/"_s, {}}}},
        {u"最新版本"_s, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseUpdateReply(c.reply), c.expected) << c.reply.toStdString();
}

TEST(UpdateReplyTest, OnlyWebAddressesAreOpened) {
    struct Case {
        QString address;
        bool web;
    };
    const Case cases[] = {
        {u"http://example.org/dl2.php?p=5&v=305694"_s, true},
        {u"HTTPS://example.org/"_s, true},
        {u"file:///usr/bin/xterm"_s, false},
        {u"/usr/bin/xterm"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u"smb://host/share"_s, false},
        {u"http://"_s, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWebAddress(c.address), c.web) << c.address.toStdString();
}

class UpdateCheckRun : public ::testing::Test {
protected:
    FakeService service;
    TempDir dir;
    // Initialised from dir, so it has to stay declared after it: members are built in declaration
    // order.
    QString programFile = dir.path(u"moye_ocr"_s);
    std::vector<UpdateReply> handed;
    // Starts true and can only turn false, so one call on a wrong thread is remembered. It proves
    // nothing without a check that a reply was handed over.
    bool onOwnerThread = true;

    std::unique_ptr<UpdateCheck> check(const QString& server) {
        // The callback writes to the fixture through this, so a check must not outlive the test
        // that made it.
        return std::make_unique<UpdateCheck>(server, programFile, [this](const UpdateReply& r) {
            onOwnerThread =
                onOwnerThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            handed.push_back(r);
        });
    }
    static bool runToEnd(UpdateCheck& c) {
        // qWaitFor keeps processing events while it polls. A plain sleep would block this thread's
        // event loop, through which the reply arrives.
        return QTest::qWaitFor([&] { return c.hasEnded(); }, 15000);
    }
};

TEST_F(UpdateCheckRun, AsksOnceAndHandsTheReplyToTheOwnersThread) {
    service.on(u"/upd/ver.php"_s, {.body = "<pop>新版本"_ba, .contentType = "text/html"});
    // Stands for a program moved aside by an earlier update; the last expectation shows that a run
    // removes it.
    dir.write(u"moye_ocr2"_s, "old program");
    auto c = check(service.address() + u"/upd/"_s);
    ASSERT_TRUE(c->start());
    ASSERT_TRUE(runToEnd(*c));
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].target, u"/upd/ver.php?p=5&v=41"_s);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].offerMessage, u"新版本"_s);
    EXPECT_TRUE(onOwnerThread);
    EXPECT_FALSE(QFile::exists(programFile + u"2"_s));
}

TEST_F(UpdateCheckRun, FailuresAndRepliesWithoutMarkersStaySilent) {
    // The bodies of the first two replies hold a complete <msg>, so it is the status 500 and the
    // broken connection that must keep them from being handed over.
    service.on(u"/err/ver.php"_s, {.status = 500, .body = "<msg>内部错误</msg>"_ba});
    service.on(u"/cut/ver.php"_s, {.body = "<msg>半截</msg>"_ba, .dropMidReply = true});
    service.on(u"/none/ver.php"_s, {.body = "ok"_ba});
    for (const QString& path : {u"/err/"_s, u"/cut/"_s, u"/none/"_s}) {
        auto c = check(service.address() + path);
        ASSERT_TRUE(c->start());
        EXPECT_TRUE(runToEnd(*c));
    }
    // Three requests show that each path was really asked, so the empty list below is not the
    // result of checks that never ran.
    EXPECT_EQ(service.requests().size(), 3u);
    EXPECT_TRUE(handed.empty());
}

TEST_F(UpdateCheckRun, NothingIsAskedWithoutAServerOrWhenEndedDuringTheWait) {
    EXPECT_FALSE(check(QString())->start());
    service.on(u"/ver.php"_s, {.body = "<pop>新版本"_ba});
    // The temporary pointer is destroyed at the end of this statement, long before the delay is
    // over.
    check(service.address() + u"/"_s)->start();  // the owner goes at once
    // Waits 300 ms beyond the delay, by when a request that was still pending would have reached
    // the service.
    QTest::qWait(UpdateCheck::DelayMs + 300);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(handed.empty());
}

TEST_F(UpdateCheckRun, OwnerEndingDuringTheRequestGetsNoEffects) {
    // The reply is held back for 3 seconds, so the request is still open when the owner goes.
    service.on(u"/ver.php"_s, {.body = "<pop>新版本"_ba, .delayMs = 3000});
    auto c = check(service.address() + u"/"_s);
    c->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requests().empty(); }, 5000));
    c.reset();  // ends the request instead of waiting for it
    // Delivers whatever may already be queued for this thread; without it a late callback would go
    // unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(handed.empty());
}

}  // namespace
}  // namespace moye::test
