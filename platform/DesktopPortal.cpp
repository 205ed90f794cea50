/*
 * Sends method calls to the desktop portal over D-Bus and turns the answer into a single
 * finished() emission, with a blocking screenshot built on top. start() derives the request's
 * object path from a fresh token, listens there, watches the service and makes the call. A
 * response, an error reply or the loss of the service all lead to finish(), which lets the first
 * one through. run() wraps start() in a nested event loop, so other events are handled while it
 * waits. An object serves one request, because done_ is never reset.
 */
#include "platform/DesktopPortal.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace moye {

PortalRequest::PortalRequest(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), service_(std::move(service)) {}

// Sender ":1.42", kind "request" and token "moye_ab" give
// "/org/freedesktop/portal/desktop/request/1_42/moye_ab".
QString PortalRequest::handlePath(const QDBusConnection& bus, const QString& kind,
                                  const QString& token) {
    QString sender = bus.baseService().mid(1);  // ":1.42" -> "1_42"
    sender.replace(u'.', u'_');
    return QLatin1StringView(kPortalPath) + u'/' + kind + u'/' + sender + u'/' + token;
}

QString PortalRequest::newToken() {
    return u"moye_"_s + QString::number(QRandomGenerator::global()->generate64(), 16);
}

// Moves the one subscription from the old path to the new; an empty path just stops listening, as
// finish() does.
void PortalRequest::subscribe(const QString& path) {
    if (!path_.isEmpty())
        bus_.disconnect(service_, path_, u"org.freedesktop.portal.Request"_s, u"Response"_s, this,
                        SLOT(onResponse(uint, QVariantMap)));
    path_ = path;
    if (!path_.isEmpty())
        bus_.connect(service_, path_, u"org.freedesktop.portal.Request"_s, u"Response"_s, this,
                     SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::start(const QString& interface, const QString& method, QVariantList arguments,
                          QVariantMap options) {
    if (!bus_.isConnected()) {  // no session bus: answered once the caller listens
        QMetaObject::invokeMethod(
            this, [this] { finish(2, {}); }, Qt::QueuedConnection);
        return;
    }
    const QString token = newToken();
    options.insert(u"handle_token"_s, token);
    subscribe(handlePath(bus_, u"request"_s, token));

    auto* gone =
        new QDBusServiceWatcher(service_, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(gone, &QDBusServiceWatcher::serviceUnregistered, this, [this] { finish(2, {}); });

    QDBusMessage call =
        QDBusMessage::createMethodCall(service_, QLatin1StringView(kPortalPath), interface, method);
    call.setArguments(arguments << options);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                // The reply carries just the request's handle; the result still comes through
                // Response, so success ends nothing here. That response may have been handled
                // already, hence the done_ check below.
                const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                if (reply.isError())
                    return finish(2, {});
                // Portals older than the handle token choose the path themselves.
                if (!done_ && reply.value().path() != path_)
                    subscribe(reply.value().path());
            });
}

std::pair<uint, QVariantMap> PortalRequest::run(const QString& interface, const QString& method,
                                                QVariantList arguments, QVariantMap options) {
    std::pair<uint, QVariantMap> answer{2, {}};
    QEventLoop loop;
    connect(this, &PortalRequest::finished, &loop, [&](uint code, const QVariantMap& results) {
        answer = {code, results};
        loop.quit();
    });
    start(interface, method, std::move(arguments), std::move(options));
    // quit() has no effect on a loop that is not running, so entering it after an early finish
    // would wait for ever.
    if (!done_)
        loop.exec();
    return answer;
}

void PortalRequest::onResponse(uint code, const QVariantMap& results) {
    finish(code, results);
}

void PortalRequest::finish(uint code, const QVariantMap& results) {
    if (done_)
        return;
    // Set before emitting, so that a late response, error reply or service loss is dropped, even
    // one arriving while the slots run.
    done_ = true;
    subscribe(QString());
    Q_EMIT finished(code, results);
}

PortalShot portalScreenshot(bool interactive, const QDBusConnection& bus, const QString& service) {
    PortalRequest request(bus, service);
    const auto [code, results] =
        request.run(u"org.freedesktop.portal.Screenshot"_s, u"Screenshot"_s, {QString()},
                    {{u"interactive"_s, interactive}, {u"modal"_s, true}});
    if (code == 1)
        return {PortalShot::Cancelled, {}};
    if (code != 0)
        return {};
    const QUrl uri(results.value(u"uri"_s).toString());
    if (!uri.isLocalFile())
        return {};
    // The portal wrote the picture for us alone: it goes once it is read.
    const QString file = uri.toLocalFile();
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    // Removed before the null check, so a file that cannot be decoded does not stay behind either.
    QFile::remove(file);
    if (picture.isNull())
        return {};
    return {PortalShot::Taken, std::move(picture)};
}

}  // namespace moye
