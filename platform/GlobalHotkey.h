#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <optional>

namespace moye {

// The system-wide capture hotkey Ctrl+Alt+D, which works while the window is minimised or
// in the background. On X11 a key grab on the root window; a key held by another program
// fails silently (the capture stays available from its button and menu item). On Wayland
// the desktop portal's global shortcuts, where the desktop has them; where it has not,
// unavailable() is emitted once. Released when destroyed.
class GlobalHotkey final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit GlobalHotkey(QObject* parent = nullptr);
    // Through the global shortcuts of the portal `service` on `bus` only.
    GlobalHotkey(const QDBusConnection& bus, const QString& service, QObject* parent = nullptr);
    ~GlobalHotkey() override;

    bool registered() const { return keycode_ != 0 || !portalSession_.isEmpty(); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    // What Memo2 says when no global hotkey can be had: how to bind the capture command.
    static QString unavailableNotice(const QString& programPath);

Q_SIGNALS:
    void activated();
    void unavailable();

private Q_SLOTS:
    void onPortalActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                           const QVariantMap& options);

private:
    void grab(bool on);
    void bindThroughPortal(const QDBusConnection& bus, const QString& service);
    void portalFailed();

    unsigned keycode_ = 0;
    QString portalSession_;  // the bound shortcut's session, empty when none
    QString portalService_;
    std::optional<QDBusConnection> portalBus_;
};

}  // namespace moye
