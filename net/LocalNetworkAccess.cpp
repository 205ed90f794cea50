/*
 * Routes requests for the local scheme to an in-process service and leaves the rest to the base
 * class. createRequest returns a LocalReply, whose constructor starts the service on a worker
 * thread. When the result is ready, the watcher calls deliver on the reply's own thread, which
 * publishes the bytes and emits the signals of a network reply. HttpClient can therefore wait for
 * it and read it like any other reply.
 */
#include "net/LocalNetworkAccess.h"

#include "net/LocalService.h"

#include <QFutureWatcher>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

namespace moye {
namespace {

// A finished-when-the-service-answers reply holding the service's bytes.
class LocalReply final : public QNetworkReply {
public:
    LocalReply(LocalService& service, QNetworkAccessManager::Operation op,
               const QNetworkRequest& request, QByteArray body, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        const QByteArray method = op == QNetworkAccessManager::PostOperation ? "POST" : "GET";
        // Connected before setFuture, so even a service that answers at once cannot finish
        // unnoticed.
        connect(&watcher_, &QFutureWatcher<ServiceReply>::finished, this, &LocalReply::deliver);
        watcher_.setFuture(
            QtConcurrent::run([&service, method, url = request.url(), body = std::move(body)] {
                // The worker owns its copies of method, address and body and never touches the
                // reply, which may be gone by then. The service is held by reference and has to
                // outlive the running calls.
                return service.handle(method, url, body);
            }));
    }

    // Ends the reply for its listeners but not the worker, which runs on; aborted_ makes deliver
    // drop the late result, so finished is not emitted twice.
    void abort() override {
        if (isFinished())
            return;
        aborted_ = true;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setFinished(true);
        Q_EMIT errorOccurred(OperationCanceledError);
        Q_EMIT finished();
    }

    // The base class may hold bytes it has already buffered, so its count is added to what is
    // still unread here.
    qint64 bytesAvailable() const override {
        return data_.size() - offset_ + QNetworkReply::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 n = std::min(max, qint64(data_.size()) - offset_);
        // 0 means nothing yet, -1 means the end. With 10 bytes, offset 8 and room for 5, n is 2
        // and the following read meets this branch.
        if (n <= 0)
            return isFinished() ? -1 : 0;
        memcpy(out, data_.constData() + offset_, size_t(n));
        offset_ += n;
        return n;
    }

private:
    void deliver() {
        if (aborted_)
            return;  // the caller gave up; the result is dropped
        const ServiceReply reply = watcher_.result();
        data_ = reply.body;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, reply.status);
        setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json;charset=utf-8"));
        setHeader(QNetworkRequest::ContentLengthHeader, qint64(data_.size()));
        // The device must be open before readyRead, as a closed one yields no data. Status and
        // headers are set earlier still, for listeners of metaDataChanged.
        open(QIODevice::ReadOnly);
        Q_EMIT metaDataChanged();
        Q_EMIT downloadProgress(data_.size(), data_.size());
        Q_EMIT readyRead();
        // Every error status gets the same error code; the real number stays in the attribute,
        // from which HttpClient takes it. The error is set before finished so that listeners find
        // it.
        if (reply.status >= 400) {
            setError(ContentNotFoundError, QStringLiteral("Not found"));
            Q_EMIT errorOccurred(ContentNotFoundError);
        }
        setFinished(true);
        Q_EMIT finished();
    }

    QFutureWatcher<ServiceReply> watcher_;
    QByteArray data_;
    qint64 offset_ = 0;
    bool aborted_ = false;
};

}  // namespace

LocalNetworkAccess::LocalNetworkAccess(LocalService& service, QObject* parent)
    : QNetworkAccessManager(parent), service_(service) {}

QNetworkReply* LocalNetworkAccess::createRequest(Operation op, const QNetworkRequest& request,
                                                 QIODevice* outgoingData) {
    if (request.url().scheme() != Scheme)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    // The whole body is read up front, as the worker must not use the caller's device. Without a
    // device it is empty.
    return new LocalReply(service_, op, request,
                          outgoingData ? outgoingData->readAll() : QByteArray(), this);
}

}  // namespace moye
