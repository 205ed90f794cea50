/*
 * Runs read-aloud requests one after another on a thread of its own. request() leaves a request in
 * a single waiting slot, run() takes it out, and pass() carries it from token to address to saved
 * file or stream to playback, with the outcome sent through post(). The mutex guards the slot, the
 * stop flag and the two pointers through which the destructor reaches into a running pass. The
 * token fields belong to the worker's thread alone and need no lock.
 */
#include "speech/SpeechWorker.h"

#include "net/HttpClient.h"
#include "net/ServiceReplies.h"
#include "platform/FileErrorText.h"
#include "speech/AudioOutput.h"
#include "speech/SpeechText.h"
#include "text/TextFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace moye {

SpeechWorker::SpeechWorker(SpeechSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
    // A queued signal copies its arguments through the meta-type system, so the type is registered
    // before the thread can emit one.
    qRegisterMetaType<moye::SpeechStatus>();
    thread_.reset(QThread::create([this] { run(); }));
    thread_->start();
}

SpeechWorker::~SpeechWorker() {
    // Set before the lock is taken: it silences post() and ends the polling in playStream(),
    // neither of which looks at stopping_.
    ending_ = true;
    {
        // While the lock is held, access_ and output_ are either null or point to living objects,
        // because run() clears them under the same mutex before its locals go.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // A request under way is abandoned rather than waited for.
        if (access_)
            QMetaObject::invokeMethod(access_, [access = access_] {
                // This runs on the worker's thread, to which the manager belongs; its replies must
                // not be touched from another one.
                for (QNetworkReply* reply : access->findChildren<QNetworkReply*>())
                    reply->abort();
            });
        if (output_)
            output_->interrupt();
    }
    wake_.notify_all();
    // run() uses the members of this object, so they may not be destroyed before it has returned.
    thread_->wait();
}

void SpeechWorker::request(const SpeechRequest& request) {
    {
        std::lock_guard lock(mutex_);
        // If a request saving to a.mp3 is waiting and a new one names no file, the new text and
        // voice are saved to a.mp3. A new request with a target of its own replaces the old
        // target.
        const QString keptTarget =
            waiting_ && request.saveTarget.isEmpty() ? waiting_->saveTarget : QString();
        waiting_ = request;
        if (!keptTarget.isEmpty())
            waiting_->saveTarget = keptTarget;
    }
    wake_.notify_one();
}

bool SpeechWorker::saveTargetWaiting() const {
    std::lock_guard lock(mutex_);
    return waiting_ && !waiting_->saveTarget.isEmpty();
}

void SpeechWorker::post(SpeechStatus::Code code, qint32 value, const QString& text) {
    if (!ending_)
        Q_EMIT status(SpeechStatus{code, value, text});
}

void SpeechWorker::run() {
    // Created here rather than in the constructor, so that the manager belongs to the thread that
    // uses it.
    QNetworkAccessManager access;
    AudioOutput output(settings_.timeoutMs);
    {
        std::lock_guard lock(mutex_);
        access_ = &access;
        output_ = &output;
    }
    for (;;) {
        SpeechRequest next;
        {
            std::unique_lock lock(mutex_);
            // The condition is tested under the lock before sleeping, so a request made before
            // this point or during the last pass is not missed.
            wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
            if (stopping_)
                break;
            next = std::move(*waiting_);
            // Emptying the slot before the pass lets request() fill it again meanwhile; the lock
            // is released first, so the caller never waits for a download or playback.
            waiting_.reset();
        }
        pass(output, next);
    }
    {
        std::lock_guard lock(mutex_);
        access_ = nullptr;
        output_ = nullptr;
    }
    output.free();
}

void SpeechWorker::pass(AudioOutput& output, const SpeechRequest& request) {
    // The window may still hand over a token the service has refused. Comparing it with
    // droppedToken_ keeps it from coming back, and fetchToken() gets a new one instead.
    if (token_.isEmpty() && request.token != droppedToken_)
        token_ = request.token;
    const bool saving = !request.saveTarget.isEmpty();
    if (!openOutput(output) && !saving)
        return;  // a file to save is still saved
    QNetworkAccessManager* access = nullptr;
    {
        std::lock_guard lock(mutex_);
        access = access_;
    }
    // Without a token the service can only refuse: the failed fetch has been told.
    if (token_.isEmpty() && !fetchToken(*access))
        return;
    // A copy of the token this request is sent with: refused() compares it with token_ and may
    // clear token_ while the pass goes on.
    const QString token = token_;
    const QByteArray address =
        speechAddress({settings_.serviceHost, settings_.cuid, token, request.voice}, request.text);
    const std::optional<unsigned> handle =
        saving ? openSaved(output, *access, request.saveTarget, address, token)
               : openAddress(output, address, token);
    // Nullopt means there is nothing left to play or tell. Handle 0 does go on, since
    // playAndFree() reports the stream that did not open.
    if (handle)
        playAndFree(output, *handle);
}

bool SpeechWorker::openOutput(AudioOutput& output) {
    // Opening is tried again on each pass until it succeeds, so a device plugged in later is
    // found; only the message is limited to one.
    if (output.isOpen() || output.init(OutputFrequency))
        return true;
    if (!noOutputTold_)
        post(SpeechStatus::NoAudioOutput, output.errorCode(), output.driverText());
    noOutputTold_ = true;
    return false;
}

std::optional<unsigned> SpeechWorker::openSaved(AudioOutput& output, QNetworkAccessManager& access,
                                                const QString& target, const QByteArray& address,
                                                const QString& token) {
    if (!save(access, target, address, token))
        return std::nullopt;
    post(SpeechStatus::FileSaved);
    if (!output.isOpen())
        return std::nullopt;
    return output.streamFromFile(target);
}

std::optional<unsigned> SpeechWorker::openAddress(AudioOutput& output, const QByteArray& address,
                                                  const QString& token) {
    const unsigned handle = output.streamFromUrl(address);
    if (!handle) {
        // Only a reply that parses as a refusal is handled here; after any other failure the 0 is
        // returned and reported with the output's error code.
        if (const auto refusal = speechRefusal(output.rejectedReply())) {
            refused(refusal->code, refusal->message, token);
            return std::nullopt;
        }
    }
    return handle;
}

bool SpeechWorker::save(QNetworkAccessManager& access, const QString& target,
                        const QByteArray& address, const QString& token) {
    const std::optional<QByteArray> audio = download(access, target, address, token);
    if (!audio)
        return false;
    // A refusal can arrive as an ordinary successful reply. Testing for it before the MP3 check
    // reports the service's own code and lets an expired token be dropped.
    if (const auto refusal = speechRefusal(*audio)) {
        refused(refusal->code, refusal->message, token);
        return false;
    }
    // Only audio becomes an .mp3: a login page of a network's portal is no speech.
    if (!looksLikeMp3(*audio)) {
        post(SpeechStatus::DownloadFailed, 0,
             fileErrorText(u"下载百度语音文件失败"_s, target,
                           u"服务器返回的不是MP3音频（可能是网络要求先登录或被代理拦截）"_s));
        return false;
    }
    try {
        writeFileAtomic(target, *audio);
    } catch (const Error& e) {
        post(SpeechStatus::DownloadFailed, 0, fileErrorText(u"无法保存MP3文件"_s, target, e));
        return false;
    }
    return true;
}

std::optional<QByteArray> SpeechWorker::download(QNetworkAccessManager& access,
                                                 const QString& target, const QByteArray& address,
                                                 const QString& token) {
    try {
        HttpClient client(access, settings_.timeoutMs);
        return client.download(QString::fromUtf8(address));
    } catch (const HttpError& e) {
        // The body of an error reply may also carry a refusal, which says more than the HTTP error
        // and may concern the token.
        if (const auto refusal = speechRefusal(e.body().toUtf8()))
            refused(refusal->code, refusal->message, token);
        else
            post(SpeechStatus::DownloadFailed, 0,
                 fileErrorText(u"下载百度语音文件失败"_s, target, e.text()));
        return std::nullopt;
    }
}

void SpeechWorker::playAndFree(AudioOutput& output, unsigned handle) {
    // The error code is read before stop() and freeStream(), as a failure in either would replace
    // it.
    if (handle)
        playStream(output, handle);
    else
        post(SpeechStatus::StreamNotOpened, output.errorCode());
    output.stop(handle);
    output.freeStream(handle);
}

void SpeechWorker::playStream(AudioOutput& output, unsigned handle) {
    output.play(handle);
    if (output.isActive(handle) == ChannelState::Stopped)
        return post(SpeechStatus::PlaybackNotStarted, output.errorCode());
    // Stalled counts as still playing, so a slow connection does not cut the speech short. After
    // ending_ is set, the loop ends within about one sleep of PollMs.
    while (!ending_ && output.isActive(handle) != ChannelState::Stopped)
        QThread::msleep(PollMs);
}

bool SpeechWorker::fetchToken(QNetworkAccessManager& access) {
    post(SpeechStatus::TokenRequestBegins);
    QString reply;
    try {
        HttpClient client(access, 15000);
        reply =
            client.get(tokenRequestUrl(settings_.tokenHost, settings_.apiKey, settings_.secretKey));
    } catch (const HttpError&) {
        post(SpeechStatus::TokenFailed);
        return false;
    }
    const std::optional<QString> token = cutToken(reply);
    // An empty token_ stands for "none known", so an empty token in the reply has to count as a
    // failure.
    if (!token || token->isEmpty()) {
        post(SpeechStatus::TokenFailed);
        return false;
    }
    token_ = *token;
    const qint32 lifetime = cutTokenLifetime(reply);
    // With a lifetime of 0 the receiver gets TokenFailed and then TokenObtained with value 0, and
    // the pass continues.
    if (lifetime == 0)
        post(SpeechStatus::TokenFailed);  // the token is used all the same
    post(SpeechStatus::TokenObtained, lifetime, token_);
    return true;
}

void SpeechWorker::refused(int code, const QString& message, const QString& token) {
    // Only error 502 for the token still in use drops it; other refusals leave it in place. The
    // refused request is not repeated: the next pass finds token_ empty and obtains another.
    if (code == SpeechTokenRefused && token_ == token) {
        droppedToken_ = token_;
        token_.clear();
    }
    post(SpeechStatus::Refused, code, message);
}

}  // namespace moye
