#include "platform/ScreenMetrics.h"

#include "platform/Rounding.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace moye {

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
    m.physicalWidth = static_cast<int>(std::lround(m.logicalWidth * ratio));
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
