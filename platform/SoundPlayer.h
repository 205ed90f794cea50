#pragma once

#include <QByteArray>

namespace moye {

// Plays WAV sounds held in memory through the default audio output, without waiting:
// the sound is queued and the call returns. Without an audio output it stays silent.
class SoundPlayer {
public:
    SoundPlayer() = default;
    ~SoundPlayer() { close(); }
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // True when the sound was handed to the audio output.
    bool play(const QByteArray& wav);
    // Closes the audio output; the next sound opens it again.
    void close();

private:
    bool audioReady();

    bool initTried_ = false;
    bool initialised_ = false;
    unsigned device_ = 0;
};

}  // namespace moye
