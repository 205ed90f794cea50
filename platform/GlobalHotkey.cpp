/*
 * Provides the Ctrl+Alt+D hotkey by one of two routes that both end in activated(). With XCB built
 * in and an X11 connection present, the constructor grabs the key on the root window and a native
 * event filter watches for presses. On Wayland, or through the constructor that takes a bus, it
 * asks the portal for a session, binds the shortcut in it and listens for Activated signals. A
 * nonzero keycode_ stands for a held key and a non-empty portalSession_ for a bound shortcut; the
 * destructor uses them to decide what to release.
 */
#include "platform/GlobalHotkey.h"

#include "platform/DesktopPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QGuiApplication>

#ifdef MOYE_HOTKEY_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#endif

namespace moye {

namespace {

// Sent when binding and compared on activation, so both must use this one id.
constexpr char kShortcutId[] = "capture";

// One entry of the portal's shortcut list, a(sa{sv}) on the bus.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Field order and types must match a(sa{sv}), and the reader below must take them in the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

}  // namespace
}  // namespace moye

Q_DECLARE_METATYPE(moye::PortalShortcut)

namespace moye {

GlobalHotkey::GlobalHotkey(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent) {
    bindThroughPortal(bus, service);
}

QString GlobalHotkey::unavailableNotice(const QString& programPath) {
    // A path with spaces is quoted to stay one word of the command: /opt/my app/x becomes "/opt/my
    // app/x" --capture.
    const QString command = programPath.contains(u' ') ? u'"' + programPath + u'"' : programPath;
    return QStringLiteral(
               "本桌面不支持全局快捷键 CTRL+ALT+D。如需用快捷键截图，请在桌面设置的"
               "键盘快捷键中添加自定义快捷键，命令为：") +
           command + QStringLiteral(" --capture");
}

// Asks the portal for a session, then binds Ctrl+Alt+D in it. The desktop may show the
// user a dialog to confirm or change the key; all of it runs while the window works.
void GlobalHotkey::bindThroughPortal(const QDBusConnection& bus, const QString& service) {
    // QtDBus can marshal a custom type only once it is registered, the list as well as its
    // element.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    portalBus_ = bus;
    portalService_ = service;
    const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    auto* session = new PortalRequest(bus, service, this);
    connect(session, &PortalRequest::finished, this,
            [this, interface, session](uint code, const QVariantMap& results) {
                session->deleteLater();
                const QVariant handle = results.value(QStringLiteral("session_handle"));
                const QString path = handle.canConvert<QDBusObjectPath>()
                                         ? handle.value<QDBusObjectPath>().path()
                                         : handle.toString();
                if (code != 0 || path.isEmpty())
                    return portalFailed();
                // Connected before the bind call, so that no activation following it is missed;
                // onPortalActivated() still ignores signals until portalSession_ is set.
                portalBus_->connect(
                    portalService_, QLatin1StringView(kPortalPath), interface,
                    QStringLiteral("Activated"), this,
                    SLOT(onPortalActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
                const QList<PortalShortcut> shortcuts{
                    {QLatin1StringView(kShortcutId),
                     {{QStringLiteral("description"), QStringLiteral("墨叶OCR 截图")},
                      {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+d")}}}};
                auto* bind = new PortalRequest(*portalBus_, portalService_, this);
                connect(bind, &PortalRequest::finished, this,
                        [this, bind, path](uint bound, const QVariantMap&) {
                            bind->deleteLater();
                            if (bound != 0)
                                return portalFailed();
                            portalSession_ = path;
                        });
                bind->start(interface, QStringLiteral("BindShortcuts"),
                            {QVariant::fromValue(QDBusObjectPath(path)),
                             QVariant::fromValue(shortcuts), QString()},
                            {});
            });
    // Even without a bus the failure arrives from the event loop, so the owner has time to connect
    // to unavailable() after construction.
    session->start(interface, QStringLiteral("CreateSession"), {},
                   {{QStringLiteral("session_handle_token"), PortalRequest::newToken()}});
}

void GlobalHotkey::portalFailed() {
    portalSession_.clear();
    Q_EMIT unavailable();
}

// The signal comes from the portal's shared object, so the session and id pick out our own
// shortcut.
void GlobalHotkey::onPortalActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                     const QVariantMap&) {
    if (session.path() == portalSession_ && id == QLatin1StringView(kShortcutId))
        Q_EMIT activated();
}

// The portal's session ends with the hotkey.
static void closePortalSession(const std::optional<QDBusConnection>& bus, const QString& service,
                               const QString& session) {
    if (!bus || session.isEmpty())
        return;
    // The reply is not waited for, so the destructor does not block on the portal.
    bus->asyncCall(QDBusMessage::createMethodCall(service, session,
                                                  QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")));
}

#ifdef MOYE_HOTKEY_XCB
namespace {

constexpr uint16_t kModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;  // Ctrl+Alt
constexpr unsigned kKeysymD = 0x0064;                                   // XK_d
// Caps Lock and Num Lock must not make the combination miss.
constexpr uint16_t kIgnored[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                 XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

}  // namespace

// keycode_ serves as the success flag: a missing keycode or a refused grab leaves it 0, the event
// filter is then not installed and the destructor has no grab to undo.
GlobalHotkey::GlobalHotkey(QObject* parent) : QObject(parent) {
    xcb_connection_t* c = connection();
    if (!c) {
        if (onWayland())
            bindThroughPortal(QDBusConnection::sessionBus(), QLatin1StringView(kPortalService));
        return;  // elsewhere no system-wide hotkey
    }
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols)
        return;
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, kKeysymD)) {
        keycode_ = codes[0];
        free(codes);
    }
    xcb_key_symbols_free(symbols);
    if (!keycode_)
        return;
    grab(true);
    if (!keycode_)
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotkey::~GlobalHotkey() {
    closePortalSession(portalBus_, portalService_, portalSession_);
    if (!keycode_)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    grab(false);
}

void GlobalHotkey::grab(bool on) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const xcb_window_t root = rootWindow(c);
    // X matches a grab against the exact modifier state, so each combination of the two locks
    // needs its own grab, four in all.
    for (uint16_t ignored : kIgnored) {
        const uint16_t modifiers = kModifiers | ignored;
        if (!on) {
            xcb_ungrab_key(c, xcb_keycode_t(keycode_), root, modifiers);
            continue;
        }
        // The checked form with xcb_request_check() waits for the server's verdict, so a refusal
        // is known here.
        xcb_void_cookie_t cookie =
            xcb_grab_key_checked(c, 1, root, modifiers, xcb_keycode_t(keycode_),
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            free(error);
            // 0 comes first in kIgnored, so giving up here leaves no grabs behind; a refusal of a
            // lock variant alone is tolerated.
            if (ignored == 0) {  // another program holds the key: give up quietly
                keycode_ = 0;
                return;
            }
        }
    }
    // Ungrab requests are merely queued; without the flush they could stay unsent.
    xcb_flush(c);
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events made by SendEvent; with it masked off, 0x82 counts as 2,
    // XCB_KEY_PRESS.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // Only Ctrl and Alt are tested, so a state of 0x1C, with Num Lock on, still matches 0x0C.
    if (key->detail != keycode_ || (key->state & kModifiers) != kModifiers)
        return false;
    Q_EMIT activated();
    return true;
}
#else
// Built without XCB, keycode_ stays 0 and the portal is the one route.
GlobalHotkey::GlobalHotkey(QObject* parent) : QObject(parent) {
    if (onWayland())
        bindThroughPortal(QDBusConnection::sessionBus(), QLatin1StringView(kPortalService));
}
GlobalHotkey::~GlobalHotkey() {
    closePortalSession(portalBus_, portalService_, portalSession_);
}
void GlobalHotkey::grab(bool) {}
bool GlobalHotkey::nativeEventFilter(const QByteArray&, void*, qintptr*) {
    return false;
}
#endif

}  // namespace moye
