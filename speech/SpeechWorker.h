#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QThread;

namespace moye {

class AudioOutput;

// What the speech worker tells the window, one status at a time, each with its own
// value: a later status never overwrites the value of one not yet read.
struct SpeechStatus {
    enum Code {
        TokenRequestBegins = 1022,
        TokenObtained = 1023,  // value: lifetime in seconds; text: the token
        TokenFailed = 1024,
        StreamNotOpened = 1025,     // value: the audio output's error code
        PlaybackNotStarted = 1026,  // value: the audio output's error code
        FileSaved = 1027,
        Refused = 1028,         // value: the service's err_no; text: its err_msg
        DownloadFailed = 1029,  // text: why, naming the file
        NoAudioOutput = 1030,   // value: the error code; text: the audio system's words
    };
    int code = 0;
    qint32 value = 0;
    QString text;
};

// The built-in settings of the speech service.
struct SpeechSettings {
    QString tokenHost;    // scheme and host of the token service
    QString serviceHost;  // scheme and host of the speech service
    QString apiKey;
    QString secretKey;
    QString cuid;
    int timeoutMs = 10000;  // nothing received for this long ends a request
};

// One request: the text to speak, the voice, and the file to download the audio into
// first (empty: the audio is streamed from its address).
struct SpeechRequest {
    QString text;
    int voice = 4;
    QString saveTarget;
    QString token;  // the token the window knows, used while the worker has none
};

// The speech worker: one thread, started with the first request, that waits without
// work between requests. A pass fetches a token when none is known, asks the service
// for the audio, downloads it into the save target or streams it, plays it to its end
// and reports by `status`, which reaches the receiver's thread as a queued call.
// A request made while a pass is under way replaces the text and voice of the one
// waiting (a save target already waiting stays) and is served when the pass ends.
class SpeechWorker : public QObject {
    Q_OBJECT

public:
    static constexpr int OutputFrequency = 44100;
    static constexpr int PollMs = 50;

    explicit SpeechWorker(SpeechSettings settings, QObject* parent = nullptr);
    ~SpeechWorker() override;  // stops what plays and ends the thread

    void request(const SpeechRequest& request);
    // A save target waits for the next pass.
    bool saveTargetWaiting() const;

Q_SIGNALS:
    void status(const moye::SpeechStatus& status);

private:
    void run();
    void pass(AudioOutput& output, const SpeechRequest& request);
    // Opens the audio output on first use; a failure is told once.
    bool openOutput(AudioOutput& output);
    // The stream of the audio saved into `target` first; nullopt when the pass ends
    // without playing (the failure told, or no audio output to play the file on).
    std::optional<unsigned> openSaved(AudioOutput& output, QNetworkAccessManager& access,
                                      const QString& target, const QByteArray& address,
                                      const QString& token);
    // The stream of the audio at `address` (0: it did not open); nullopt when the
    // service refused, which is told.
    std::optional<unsigned> openAddress(AudioOutput& output, const QByteArray& address,
                                        const QString& token);
    // Downloads the audio and writes it to `target`; false when that failed, which is told.
    bool save(QNetworkAccessManager& access, const QString& target, const QByteArray& address,
              const QString& token);
    std::optional<QByteArray> download(QNetworkAccessManager& access, const QString& target,
                                       const QByteArray& address, const QString& token);
    // Plays the stream to its end, or tells that none opened (handle 0), then frees it.
    void playAndFree(AudioOutput& output, unsigned handle);
    bool fetchToken(QNetworkAccessManager& access);
    void refused(int code, const QString& message, const QString& token);
    void playStream(AudioOutput& output, unsigned handle);
    void post(SpeechStatus::Code code, qint32 value = 0, const QString& text = {});

    const SpeechSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<SpeechRequest> waiting_;
    bool stopping_ = false;
    QString token_;         // read and written by the worker's thread only
    QString droppedToken_;  // refused by the service: never taken up again
    bool noOutputTold_ = false;
    std::atomic<bool> ending_{false};
    QNetworkAccessManager* access_ = nullptr;  // of the worker's thread, under mutex_
    AudioOutput* output_ = nullptr;            // of the worker's thread, under mutex_
    std::unique_ptr<QThread> thread_;
};

}  // namespace moye

Q_DECLARE_METATYPE(moye::SpeechStatus)
