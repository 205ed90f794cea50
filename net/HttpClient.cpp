/*
 * Sends requests and makes the caller wait in a nested event loop until the reply is complete,
 * then returns the body or throws HttpError. get, post and download only build the request; finish
 * does the waiting, the idle time-out, the progress calls and the error report. Error texts and
 * bodies pass through withoutCredentials before they leave. Since events are handled during the
 * wait, another request can start inside it, which is why the state of a wait is local to finish.
 * The content type is the exception: post stores it, and later get calls send it too.
 */
#include "net/HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The time-out is tested first because finish ends such a reply with abort(), whose cancel error
// would otherwise fall through to Other. Errors without a case of their own are split by status: a
// 404 becomes HttpStatus, a failure with status 0 becomes Other.
HttpErrorKind kindOf(QNetworkReply::NetworkError error, bool timedOut, int status) {
    if (timedOut)
        return HttpErrorKind::TimedOut;
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return HttpErrorKind::Refused;
        case QNetworkReply::RemoteHostClosedError:
            return HttpErrorKind::ClosedByPeer;
        case QNetworkReply::HostNotFoundError:
            return HttpErrorKind::HostNotFound;
        case QNetworkReply::TimeoutError:
            return HttpErrorKind::TimedOut;
        case QNetworkReply::SslHandshakeFailedError:
            return HttpErrorKind::Tls;
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            return HttpErrorKind::Unreachable;
        default:
            return status >= 400 ? HttpErrorKind::HttpStatus : HttpErrorKind::Other;
    }
}

// The network library's words are English: a Chinese sentence goes in front of them.
QString chineseLead(HttpErrorKind kind, int status) {
    switch (kind) {
        case HttpErrorKind::HostNotFound:
            return u"找不到服务器"_s;
        case HttpErrorKind::Refused:
            return u"服务器拒绝连接"_s;
        case HttpErrorKind::ClosedByPeer:
            return u"服务器中断了连接"_s;
        case HttpErrorKind::Unreachable:
            return u"网络不通"_s;
        case HttpErrorKind::Tls:
            return u"安全连接（TLS）失败"_s;
        case HttpErrorKind::HttpStatus:
            return u"服务器返回错误（状态码 %1）"_s.arg(status);
        case HttpErrorKind::TimedOut:
        case HttpErrorKind::Other:
            break;
    }
    return u"网络请求失败"_s;
}

// Lets finish leave a message alone that is already Chinese, such as its own time-out text, and
// put a lead only before the others.
bool holdsHan(const QString& text) {
    for (const QChar c : text)
        if (c.script() == QChar::Script_Han)
            return true;
    return false;
}

// secret, token, key and pass match anywhere in the name, so "access_token" and "api_key" count.
// The anchored words must be the whole name: "sign" counts, "design" does not.
bool namesCredential(const QString& name) {
    static const QRegularExpression credential(
        u"secret|token|^tok$|key|^client_id$|^appid$|^sign$|pass"_s,
        QRegularExpression::CaseInsensitiveOption);
    return credential.match(name).hasMatch();
}

// Collects both spellings of a value, since an error text may quote either: "a%20b" in the query
// is listed as "a b" and as "a%20b". Empty values are left out, as replacing an empty string would
// put stars between all characters.
void collectCredentials(const QUrlQuery& query, QStringList& values) {
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        if (namesCredential(name) && !value.isEmpty())
            values << value;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded))
        if (namesCredential(name) && !value.isEmpty())
            values << value;
}

}  // namespace

QString withoutCredentials(QString text, const QUrl& url, const QByteArray& formBody) {
    // Addresses keep scheme, host and path only.
    static const QRegularExpression address(
        u"\\b([A-Za-z][A-Za-z0-9+.-]*://)(?:[^\\s/@]*@)?([^\\s?#]*)[?#][^\\s]*"_s);
    text.replace(address, u"\\1\\2"_s);
    static const QRegularExpression userInfo(u"\\b([A-Za-z][A-Za-z0-9+.-]*://)[^\\s/@]*@"_s);
    text.replace(userInfo, u"\\1"_s);
    QStringList values;
    collectCredentials(QUrlQuery(url), values);
    collectCredentials(QUrlQuery(QString::fromLatin1(formBody.left(4096))), values);
    if (!url.password().isEmpty())
        values << url.password();
    // Longest first, so no part of a longer value is left behind.
    std::sort(values.begin(), values.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& value : std::as_const(values))
        text.replace(value, u"***"_s);
    return text;
}

QString decodeReply(const QByteArray& body) {
    QString text = QString::fromUtf8(body);
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() <= 32)
        --end;
    text.truncate(end);
    return text;
}

// 1 of 3 bytes gives 33.33%. The check also keeps a zero length out of the division.
QString transferProgressText(qint64 read, qint64 total) {
    if (total <= 0)
        return {};
    return u"正在传输数据："_s + QString::number(double(read) / double(total) * 100.0, 'f', 2) +
           u"%"_s;
}

HttpClient::HttpClient(QNetworkAccessManager& access, int timeoutMs)
    : access_(access), timeoutMs_(timeoutMs) {
    // Set on the shared access object, so it holds for its other users as well. A redirect from
    // https to plain http is refused.
    access_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QString HttpClient::get(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    if (!contentType_.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType_);
    return decodeReply(finish(access_.get(request), request.url(), {}));
}

QByteArray HttpClient::download(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    return finish(access_.get(request), request.url(), {});
}

QString HttpClient::post(const QString& url, const QByteArray& body, const QString& contentType) {
    contentType_ = contentType;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType_);
    return decodeReply(finish(access_.post(request, body), request.url(), body));
}

// Takes over the reply and frees it through deleteLater on return and on throw alike, so it is not
// destroyed while its own signals may still be running.
QByteArray HttpClient::finish(QNetworkReply* rawReply, const QUrl& url, const QByteArray& sent) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        rawReply, [](QNetworkReply* r) { r->deleteLater(); });
    // The reply outlives these locals until its deferred deletion. Their destruction removes the
    // connections that capture them, so a late signal cannot reach a dead variable.
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setTimerType(Qt::PreciseTimer);
    idle.setInterval(timeoutMs_);
    bool timedOut = false;
    // abort() makes the reply emit finished, which quits the loop; the flag tells this end apart
    // from other cancellations.
    QObject::connect(&idle, &QTimer::timeout, reply.get(), [&] {
        timedOut = true;
        reply->abort();
    });
    // Each sign of progress restarts the timer, so it measures silence, not duration: with 10
    // seconds allowed, a one-minute transfer that moves every second completes.
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &idle, [&] { idle.start(); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &idle,
                     [&](qint64 read, qint64 total) {
                         idle.start();
                         if (onReceiveData)
                             onReceiveData(read, total);
                     });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The embedded service computes rather than transfers: no time-out cuts off a long
    // recognition there.
    if (reply->url().scheme() != u"local"_s)
        idle.start();
    // A reply that is already finished will not emit finished again, and the loop would then have
    // nothing to quit it.
    if (!reply->isFinished())
        loop.exec();

    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is read before this test because an error reply's body goes into the exception too.
    if (reply->error() == QNetworkReply::NoError && !timedOut)
        return body;
    const HttpErrorKind kind = kindOf(reply->error(), timedOut, status);
    QString text = kind == HttpErrorKind::TimedOut
                       ? u"连接超时：%1秒内没有收到服务器的数据"_s.arg(timeoutMs_ / 1000)
                       : reply->errorString();
    if (!holdsHan(text))
        text = chineseLead(kind, status) + u"："_s + text;
    throw HttpError(kind, withoutCredentials(text, url, sent), status,
                    withoutCredentials(decodeReply(body), url, sent));
}

}  // namespace moye
