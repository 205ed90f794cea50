#include "platform/GlobalHotkey.h"

#include <QGuiApplication>

#ifdef MOYE_HOTKEY_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#endif

namespace moye {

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

GlobalHotkey::GlobalHotkey(QObject* parent) : QObject(parent) {
    xcb_connection_t* c = connection();
    if (!c)
        return;  // not X11: no system-wide hotkey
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
    for (uint16_t ignored : kIgnored) {
        const uint16_t modifiers = kModifiers | ignored;
        if (!on) {
            xcb_ungrab_key(c, xcb_keycode_t(keycode_), root, modifiers);
            continue;
        }
        xcb_void_cookie_t cookie =
            xcb_grab_key_checked(c, 1, root, modifiers, xcb_keycode_t(keycode_),
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            free(error);
            if (ignored == 0) {  // another program holds the key: give up quietly
                keycode_ = 0;
                return;
            }
        }
    }
    xcb_flush(c);
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (key->detail != keycode_ || (key->state & kModifiers) != kModifiers)
        return false;
    Q_EMIT activated();
    return true;
}
#else
GlobalHotkey::GlobalHotkey(QObject* parent) : QObject(parent) {}
GlobalHotkey::~GlobalHotkey() = default;
void GlobalHotkey::grab(bool) {}
bool GlobalHotkey::nativeEventFilter(const QByteArray&, void*, qintptr*) {
    return false;
}
#endif

}  // namespace moye
