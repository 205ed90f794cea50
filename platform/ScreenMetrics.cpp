#include "platform/ScreenMetrics.h"

#include "platform/Rounding.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#ifdef MOYE_HOTKEY_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace moye {
namespace {

// The screen's own width in pixels where the windowing system tells it: Qt gives only the
// width divided by a fractional scale, rounded (1600 / 1.5 → 1067), and multiplying back
// is off by one (1601).
int nativeWidth(const QScreen* screen) {
#ifdef MOYE_HOTKEY_XCB
    if (QGuiApplication::screens().size() == 1) {
        if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (xcb_connection_t* connection = x11->connection()) {
                const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
                if (root && root->width_in_pixels > 0)
                    return root->width_in_pixels;
            }
        }
    }
#endif
    Q_UNUSED(screen);
    return 0;
}

}  // namespace

int physicalWidthOf(int logicalWidth, double devicePixelRatio, int nativeWidth) {
    if (nativeWidth > 0)
        return nativeWidth;
    return static_cast<int>(std::lround(logicalWidth * devicePixelRatio));
}

ScreenMetrics readScreenMetrics() {
    ScreenMetrics m;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return m;
    // Qt scales the window itself by the device pixel ratio and reports a logical DPI
    // below it; the product is the screen's real DPI setting.
    const qreal ratio = screen->devicePixelRatio();
    m.logicalDpi = static_cast<int>(std::lround(screen->logicalDotsPerInchX() * ratio));
    m.logicalWidth = screen->geometry().width();
    m.physicalWidth = physicalWidthOf(m.logicalWidth, ratio, nativeWidth(screen));
    m.devicePixelRatio = ratio;
    return m;
}

int windowPixels(int screenPixels, double devicePixelRatio) {
    if (devicePixelRatio <= 0)
        return screenPixels;
    return roundToInt(screenPixels / devicePixelRatio);
}

float dpiScaleOf(const ScreenMetrics& metrics) {
    return static_cast<float>(metrics.logicalDpi) / 96.0f;
}

}  // namespace moye
