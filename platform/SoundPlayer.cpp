// SDL in a file of its own: the program reaches it in a module opened on first use
// (app/MediaBridge), so SDL is not loaded before the window shows.
#include "platform/SoundPlayer.h"

#include <SDL.h>

namespace moye {

void SoundPlayer::close() {
    if (device_)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (initialised_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised_ = false;
    initTried_ = false;
}

bool SoundPlayer::audioReady() {
    if (!initTried_) {
        initTried_ = true;
        initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return initialised_;
}

bool SoundPlayer::play(const QByteArray& wav) {
    if (wav.isEmpty() || !audioReady())
        return false;
    SDL_AudioSpec format;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.constData(), int(wav.size())), 1, &format, &samples,
                        &length))
        return false;
    // One device for the sound's own format; a new sound replaces one still playing.
    if (device_)
        SDL_CloseAudioDevice(device_);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
    const bool queued = device_ && SDL_QueueAudio(device_, samples, length) == 0;
    SDL_FreeWAV(samples);
    if (queued)
        SDL_PauseAudioDevice(device_, 0);
    return queued;
}

}  // namespace moye
