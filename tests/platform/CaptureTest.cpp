// The capture's platform parts: where each screen lies in a desktop picture, and the
// channel through which `moye_ocr --capture` reaches the running program.
#include "platform/CaptureChannel.h"
#include "platform/CaptureLayout.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <future>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// One row of the table below. Screens are in desktop coordinates, which may be negative or scaled;
// parts are in picture pixels, in the order of the screens. An empty optional means that the
// picture does not fit the layout.
struct LayoutCase {
    const char* name;
    QSize picture;
    QList<QRect> screens;
    std::optional<QList<QRect>> parts;
};

TEST(CaptureLayout, EachScreenGetsItsPartOfTheDesktopPicture) {
    // The picture is matched against the rectangle enclosing all screens. Screens from -100 to 100
    // shift right by 100 to start at pixel 0. Rounding is tolerated: 1921/1280 and 1081/720 differ
    // slightly yet pass as one scale. A 1920 wide picture of a 3840 wide layout at full height
    // would need 0.5 across and 1 down, so it is refused.
    const LayoutCase cases[] = {
        {"one screen", {1280, 720}, {{0, 0, 1280, 720}}, QList<QRect>{{0, 0, 1280, 720}}},
        {"one screen at scale 2",
         {2560, 1440},
         {{0, 0, 1280, 720}},
         QList<QRect>{{0, 0, 2560, 1440}}},
        {"two side by side, the second lower",
         {2920, 1080},
         {{0, 0, 1920, 1080}, {1920, 200, 1000, 800}},
         QList<QRect>{{0, 0, 1920, 1080}, {1920, 200, 1000, 800}}},
        {"layout starting left of zero",
         {200, 100},
         {{-100, 0, 100, 100}, {0, 0, 100, 100}},
         QList<QRect>{{0, 0, 100, 100}, {100, 0, 100, 100}}},
        {"fractional scale rounded",
         {1921, 1081},
         {{0, 0, 1280, 720}},
         QList<QRect>{{0, 0, 1921, 1081}}},
        {"only one of two screens in the picture",
         {1920, 1080},
         {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
         std::nullopt},
        {"no screens", {100, 100}, {}, std::nullopt},
        {"no picture", {0, 0}, {{0, 0, 100, 100}}, std::nullopt},
    };
    for (const LayoutCase& c : cases)
        EXPECT_EQ(screenPartsOf(c.picture, c.screens), c.parts) << c.name;
}

// Gives each test its own folder and socket name, so a channel of a really running program is
// never reached.
class Channel : public ::testing::Test {
protected:
    test::TempDir dir;
    // Must stay declared after dir, because members are initialised in declaration order and this
    // one uses it.
    QString name = dir.path("capture.socket");

    // The command line's question, asked from another thread as another process would,
    // while this thread's event loop lets the channel answer.
    bool ask(const QString& at) {
        // The launch policy is required: a deferred task would never become ready and the loop
        // below would not end. The name is captured by copy for the other thread.
        std::future<bool> answer =
            std::async(std::launch::async, [at] { return CaptureChannel::askToCapture(at, 3000); });
        // Polls without blocking. The channel lives in this thread and can answer only while qWait
        // runs the event loop; a plain wait would hold up the answer.
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(10);
        return answer.get();
    }
};

TEST_F(Channel, TheRunningProgramIsAskedToCapture) {
    CaptureChannel channel(name);
    ASSERT_TRUE(channel.listen());
    // The spy is attached before asking, so that no early signal is missed.
    QSignalSpy requested(&channel, &CaptureChannel::captureRequested);
    EXPECT_TRUE(ask(name));
    // The reply can reach the asker before the signal has been counted, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 1, 1000);
    EXPECT_FALSE(ask(dir.path("nobody.socket")));  // nothing runs: the command starts one
}

TEST_F(Channel, OnlyTheCaptureLineIsObeyed) {
    CaptureChannel channel(name);
    ASSERT_TRUE(channel.listen());
    QSignalSpy requested(&channel, &CaptureChannel::captureRequested);
    // One complete line with the wrong word, and 100 bytes that never end in a newline: neither
    // may keep the connection open.
    for (const QByteArray& line : {QByteArray("quit\n"), QByteArray(100, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(line);
        socket.waitForBytesWritten(1000);
        // Waits for the channel to hang up, running the event loop it needs to read the line and
        // do so.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 2000);
        // The refusal is silent; the connection closes without a byte in reply.
        EXPECT_EQ(socket.readAll(), QByteArray());
    }
    // Leaves time for a late signal, since a count of zero read at once would prove little.
    QTest::qWait(50);
    EXPECT_EQ(requested.count(), 0);
}

// A second window neither takes the name nor, when it closes, removes the socket the
// first one still answers on.
TEST_F(Channel, TheProgramStartedFirstKeepsAnsweringWhenASecondComesAndGoes) {
    CaptureChannel first(name);
    ASSERT_TRUE(first.listen());
    QSignalSpy toFirst(&first, &CaptureChannel::captureRequested);
    {
        // The inner scope destroys the second channel before the name is asked again, which would
        // fail if its destructor removed the socket.
        CaptureChannel second(name);
        EXPECT_FALSE(second.listen());
        QSignalSpy toSecond(&second, &CaptureChannel::captureRequested);
        EXPECT_TRUE(ask(name));
        QTRY_COMPARE_WITH_TIMEOUT(toFirst.count(), 1, 1000);
        EXPECT_EQ(toSecond.count(), 0);
    }
    // The count going from 1 to 2 shows that the first channel itself answered again.
    EXPECT_TRUE(ask(name));
    QTRY_COMPARE_WITH_TIMEOUT(toFirst.count(), 2, 1000);
}

TEST(CaptureChannelName, WithoutARuntimeFolderTheNameHoldsTheUserId) {
    // The user id keeps the names of different users apart where no folder of their own does so;
    // with a folder the name is a path inside it and carries no id.
    EXPECT_EQ(CaptureChannel::nameIn({}), u"moye_ocr.capture-"_s + QString::number(geteuid()));
    EXPECT_EQ(CaptureChannel::nameIn(u"/run/user/7"_s), u"/run/user/7/moye_ocr.capture"_s);
}

TEST_F(Channel, ALeftOverSocketOfAnEndedProgramIsTakenOver) {
    // An ordinary file occupies the name and nobody answers on it. That is the difference from a
    // second channel beside a live one: here listen() must succeed and replace what is there.
    dir.write("capture.socket", "stale");
    CaptureChannel channel(name);
    EXPECT_TRUE(channel.listen());
    EXPECT_TRUE(ask(name));
}

}  // namespace
}  // namespace moye
