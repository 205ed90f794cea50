// The media module: the program's calls into OpenCV (zoom, rotation), poppler (PDF pages)
// and SDL with libmpg123 (sounds, speech), opened by the program on first use
// (app/MediaBridge.cpp) so that none of these libraries loads before the window shows.
// Each entry point stands for one function of the program's own; exceptions pass
// through to the caller as they would in a direct call.
#include "intake/PdfPages.h"
#include "platform/SoundPlayer.h"
#include "speech/AudioOutput.h"
#include "view/Rotation.h"
#include "view/Zoom.h"

#include <QtGlobal>

using moye::AudioOutput;
using moye::ChannelState;

#define MOYE_MEDIA_ENTRY extern "C" Q_DECL_EXPORT

MOYE_MEDIA_ENTRY QImage moye_media_resize_bicubic(const QImage& source, QSize size) {
    return moye::resizeBicubic(source, size);
}
MOYE_MEDIA_ENTRY QImage moye_media_rotate_bitmap(const QImage& source, float angle) {
    return moye::rotateBitmap(source, angle);
}

MOYE_MEDIA_ENTRY Poppler::Document* moye_media_pdf_open(QFile& file, const QString& path) {
    return moye::pdf::open(file, path);
}
MOYE_MEDIA_ENTRY void moye_media_pdf_close(Poppler::Document* document) {
    moye::pdf::close(document);
}
MOYE_MEDIA_ENTRY int moye_media_pdf_page_count(const Poppler::Document& document) {
    return moye::pdf::pageCount(document);
}
MOYE_MEDIA_ENTRY QSizeF moye_media_pdf_page_size(const Poppler::Document& document, int index,
                                                 const QString& path) {
    return moye::pdf::pageSizePoints(document, index, path);
}
MOYE_MEDIA_ENTRY QImage moye_media_pdf_render(const Poppler::Document& document, int index,
                                              QSize size, const QString& path) {
    return moye::pdf::render(document, index, size, path);
}

MOYE_MEDIA_ENTRY bool moye_media_sound_play(moye::SoundPlayer& player, const QByteArray& wav) {
    return player.play(wav);
}
MOYE_MEDIA_ENTRY void moye_media_sound_close(moye::SoundPlayer& player) {
    player.close();
}

MOYE_MEDIA_ENTRY bool moye_media_audio_init(AudioOutput& output, int frequency) {
    return output.init(frequency);
}
MOYE_MEDIA_ENTRY unsigned moye_media_audio_stream_from_url(AudioOutput& output,
                                                           const QByteArray& address) {
    return output.streamFromUrl(address);
}
MOYE_MEDIA_ENTRY unsigned moye_media_audio_stream_from_file(AudioOutput& output,
                                                            const QString& path) {
    return output.streamFromFile(path);
}
MOYE_MEDIA_ENTRY bool moye_media_audio_play(AudioOutput& output, unsigned handle) {
    return output.play(handle);
}
MOYE_MEDIA_ENTRY ChannelState moye_media_audio_is_active(AudioOutput& output, unsigned handle) {
    return output.isActive(handle);
}
MOYE_MEDIA_ENTRY bool moye_media_audio_stop(AudioOutput& output, unsigned handle) {
    return output.stop(handle);
}
MOYE_MEDIA_ENTRY bool moye_media_audio_free_stream(AudioOutput& output, unsigned handle) {
    return output.freeStream(handle);
}
MOYE_MEDIA_ENTRY void moye_media_audio_free(AudioOutput& output) {
    output.free();
}
MOYE_MEDIA_ENTRY void moye_media_audio_interrupt(AudioOutput& output) {
    output.interrupt();
}
