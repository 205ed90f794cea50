// The program's side of the media module (app/MediaModule.cpp): the functions below stand
// for those of view/Resampling.cpp, intake/PdfPages.cpp, platform/SoundPlayer.cpp and
// speech/AudioOutput.cpp, and call them in the module, opened on first use. The program
// thus starts without OpenCV, poppler, SDL and libmpg123 and the libraries they pull in
// (the program is linked with --as-needed: a library nothing calls is not loaded).
// Tests and benchmarks link those files directly.
#include "intake/PdfPages.h"
#include "net/ModuleIntegrity.h"
#include "platform/Error.h"
#include "platform/SoundPlayer.h"
#include "speech/AudioOutput.h"
#include "view/Rotation.h"
#include "view/Zoom.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <atomic>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

class MediaModule {
public:
    static MediaModule& instance() {
        static MediaModule module;
        return module;
    }

    bool loaded() const { return loaded_; }

    // The entry point `name`; opens the module first. Throws moye::Error when the module
    // cannot be used (a failed open is tried again by the next call).
    void* symbol(const char* name) {
        const std::lock_guard lock(mutex_);
        if (!loaded_)
            open();
        if (QFunctionPointer entry = library_.resolve(name))
            return reinterpret_cast<void*>(entry);
        throw Error(u"媒体模块无效："_s + library_.fileName() + u"（缺少 "_s +
                    QString::fromLatin1(name) + u"）"_s);
    }

private:
    static QString path() {
        const QString folder =
            QCoreApplication::instance()
                ? QCoreApplication::applicationDirPath()
                : QFileInfo(QFileInfo(u"/proc/self/exe"_s).symLinkTarget()).absolutePath();
        return QDir(folder).filePath(u"libmoye_media.so"_s);
    }

    void open() {
        const QString file = path();
        if (!QFileInfo(file).isFile())
            throw Error(u"找不到媒体模块文件："_s + file + u"，请重新安装程序。"_s);
        // Mapping a damaged module ends the process at the first missing page (SIGBUS).
        if (const ModuleCheck check = checkModule(file); check.kind != ModuleCheck::Whole)
            throw Error(u"媒体模块已损坏，未加载："_s + file + u"（"_s + check.why +
                        u"），请重新安装程序。"_s);
        // Never unloaded: the audio threads and the libraries' static data live in it.
        library_.setFileName(file);
        if (!library_.load())
            throw Error(u"媒体模块无法加载："_s + file + u"（"_s + library_.errorString() +
                        u"）"_s);
        loaded_ = true;
    }

    std::mutex mutex_;
    QLibrary library_;
    std::atomic<bool> loaded_ = false;
};

template <class Function>
Function* entry(const char* name) {
    return reinterpret_cast<Function*>(MediaModule::instance().symbol(name));
}

// Each caller keeps its entry in a function-local static: resolved once, and again
// after a failed open.

}  // namespace

QImage resizeBicubic(const QImage& source, QSize size) {
    static auto* const call = entry<QImage(const QImage&, QSize)>("moye_media_resize_bicubic");
    return call(source, size);
}

QImage rotateBitmap(const QImage& source, float angle) {
    static auto* const call = entry<QImage(const QImage&, float)>("moye_media_rotate_bitmap");
    return call(source, angle);
}

namespace pdf {

Poppler::Document* open(QFile& file, const QString& path) {
    static auto* const call =
        entry<Poppler::Document*(QFile&, const QString&)>("moye_media_pdf_open");
    return call(file, path);
}

void close(Poppler::Document* document) {
    if (!document)
        return;
    static auto* const call = entry<void(Poppler::Document*)>("moye_media_pdf_close");
    call(document);
}

int pageCount(const Poppler::Document& document) {
    static auto* const call = entry<int(const Poppler::Document&)>("moye_media_pdf_page_count");
    return call(document);
}

QSizeF pageSizePoints(const Poppler::Document& document, int index, const QString& path) {
    static auto* const call =
        entry<QSizeF(const Poppler::Document&, int, const QString&)>("moye_media_pdf_page_size");
    return call(document, index, path);
}

QImage render(const Poppler::Document& document, int index, QSize size, const QString& path) {
    static auto* const call = entry<QImage(const Poppler::Document&, int, QSize, const QString&)>(
        "moye_media_pdf_render");
    return call(document, index, size, path);
}

}  // namespace pdf

bool SoundPlayer::play(const QByteArray& wav) {
    if (wav.isEmpty())
        return false;
    try {
        static auto* const call =
            entry<bool(SoundPlayer&, const QByteArray&)>("moye_media_sound_play");
        return call(*this, wav);
    } catch (const Error&) {
        return false;  // without the module the sound stays silent, as without a speaker
    }
}

void SoundPlayer::close() {
    if (!initTried_)
        return;  // never opened: the module need not be loaded for closing
    static auto* const call = entry<void(SoundPlayer&)>("moye_media_sound_close");
    call(*this);
}

bool AudioOutput::init(int frequency) {
    try {
        static auto* const call = entry<bool(AudioOutput&, int)>("moye_media_audio_init");
        return call(*this, frequency);
    } catch (const Error& e) {
        error_ = AudioDriver;
        driverText_ = e.text();
        return false;
    }
}

// The remaining calls come after init(); without the module they fail as on an output
// that is not open.

unsigned AudioOutput::streamFromUrl(const QByteArray& address) {
    if (!MediaModule::instance().loaded()) {
        error_ = AudioNotInit;
        return 0u;
    }
    static auto* const call =
        entry<unsigned(AudioOutput&, const QByteArray&)>("moye_media_audio_stream_from_url");
    return call(*this, address);
}

unsigned AudioOutput::streamFromFile(const QString& path) {
    if (!MediaModule::instance().loaded()) {
        error_ = AudioNotInit;
        return 0u;
    }
    static auto* const call =
        entry<unsigned(AudioOutput&, const QString&)>("moye_media_audio_stream_from_file");
    return call(*this, path);
}

bool AudioOutput::play(unsigned handle) {
    if (!MediaModule::instance().loaded()) {
        error_ = AudioNotInit;
        return false;
    }
    static auto* const call = entry<bool(AudioOutput&, unsigned)>("moye_media_audio_play");
    return call(*this, handle);
}

ChannelState AudioOutput::isActive(unsigned handle) {
    if (!MediaModule::instance().loaded()) {
        error_ = AudioNotInit;
        return ChannelState::Stopped;
    }
    static auto* const call =
        entry<ChannelState(AudioOutput&, unsigned)>("moye_media_audio_is_active");
    return call(*this, handle);
}

bool AudioOutput::stop(unsigned handle) {
    if (!MediaModule::instance().loaded()) {
        error_ = AudioNotInit;
        return false;
    }
    static auto* const call = entry<bool(AudioOutput&, unsigned)>("moye_media_audio_stop");
    return call(*this, handle);
}

bool AudioOutput::freeStream(unsigned handle) {
    if (!MediaModule::instance().loaded()) {
        error_ = AudioNotInit;
        return false;
    }
    static auto* const call = entry<bool(AudioOutput&, unsigned)>("moye_media_audio_free_stream");
    return call(*this, handle);
}

void AudioOutput::free() {
    if (!device_ && !sdlInitialised_)
        return;  // nothing open: the module need not be loaded for closing
    static auto* const call = entry<void(AudioOutput&)>("moye_media_audio_free");
    call(*this);
}

void AudioOutput::interrupt() {
    if (!MediaModule::instance().loaded())
        return;  // no module, no stream being opened
    static auto* const call = entry<void(AudioOutput&)>("moye_media_audio_interrupt");
    call(*this);
}

}  // namespace moye
