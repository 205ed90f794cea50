#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace moye {

// What went wrong with a request. The first five are socket-level failures.
enum class HttpErrorKind {
    Refused,       // connection refused
    ClosedByPeer,  // the server closed the connection
    HostNotFound,
    Unreachable,  // no route, network down
    TimedOut,     // nothing received for the time-out
    Tls,          // the secure connection failed (certificate, handshake)
    HttpStatus,   // the server answered with an error status
    Other,
};

// A failed request. The text is for display only; decisions look at the kind. Neither
// the text nor the body carries the request's query string or the value of a key,
// secret, token or signature the request sent (they end up in message boxes, the lower
// pane and stderr).
class HttpError : public Error {
public:
    HttpError(HttpErrorKind kind, const QString& text, int status = 0, QString body = {})
        : Error(text), kind_(kind), status_(status), body_(std::move(body)) {}

    HttpErrorKind kind() const { return kind_; }
    bool isSocketLevel() const { return kind_ <= HttpErrorKind::TimedOut; }
    int status() const { return status_; }
    // The decoded body of an error status reply (a token service's 401 explains itself).
    const QString& body() const { return body_; }

private:
    HttpErrorKind kind_;
    int status_;
    QString body_;
};

// The one HTTP client of the program. Synchronous for its caller while the event loop
// keeps running (timers and clicks are handled inside a request). Redirects are
// followed, cookies kept, TLS certificates verified; nothing received for the
// time-out aborts the request. Replies are decoded as UTF-8 with every trailing
// character of code 32 or below removed.
class HttpClient {
public:
    explicit HttpClient(QNetworkAccessManager& access, int timeoutMs = 10000);

    // Throw HttpError on any failure.
    QString get(const QString& url);
    QString post(const QString& url, const QByteArray& body, const QString& contentType);
    // A GET whose reply is kept as the bytes that came (a file, not a text).
    QByteArray download(const QString& url);

    // Called for every received block with the bytes read and the content length
    // (0 or less when unknown).
    std::function<void(qint64 read, qint64 total)> onReceiveData;

private:
    QByteArray finish(QNetworkReply* reply, const QUrl& url, const QByteArray& body);

    QNetworkAccessManager& access_;
    int timeoutMs_;
    QString contentType_;  // once set by a request, sent with the later ones too
};

QString decodeReply(const QByteArray& body);

// `text` without query strings and user names or passwords of the addresses in it, and
// with every value of a credential (a query or form field named like a key, secret,
// token or signature) of the request replaced by "***".
QString withoutCredentials(QString text, const QUrl& url, const QByteArray& formBody);

// "正在传输数据：" + percentage with two decimals + "%"; empty when the length is unknown.
QString transferProgressText(qint64 read, qint64 total);

}  // namespace moye
