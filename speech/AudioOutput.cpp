// SDL and libmpg123 in a file of their own: the program reaches them in a module opened
// on first use (app/MediaBridge), so neither is loaded before the window shows.
#include "speech/AudioOutput.h"

#include <SDL.h>
#include <mpg123.h>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <condition_variable>
#include <cstring>
#include <vector>

namespace moye {
namespace {

constexpr qsizetype KeptReply = 64 * 1024;      // enough for any refusal the service sends
constexpr qsizetype SearchLimit = 1024 * 1024;  // bytes without a frame: no MP3
constexpr int OutputChannels = 2;

// Sorts Qt's network errors into the output's own codes. HTTP refusals such as 404 are not listed
// and fall to the default, so they count as a file that cannot be opened, not as a missing
// network.
int errorOfReply(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::NoError:
            return AudioOk;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::SslHandshakeFailedError:
            return AudioNoNet;
        case QNetworkReply::TimeoutError:
            return AudioTimeout;
        default:
            return AudioFileOpen;
    }
}

}  // namespace

// One MP3 stream: the bytes fed so far, its decoder and the samples converted to the
// output's format. Guarded by its mutex: fed by the reading thread, decoded and played
// by SDL's audio thread, asked about by the user of the output.
struct AudioOutput::Stream {
    explicit Stream(int rate) : outputRate(rate) {
        decoder = mpg123_new(nullptr, nullptr);
        if (!decoder)
            return;
        mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.);
        // Clears the accepted formats, then allows each rate in mono and stereo but only as signed
        // 16-bit samples. The decoder thus keeps the rate and channels of the MP3, and the samples
        // match the AUDIO_S16SYS input that probe() gives the converter.
        mpg123_format_none(decoder);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open_feed(decoder) != MPG123_OK) {
            // A null decoder is how the constructor reports failure; both streamFrom methods check
            // it before they feed anything.
            mpg123_delete(decoder);
            decoder = nullptr;
        }
    }
    ~Stream() {
        // The reader's handlers use this object and its decoder, so the thread must have ended
        // before either is released.
        stopReading();
        if (pcm)
            SDL_FreeAudioStream(pcm);
        if (decoder)
            mpg123_delete(decoder);
    }

    // Under the lock. Bytes of the file or reply, in order.
    void feed(const QByteArray& bytes) {
        // Keeps only the beginning: with 60 KiB held and 8 KiB arriving, just 4 KiB are appended.
        if (head.size() < KeptReply)
            head.append(bytes.left(KeptReply - head.size()));
        received += bytes.size();
        // Once the format is known, bytes are only handed to the decoder here; the audio callback
        // decodes them when it needs samples.
        if (formatKnown) {
            mpg123_feed(decoder, reinterpret_cast<const unsigned char*>(bytes.constData()),
                        size_t(bytes.size()));
            return;
        }
        if (errorStatus || error)
            return;  // an error page is no audio; it is kept for the caller to read
        // Tests the collected head, not the new bytes, so later chunks of a JSON reply are
        // recognised too and the decoder never gets them.
        if (head.trimmed().startsWith('{')) {
            notAudio = true;  // a reply in JSON
            return;
        }
        mpg123_feed(decoder, reinterpret_cast<const unsigned char*>(bytes.constData()),
                    size_t(bytes.size()));
        probe();
        if (!formatKnown && received > SearchLimit)
            error = AudioFileForm;
        if (formatKnown || error)
            opened.notify_all();
    }

    // Under the lock. No more bytes come; `code` says why, AudioOk for a complete reply.
    void finishInput(int code) {
        // Set before probe(), which then takes a decoder asking for more bytes as the end instead
        // of waiting.
        inputDone = true;
        if (!formatKnown && !error) {
            if (!notAudio && !errorStatus)
                probe();
            // Replaces the error probe() may just have set, the cause from the network coming
            // first: a timeout stays AudioTimeout, a complete reply with status 400 or above gives
            // AudioFileOpen, and a complete reply without a frame gives AudioFileForm.
            if (!formatKnown)
                error = code != AudioOk ? code : errorStatus ? AudioFileOpen : AudioFileForm;
        }
        opened.notify_all();
    }

    // Under the lock: decodes until the format of the first frame is known.
    void probe() {
        unsigned char sink[4096];
        for (;;) {
            size_t done = 0;
            const int result = mpg123_read(decoder, sink, sizeof sink, &done);
            // mpg123 announces the format before it delivers samples, so stopping here loses no
            // sound: decodeInto() goes on reading from the first one.
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(decoder, &rate, &channels, &encoding);
                pcm = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(channels), int(rate), AUDIO_S16SYS,
                                         OutputChannels, outputRate);
                // True only together with a converter, which is why decodeInto() may use pcm
                // unchecked once a stream has been added.
                formatKnown = pcm != nullptr;
                if (!pcm)
                    error = AudioUnknown;
                return;
            }
            if (result == MPG123_NEED_MORE && !inputDone)
                return;
            if (result != MPG123_OK) {  // the end, or data that is no MP3
                error = AudioFileForm;
                return;
            }
        }
    }

    // Under the lock: up to `length` bytes of output samples; fewer when the decoder
    // waits for bytes or has given all.
    int decodeInto(unsigned char* out, int length) {
        unsigned char decoded[8192];
        // Counts converted bytes, not decoded ones: a callback asking for 4096 bytes keeps
        // decoding until the converter holds 4096 in the output's rate and channels, and what is
        // left over serves the next callback.
        while (!drained && SDL_AudioStreamAvailable(pcm) < length) {
            size_t done = 0;
            const int result = mpg123_read(decoder, decoded, sizeof decoded, &done);
            // A read can deliver samples and ask for more bytes at once, so they are stored before
            // the result is looked at.
            if (done > 0)
                SDL_AudioStreamPut(pcm, decoded, int(done));
            if (result == MPG123_OK || result == MPG123_NEW_FORMAT)
                continue;
            if (result == MPG123_NEED_MORE && !inputDone)
                break;  // stalled until more arrives
            // Reached at the end of the input and also on a decoding error: either way the stream
            // plays what it has and ends. The flush releases samples the converter was holding
            // back for its resampling.
            drained = true;
            SDL_AudioStreamFlush(pcm);
        }
        return SDL_AudioStreamGet(pcm, out, length);
    }

    // Reads the address on a thread of its own, feeding what arrives.
    void startReading(const QByteArray& address, int timeoutMs) {
        reader = std::make_unique<QThread>();
        readerContext = new QObject;
        // Living in the reader thread, this object makes the handlers below run there. When the
        // thread finishes it is deleted, and the network manager, reply and timer go with it as
        // its children.
        readerContext->moveToThread(reader.get());
        QObject::connect(reader.get(), &QThread::finished, readerContext, &QObject::deleteLater);
        QObject* context = readerContext;
        // Queued for the reader thread, so it runs once that thread's event loop has started.
        QMetaObject::invokeMethod(context, [this, context, address, timeoutMs] {
            auto* access = new QNetworkAccessManager(context);
            QNetworkReply* reply =
                access->get(QNetworkRequest(QUrl::fromEncoded(address, QUrl::TolerantMode)));
            auto* idle = new QTimer(context);
            idle->setSingleShot(true);
            idle->setInterval(timeoutMs);
            // Tells a timeout from other failures: abort() ends the reply with a cancellation
            // error, which errorOfReply() would turn into AudioFileOpen.
            auto timedOut = std::make_shared<bool>(false);
            QObject::connect(idle, &QTimer::timeout, reply, [reply, timedOut] {
                *timedOut = true;
                reply->abort();
            });
            QObject::connect(reply, &QNetworkReply::readyRead, context, [this, reply, idle] {
                // Each arrival restarts the timer, so the limit applies to a silence, not to the
                // whole download: with 5000 ms, a reply that sends something every second may last
                // for minutes.
                idle->start();
                const QByteArray bytes = reply->readAll();
                std::lock_guard lock(m);
                // The status is noted before feed(), so the body of an error page is kept in head
                // but not decoded.
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400)
                    errorStatus = true;
                feed(bytes);
            });
            QObject::connect(
                reply, &QNetworkReply::finished, context, [this, reply, idle, timedOut] {
                    idle->stop();
                    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
                    std::lock_guard lock(m);
                    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400)
                        errorStatus = true;
                    if (!rest.isEmpty())
                        feed(rest);
                    // If the format is already known, a failure here does not become the stream's
                    // error; the sound plays as far as it arrived.
                    finishInput(*timedOut ? AudioTimeout : errorOfReply(reply->error()));
                });
            idle->start();
        });
        reader->start();
    }

    // Not under the lock: ends the reading thread, abandoning the reply.
    void stopReading() {
        if (!reader)
            return;
        reader->quit();
        // A handler may be waiting for the stream's mutex at this moment; a caller holding it
        // would wait here for ever.
        reader->wait();
        reader.reset();
    }

    const int outputRate;
    std::mutex m;
    std::condition_variable opened;
    mpg123_handle* decoder = nullptr;
    SDL_AudioStream* pcm = nullptr;
    QByteArray head;  // the first bytes, to tell what a reply that is no audio said
    qint64 received = 0;
    bool formatKnown = false;
    bool notAudio = false;
    bool errorStatus = false;
    bool inputDone = false;
    // The decoder has given all it will; the converter may still hold samples to play.
    bool drained = false;
    bool interrupted = false;
    int error = AudioOk;
    bool playing = false;
    // The last callback got fewer samples than it asked for although the decoder was not yet
    // drained.
    bool stalled = false;
    std::unique_ptr<QThread> reader;
    QObject* readerContext = nullptr;
};

// Stores the code and returns false, which the methods returning a handle pass on as 0.
bool AudioOutput::fail(int code) {
    error_ = code;
    return false;
}

bool AudioOutput::init(int frequency) {
    // An open device is kept as it is, with the frequency of the call that opened it.
    if (device_)
        return true;
    if (!sdlInitialised_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            driverText_ = QString::fromUtf8(SDL_GetError());
            return fail(AudioDriver);
        }
        sdlInitialised_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_S16SYS;
    want.channels = OutputChannels;
    // Samples are counted per channel: a callback is asked for 1024 * 2 channels * 2 bytes = 4096
    // bytes, about 23 ms of sound at 44100 Hz.
    want.samples = 1024;
    want.callback = [](void* self, Uint8* out, int length) { fill(self, out, length); };
    want.userdata = this;
    SDL_AudioSpec have{};
    // The output takes this format; SDL converts for the device.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        driverText_ = QString::fromUtf8(SDL_GetError());
        // Undoes the initialisation, so that a later init() starts again from the beginning.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlInitialised_ = false;
        return fail(AudioDriver);
    }
    frequency_ = frequency;
    error_ = AudioOk;
    return true;
}

// SDL's audio callback: starts from silence and mixes in what each playing stream can deliver. A
// stream that falls short leaves the remainder silent and is marked as stalled or, when drained,
// as no longer playing.
void AudioOutput::fill(void* self, unsigned char* out, int length) {
    auto& output = *static_cast<AudioOutput*>(self);
    std::memset(out, 0, size_t(length));
    static thread_local std::vector<unsigned char> samples;
    samples.resize(size_t(length));
    // The device lock is held here: the list of streams does not change meanwhile.
    for (const auto& [handle, stream] : output.streams_) {
        std::lock_guard lock(stream->m);
        if (!stream->playing)
            continue;
        const int got = stream->decodeInto(samples.data(), length);
        if (got > 0)
            SDL_MixAudioFormat(out, samples.data(), AUDIO_S16SYS, Uint32(got), SDL_MIX_MAXVOLUME);
        stream->stalled = got < length && !stream->drained;
        if (got < length && stream->drained)
            stream->playing = false;  // played to its end
    }
}

// The returned pointer shares ownership, so the stream outlives its removal from the map while a
// caller still uses it.
std::shared_ptr<AudioOutput::Stream> AudioOutput::find(unsigned handle) {
    const auto it = streams_.find(handle);
    return it == streams_.end() ? nullptr : it->second;
}

unsigned AudioOutput::add(std::shared_ptr<Stream> stream) {
    const unsigned handle = nextHandle_++;
    // Keeps the callback from walking the map while it changes.
    SDL_LockAudioDevice(device_);
    streams_[handle] = std::move(stream);
    SDL_UnlockAudioDevice(device_);
    error_ = AudioOk;
    return handle;
}

// Blocks the caller until the first frame shows the format, an error is set or interrupt() is
// called; the rest of the sound goes on arriving while it plays. On failure rejected_ holds the
// start of a reply that was JSON or an HTTP error.
unsigned AudioOutput::streamFromUrl(const QByteArray& address) {
    rejected_.clear();
    if (!device_)
        return fail(AudioNotInit);
    auto stream = std::make_shared<Stream>(frequency_);
    if (!stream->decoder)
        return fail(AudioUnknown);
    {
        // Published before reading starts, so that interrupt() from another thread can find the
        // stream this call waits for.
        std::lock_guard lock(openingMutex_);
        opening_ = stream;
    }
    stream->startReading(address, netTimeoutMs_);
    int code = AudioOk;
    {
        std::unique_lock lock(stream->m);
        // The condition is tested under the lock before sleeping, so a result or an interruption
        // that comes before the wait is not missed.
        stream->opened.wait(
            lock, [&] { return stream->formatKnown || stream->error || stream->interrupted; });
        if (!stream->formatKnown) {
            // An interruption sets no error of its own and is reported as AudioUnknown.
            code = stream->error ? stream->error : AudioUnknown;
            if (stream->notAudio || stream->errorStatus)
                rejected_ = stream->head;
        }
    }
    {
        std::lock_guard lock(openingMutex_);
        opening_.reset();
    }
    if (code != AudioOk) {
        stream->stopReading();
        return fail(code);
    }
    return add(std::move(stream));
}

unsigned AudioOutput::streamFromFile(const QString& path) {
    rejected_.clear();
    if (!device_)
        return fail(AudioNotInit);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(AudioFileOpen);
    const QByteArray bytes = file.readAll();
    auto stream = std::make_shared<Stream>(frequency_);
    if (!stream->decoder)
        return fail(AudioUnknown);
    {
        // No other thread knows this stream yet; the lock meets the condition that feed() and
        // finishInput() state.
        std::lock_guard lock(stream->m);
        stream->feed(bytes);
        stream->finishInput(file.error() == QFileDevice::NoError ? AudioOk : AudioFileOpen);
        if (!stream->formatKnown)
            return fail(stream->error);
    }
    return add(std::move(stream));
}

bool AudioOutput::play(unsigned handle) {
    const std::shared_ptr<Stream> stream = find(handle);
    if (!stream)
        return fail(AudioHandle);
    {
        std::lock_guard lock(stream->m);
        // Playback goes on from the decoder's position, so a stopped stream resumes where it was.
        // One that has played to its end is not rewound: the next callback clears the flag again.
        stream->playing = true;
    }
    // SDL opens a device paused, and pauseWhenIdle() pauses it again, so each start has to release
    // it.
    SDL_PauseAudioDevice(device_, 0);
    error_ = AudioOk;
    return true;
}

ChannelState AudioOutput::isActive(unsigned handle) {
    const std::shared_ptr<Stream> stream = find(handle);
    if (!stream)
        return ChannelState::Stopped;
    std::lock_guard lock(stream->m);
    if (!stream->playing)
        return ChannelState::Stopped;
    return stream->stalled ? ChannelState::Stalled : ChannelState::Playing;
}

void AudioOutput::pauseWhenIdle() {
    for (const auto& [handle, stream] : streams_) {
        std::lock_guard lock(stream->m);
        // A stalled stream still counts as playing, so the device keeps running for the bytes to
        // come.
        if (stream->playing)
            return;
    }
    SDL_PauseAudioDevice(device_, 1);  // no silence is played while nothing plays
}

bool AudioOutput::stop(unsigned handle) {
    const std::shared_ptr<Stream> stream = find(handle);
    if (!stream)
        return fail(AudioHandle);
    // Waits for a running callback, so nothing more of this stream is mixed after the call. The
    // device lock comes before the stream's, the order the callback uses; the reverse could
    // deadlock.
    SDL_LockAudioDevice(device_);
    {
        std::lock_guard lock(stream->m);
        stream->playing = false;
    }
    SDL_UnlockAudioDevice(device_);
    pauseWhenIdle();
    error_ = AudioOk;
    return true;
}

bool AudioOutput::freeStream(unsigned handle) {
    const std::shared_ptr<Stream> stream = find(handle);
    if (!stream)
        return fail(AudioHandle);
    SDL_LockAudioDevice(device_);
    streams_.erase(handle);
    SDL_UnlockAudioDevice(device_);
    // Comes after the device lock is released: ending the reader may take a moment, and the
    // callback would be held up meanwhile.
    stream->stopReading();
    pauseWhenIdle();
    error_ = AudioOk;
    return true;
}

void AudioOutput::free() {
    if (device_) {
        SDL_LockAudioDevice(device_);
        std::map<unsigned, std::shared_ptr<Stream>> streams;
        // Takes the streams out of the callback's reach first; they are destroyed at the end of
        // this block, after the device is closed and before SDL's audio is shut down.
        streams.swap(streams_);
        SDL_UnlockAudioDevice(device_);
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        for (auto& [handle, stream] : streams)
            stream->stopReading();
    }
    if (sdlInitialised_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlInitialised_ = false;
    }
}

// Wakes a streamFromUrl() waiting on another thread; without one it does nothing and leaves no
// mark for the next call. If the format was already found, that call still succeeds.
void AudioOutput::interrupt() {
    std::lock_guard lock(openingMutex_);
    if (!opening_)
        return;
    std::lock_guard streamLock(opening_->m);
    opening_->interrupted = true;
    opening_->opened.notify_all();
}

}  // namespace moye
