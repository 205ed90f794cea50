#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <mutex>

namespace moye {

// Error codes of the audio output. The numbers are those of the audio library the
// program used before, so that a code a user reports keeps its meaning.
enum AudioError : int {
    AudioOk = 0,
    AudioFileOpen = 2,   // the file or address cannot be opened (an error status too)
    AudioDriver = 3,     // no audio output device
    AudioHandle = 5,     // no such stream
    AudioNotInit = 8,    // the output is not open
    AudioNoNet = 32,     // no connection to the server
    AudioTimeout = 40,   // the server sent nothing for the time-out
    AudioFileForm = 41,  // the data is no MP3 audio
    AudioUnknown = -1,
};

// What a stream is doing.
enum class ChannelState { Stopped = 0, Playing = 1, Stalled = 2 };

// MP3 playback through the default audio output: libmpg123 decodes, SDL plays. One
// thread uses an object; decoding runs on SDL's audio thread as the output needs
// samples, and an address is read on a thread of its own, so a stream from an address
// plays while it arrives. Every operation that fails leaves its code in errorCode().
class AudioOutput {
public:
    static constexpr int DefaultTimeoutMs = 10000;

    explicit AudioOutput(int netTimeoutMs = DefaultTimeoutMs) : netTimeoutMs_(netTimeoutMs) {}
    ~AudioOutput() { free(); }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default output at `frequency` Hz, 16-bit stereo.
    bool init(int frequency);
    bool isOpen() const { return device_ != 0; }
    // The audio system's own words for the last failure to open the output.
    const QString& driverText() const { return driverText_; }

    // A stream of the MP3 at an address; waits until its first frame has arrived. 0 on
    // failure; a reply that is no audio is kept in rejectedReply().
    unsigned streamFromUrl(const QByteArray& address);
    // A stream of an MP3 file.
    unsigned streamFromFile(const QString& path);
    bool play(unsigned handle);
    ChannelState isActive(unsigned handle);
    bool stop(unsigned handle);
    bool freeStream(unsigned handle);
    // Frees every stream and closes the output.
    void free();

    int errorCode() const { return error_; }
    // The start of the last reply from an address that was no audio (at most 64 KB).
    const QByteArray& rejectedReply() const { return rejected_; }

    // From any thread: a stream being opened from an address gives up at once.
    void interrupt();

    struct Stream;

private:
    static void fill(void* self, unsigned char* out, int length);
    bool fail(int code);
    std::shared_ptr<Stream> find(unsigned handle);
    unsigned add(std::shared_ptr<Stream> stream);
    void pauseWhenIdle();

    int netTimeoutMs_;
    int error_ = AudioOk;
    bool sdlInitialised_ = false;
    unsigned device_ = 0;
    int frequency_ = 0;
    QString driverText_;
    QByteArray rejected_;
    unsigned nextHandle_ = 1;
    std::map<unsigned, std::shared_ptr<Stream>> streams_;  // changed under the device lock
    std::mutex openingMutex_;
    std::shared_ptr<Stream> opening_;  // the stream streamFromUrl waits for
};

}  // namespace moye
