#include "platform/ScreenMetrics.h"

#include <gtest/gtest.h>
#include <QGuiApplication>

namespace moye {
namespace {

// Run on an X server of a known width with a fractional scale (see tests/CMakeLists.txt):
// Qt's logical width times the scale is off by one there, the screen's own is not.
TEST(ScreenMetrics, TheScreensOwnWidthIsReported) {
    const int expected = qEnvironmentVariableIntValue("MOYE_TEST_SCREEN_WIDTH");
    if (expected == 0 || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server of the width MOYE_TEST_SCREEN_WIDTH";
    const ScreenMetrics metrics = readScreenMetrics();
    EXPECT_EQ(metrics.physicalWidth, expected);
    EXPECT_DOUBLE_EQ(metrics.devicePixelRatio, 1.5);
}

TEST(ScreenMetrics, WithoutTheScreensOwnWidthTheScaledOneIsRounded) {
    EXPECT_EQ(physicalWidthOf(1280, 1.25, 0), 1600);
    EXPECT_EQ(physicalWidthOf(1067, 1.5, 1600), 1600);
}

}  // namespace
}  // namespace moye
