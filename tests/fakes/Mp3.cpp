/*
 * Makes MP3 data in memory and reads it back, so that tests need no sound files. The encoder
 * synthesises a tone and collects what LAME returns from the encode call and the final flush. The
 * decoder hands the whole MP3 to libmpg123 at once and reads blocks of samples until the library
 * has no more to give.
 */
#include "fakes/Mp3.h"

#include <lame/lame.h>
#include <mpg123.h>
#include <cmath>
#include <vector>

namespace moye::test {

QByteArray encodeToneMp3(int rate, int channels, int ms) {
    // Whole samples per channel, rounded down: 16000 Hz for 250 ms gives 4000. The product is
    // formed in int before the division, so rate times ms must fit in one.
    const int frames = rate * ms / 1000;
    std::vector<short> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // Two tones so that the channels differ and no sample run is flat.
        left[size_t(i)] = short(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        right[size_t(i)] = short(6000 * std::sin(2 * M_PI * 660.0 * i / rate));
    }
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 7);
    lame_init_params(lame);
    // LAME's worst case for one encode call is 1.25 times the samples plus 7200 bytes: 4000
    // samples give 12200. The flush below reuses the buffer, which the 7200 leaves large enough
    // for it.
    std::vector<unsigned char> out(size_t(1.25 * frames + 7200));
    int written = lame_encode_buffer(lame, left.data(), channels == 1 ? nullptr : right.data(),
                                     frames, out.data(), int(out.size()));
    QByteArray mp3(reinterpret_cast<const char*>(out.data()), written);
    // LAME holds samples back until a frame is full. The flush pads and writes the last ones;
    // without it the end of the tone would be missing.
    written = lame_encode_flush(lame, out.data(), int(out.size()));
    mp3.append(reinterpret_cast<const char*>(out.data()), written);
    lame_close(lame);
    return mp3;
}

QByteArray decodeMp3(const QByteArray& mp3, int* rate, int* channels) {
    mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.);
    // Drops the default output formats, then allows 16-bit samples alone at each rate the library
    // knows. With mono and stereo both allowed, the file's own channel count is kept.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(decoder);
    mpg123_feed(decoder, reinterpret_cast<const unsigned char*>(mp3.constData()),
                size_t(mp3.size()));
    QByteArray pcm;
    unsigned char buffer[8192];
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(decoder, buffer, sizeof buffer, &done);
        pcm.append(reinterpret_cast<const char*>(buffer), qsizetype(done));
        // A format change is reported on its own before samples of that format arrive, so the loop
        // has to go on. Any result other than this or MPG123_OK ends it, including the request for
        // more data once the fed bytes are used up.
        if (result == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0, encoding = 0;
            mpg123_getformat(decoder, &r, &c, &encoding);
            if (rate)
                *rate = int(r);
            if (channels)
                *channels = c;
        } else if (result != MPG123_OK) {
            break;
        }
    }
    mpg123_delete(decoder);
    return pcm;
}

}  // namespace moye::test
