#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QVariantMap>

namespace moye {

// One request to the XDG desktop portal: the method is called with a handle token of our
// own, and its answer arrives later as the Response signal of the request object. We
// subscribe to that object before calling, so a fast portal cannot answer unheard.
// Emits finished() exactly once: code 0 done, 1 cancelled by the user, 2 failed (also
// when the call itself is refused or the portal leaves the bus).
class PortalRequest final : public QObject {
    Q_OBJECT

public:
    PortalRequest(QDBusConnection bus, QString service, QObject* parent = nullptr);

    // `arguments` come before the options, to which handle_token is added.
    void start(const QString& interface, const QString& method, QVariantList arguments,
               QVariantMap options);
    // start(), then waits in a local event loop for the response.
    std::pair<uint, QVariantMap> run(const QString& interface, const QString& method,
                                     QVariantList arguments, QVariantMap options);

    // The object path the portal gives a request or session made with this token.
    static QString handlePath(const QDBusConnection& bus, const QString& kind,
                              const QString& token);
    static QString newToken();

Q_SIGNALS:
    void finished(uint code, const QVariantMap& results);

private Q_SLOTS:
    void onResponse(uint code, const QVariantMap& results);

private:
    void subscribe(const QString& path);
    void finish(uint code, const QVariantMap& results);

    QDBusConnection bus_;
    QString service_;
    QString path_;  // the request object listened to
    bool done_ = false;
};

// The portal's service and object on the session bus.
inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

// A screenshot through the portal's Screenshot interface. Non-interactive: the whole
// desktop; interactive: the portal lets the user choose. The file the portal wrote is
// read and removed.
struct PortalShot {
    enum Outcome { Taken, Cancelled, Failed } outcome = Failed;
    QImage picture;
};
PortalShot portalScreenshot(bool interactive,
                            const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            const QString& service = QString::fromLatin1(kPortalService));

}  // namespace moye
