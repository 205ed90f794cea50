#pragma once

namespace moye {

// What the window needs to know of the screen: its logical DPI and its width in
// physical and in logical pixels (they differ when the system scales the program).
struct ScreenMetrics {
    int logicalDpi = 96;
    int physicalWidth = 0;
    int logicalWidth = 0;
};

// Reads the primary screen's metrics.
ScreenMetrics readScreenMetrics();

// The window's scale factor: logical DPI / 96, in single precision.
float dpiScaleOf(const ScreenMetrics& metrics);

}  // namespace moye
