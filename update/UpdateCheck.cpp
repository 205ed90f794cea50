/*
 * Asks the update server once, in the background, whether there is news or a newer version, and
 * passes the parsed reply to a callback. start() creates a worker thread that deletes a leftover
 * program file, waits, fetches and parses the reply, then has handOver queue the callback to the
 * object's own thread and waits for it to end. mutex_ guards cancelled_ and effectsDone_, and
 * wake_ signals a change of either. The destructor cancels whichever stage is running and joins
 * the thread.
 */
#include "update/UpdateCheck.h"

#include "net/HttpClient.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QUrl>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

constexpr int VersionNumber = 41;

// The text between `open` and `close`, with everything up to and including `open`
// removed from `text`. A missing marker gives an empty value.
QString takeBetween(QString& text, QStringView open, QStringView close) {
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    // Cutting the text here makes the search for the closing marker start after the opening one.
    // It also means successive calls must ask for markers in the order they appear in the reply;
    // when the opening marker is missing, the text is left untouched.
    text.remove(0, start + open.size());
    const qsizetype end = text.indexOf(close);
    return end < 0 ? QString() : text.left(end);
}

}  // namespace

UpdateReply parseUpdateReply(const QString& reply) {
    UpdateReply result;
    // Both messages follow a marker of five characters at the reply's start.
    if (reply.contains(u"low>"_s)) {
        // A forced message takes the whole rest of the reply and wins over the others: neither
        // offer nor news is read after it.
        result.forcedMessage = reply.mid(5);
        return result;
    }
    QString rest = reply;
    if (reply.contains(u"pop>"_s)) {
        // The offer is everything after the marker, and the same remainder is searched for news
        // below, so one reply can carry both.
        result.offerMessage = reply.mid(5);
        rest = reply.mid(5);
    }
    if (rest.contains(u"<msg>"_s)) {
        UpdateNews news;
        news.caption = takeBetween(rest, u"<msg>", u"</msg>");
        news.address = takeBetween(rest, u"<url>", u"</url>");
        news.hint = takeBetween(rest, u"<tip>", u"</tip>");
        result.news = news;
    }
    return result;
}

QString updateCheckAddress(const QString& server) {
    return server + u"ver.php?p=5&v="_s + QString::number(VersionNumber);
}

QString updateDownloadPageAddress(const QString& server) {
    return server + u"dl2.php?p=5&v=305694"_s;
}

QString updateOfferHint() {
    return u"有新版本可以下载，点此立即下载。"_s;
}

bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s) &&
           !url.host().isEmpty();
}

QString leftoverProgramFile(const QString& programFile) {
    return programFile + u"2"_s;
}

UpdateCheck::UpdateCheck(QString server, QString programFile,
                         std::function<void(const UpdateReply&)> effects, QObject* parent)
    : QObject(parent),
      server_(std::move(server)),
      programFile_(std::move(programFile)),
      effects_(std::move(effects)) {}

UpdateCheck::~UpdateCheck() {
    if (!thread_)
        return;
    {
        // Set under the lock so that the worker cannot test cancelled_, find it false and then
        // miss the notification before it sleeps.
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
    thread_->requestInterruption();
    thread_->quit();  // also ends the event loop of a request under way
    // The worker uses this object's members, so they must not be destroyed before it has ended.
    thread_->wait();
}

bool UpdateCheck::start() {
    // thread_ stays set after the check has ended, so an object runs one check at most.
    if (server_.isEmpty() || thread_)
        return false;
    thread_ = QThread::create([this] { run(); });
    thread_->setParent(this);
    connect(thread_, &QThread::finished, this, [this] {
        ended_ = true;
        Q_EMIT finished();
    });
    thread_->start();
    return true;
}

void UpdateCheck::run() {
    // The previous version may still be running: then it stays until a later start.
    QFile::remove(leftoverProgramFile(programFile_));
    {
        std::unique_lock lock(mutex_);
        // Waiting on the condition instead of sleeping lets the destructor end the delay at once.
        // True means cancelled; false means the delay has passed.
        if (wake_.wait_for(lock, std::chrono::milliseconds(DelayMs), [this] { return cancelled_; }))
            return;
    }
    QString text;
    try {
        // Created inside run() because a network access manager has to be used in the thread it
        // belongs to.
        QNetworkAccessManager access;
        HttpClient client(access);
        text = client.get(updateCheckAddress(server_));
    } catch (const HttpError&) {
        return;  // no network or an error reply: the check stays silent
    }
    if (QThread::currentThread()->isInterruptionRequested())
        return;
    const UpdateReply reply = parseUpdateReply(text);
    // A reply without a known marker equals the default value and causes no callback.
    if (reply != UpdateReply{})
        handOver(reply);
}

bool UpdateCheck::handOver(const UpdateReply& reply) {
    // The lock is held from the test of cancelled_ until the wait below releases it, so a
    // cancellation cannot slip in between testing and queuing.
    std::unique_lock lock(mutex_);
    if (cancelled_)
        return false;
    QMetaObject::invokeMethod(
        this,
        [this, reply] {
            // The destructor reports completion even when effects_ throws; otherwise the worker
            // would keep waiting until cancelled.
            struct Done {
                UpdateCheck* check;
                ~Done() {
                    {
                        std::lock_guard lock(check->mutex_);
                        check->effectsDone_ = true;
                    }
                    check->wake_.notify_all();
                }
            } done{this};
            effects_(reply);
        },
        Qt::QueuedConnection);
    // Cancelling must end this wait too: the destructor blocks the thread that would run the
    // queued call, so waiting for effectsDone_ alone would deadlock.
    wake_.wait(lock, [this] { return effectsDone_ || cancelled_; });
    return effectsDone_;
}

}  // namespace moye
