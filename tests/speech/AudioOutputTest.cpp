/*
 * Plays MP3 tones through AudioOutput into a raw file, by way of SDL's disk driver, and compares
 * that file with samples decoded separately by the test helpers. The driver is chosen through
 * environment variables, which must be set before init() is called. Tests that read the file keep
 * the output in an inner block, so that it is gone before sound() looks. The remaining tests check
 * which error code each kind of failure leaves behind.
 */
#include "fakes/FakeService.h"
#include "fakes/Mp3.h"
#include "speech/AudioOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTcpServer>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

using test::FakeService;
using test::TempDir;

// The output played to a file by SDL's disk driver, at its real pace.
class AudioOutputTest : public ::testing::Test {
protected:
    TempDir dir;
    // Uses dir in its initialiser, so it has to be declared after it.
    QString played = dir.path(u"played.raw"_s);

    void SetUp() override {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(played));
    }
    // The environment belongs to the whole process, so the disk driver must not stay chosen for
    // tests that follow.
    void TearDown() override { qputenv("SDL_AUDIODRIVER", "dummy"); }

    // Plays the stream to its end the way the speech worker does.
    static void playToEnd(AudioOutput& output, unsigned handle) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(output.play(handle));
        EXPECT_NE(output.isActive(handle), ChannelState::Stopped);
        // Waits at most 200 times 50 ms, 10 s in all, so a stream that never stops fails the check
        // below and does not hang the run.
        for (int i = 0; i < 200 && output.isActive(handle) != ChannelState::Stopped; ++i)
            QThread::msleep(50);
        EXPECT_EQ(output.isActive(handle), ChannelState::Stopped);
        EXPECT_TRUE(output.stop(handle));
        EXPECT_TRUE(output.freeStream(handle));
    }
    // What reached the output, from its first sound to its last.
    QByteArray sound() const {
        QFile file(played);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return withoutSilence(file.readAll());
    }
    // Cuts silence from both ends but keeps any in the middle, so that differing lead-in and
    // padding do not disturb a comparison. It works in whole frames: of 10 bytes only the first 8
    // are looked at and the last 2 are dropped. Silence alone gives an empty result.
    static QByteArray withoutSilence(QByteArray pcm) {
        const auto silent = [&](qsizetype at) {
            return pcm.mid(at, 4) == QByteArray(4, '\0');  // one stereo 16-bit frame
        };
        qsizetype begin = 0, end = pcm.size() / 4 * 4;
        while (begin < end && silent(begin))
            begin += 4;
        while (end > begin && silent(end - 4))
            end -= 4;
        return pcm.mid(begin, end - begin);
    }
};

TEST_F(AudioOutputTest, TheDecodedSamplesOfAFileReachTheOutputUnchanged) {
    // The tone has the output's own rate and two channels, so no conversion is needed and the
    // bytes can be compared exactly.
    const QByteArray mp3 = test::encodeToneMp3(44100, 2, 400);
    dir.write(u"tone.mp3"_s, mp3);
    {
        AudioOutput output;
        ASSERT_TRUE(output.init(44100)) << output.driverText().toStdString();
        const unsigned handle = output.streamFromFile(dir.path(u"tone.mp3"_s));
        ASSERT_NE(handle, 0u) << output.errorCode();
        playToEnd(output, handle);
    }
    const QByteArray expected = withoutSilence(test::decodeMp3(mp3));
    // Two empty arrays would compare equal, so the reference must first hold real sound: 44100
    // bytes are a quarter of a second at 4 bytes a frame, less than the 400 ms encoded.
    ASSERT_GT(expected.size(), 44100 * 4 / 4);
    EXPECT_TRUE(sound() == expected);
}

TEST_F(AudioOutputTest, AnAddressIsPlayedAsItArrives) {
    FakeService service;
    const QByteArray mp3 = test::encodeToneMp3(44100, 2, 400);
    service.on(u"/tone"_s, {.body = mp3, .contentType = "audio/mp3"});
    {
        AudioOutput output;
        ASSERT_TRUE(output.init(44100));
        const unsigned handle = output.streamFromUrl((service.address() + u"/tone"_s).toUtf8());
        ASSERT_NE(handle, 0u) << output.errorCode();
        playToEnd(output, handle);
    }
    EXPECT_TRUE(sound() == withoutSilence(test::decodeMp3(mp3)));
}

TEST_F(AudioOutputTest, TheServicesMonoAudioIsPlayedAtTheOutputsRateForItsWholeLength) {
    FakeService service;
    service.on(u"/tone"_s,
               {.body = test::encodeToneMp3(16000, 1, 600), .contentType = "audio/mp3"});
    {
        AudioOutput output;
        ASSERT_TRUE(output.init(44100));
        const unsigned handle = output.streamFromUrl((service.address() + u"/tone"_s).toUtf8());
        ASSERT_NE(handle, 0u) << output.errorCode();
        playToEnd(output, handle);
    }
    const QByteArray out = sound();
    // A second is 44100 frames of 4 bytes, so 0.6 s is about 105840 bytes. Had the 9600 source
    // frames been played without conversion, this would come to about 0.22 s. The tolerance leaves
    // room for the codec's padding and the trimming.
    const double seconds = double(out.size()) / (44100 * 4);
    EXPECT_NEAR(seconds, 0.6, 0.06);
    // The one channel is heard on both sides.
    const auto* frames = reinterpret_cast<const qint16*>(out.constData());
    // Left and right samples alternate, so 2000 and 2001 are the two sides of frame 1000.
    EXPECT_EQ(frames[2000], frames[2001]);
}

TEST_F(AudioOutputTest, AnAddressThatGivesNoAudioSaysWhy) {
    FakeService service;
    const QByteArray refusal = R"({"err_no":502,"err_msg":"access token invalid"})";
    service.on(u"/refused"_s, {.body = refusal});
    service.on(u"/slow"_s, {.body = test::encodeToneMp3(16000, 1, 200), .delayMs = 3000});
    service.on(u"/text"_s, {.body = QByteArray(5000, 'x'), .contentType = "text/plain"});
    service.on(u"/gone"_s, {.status = 404, .body = "not here"});
    // Listening finds a free port and closing it leaves nobody there, so a connection to it is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusedPort = u"http://127.0.0.1:%1/x"_s.arg(closed.serverPort());
    closed.close();

    const struct {
        QString address;
        int code;
        QByteArray rejected;
    } cases[] = {
        {service.address() + u"/refused"_s, AudioFileForm, refusal},
        {service.address() + u"/slow"_s, AudioTimeout, {}},
        {service.address() + u"/text"_s, AudioFileForm, {}},
        {service.address() + u"/gone"_s, AudioFileOpen, "not here"},
        {refusedPort, AudioNoNet, {}},
    };
    // The limit of 300 is far below the 3000 ms delay of /slow, which therefore ends in
    // AudioTimeout.
    AudioOutput output(300);
    ASSERT_TRUE(output.init(44100));
    // One output goes through all cases, so each failure must replace what the last one left:
    // /slow has to clear the reply kept from /refused.
    for (const auto& c : cases) {
        EXPECT_EQ(output.streamFromUrl(c.address.toUtf8()), 0u) << c.address.toStdString();
        EXPECT_EQ(output.errorCode(), c.code) << c.address.toStdString();
        EXPECT_EQ(output.rejectedReply(), c.rejected) << c.address.toStdString();
    }
    dir.write(u"empty.mp3"_s, "");
    EXPECT_EQ(output.streamFromFile(dir.path(u"empty.mp3"_s)), 0u);
    EXPECT_EQ(output.errorCode(), AudioFileForm);
    EXPECT_EQ(output.streamFromFile(dir.path(u"missing.mp3"_s)), 0u);
    EXPECT_EQ(output.errorCode(), AudioFileOpen);
    // No stream was ever opened under this number.
    EXPECT_FALSE(output.play(12345));
    EXPECT_EQ(output.errorCode(), AudioHandle);
}

TEST_F(AudioOutputTest, WithoutAnAudioDeviceNothingOpensAndNothingCrashes) {
    // Replaces the driver chosen in SetUp; init() is what has to notice the unknown name.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    AudioOutput output;
    EXPECT_FALSE(output.init(44100));
    EXPECT_EQ(output.errorCode(), AudioDriver);
    EXPECT_FALSE(output.driverText().isEmpty());
    // The file is a valid tone, so the failure to open it can only come from the failed init(),
    // and the error code moves from AudioDriver to AudioNotInit.
    dir.write(u"tone.mp3"_s, test::encodeToneMp3(16000, 1, 100));
    EXPECT_EQ(output.streamFromFile(dir.path(u"tone.mp3"_s)), 0u);
    EXPECT_EQ(output.errorCode(), AudioNotInit);
}

}  // namespace
}  // namespace moye
