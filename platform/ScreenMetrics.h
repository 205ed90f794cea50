#pragma once

namespace moye {

// What the window needs to know of the screen: its logical DPI and its width in
// physical and in logical pixels (they differ when the system scales the program).
struct ScreenMetrics {
    int logicalDpi = 96;
    int physicalWidth = 0;
    int logicalWidth = 0;
    double devicePixelRatio = 1.0;  // what Qt already scales the window's pixels by
};

// The screen's width in its own pixels: as the windowing system tells it (0: unknown),
// else the logical width times the ratio, rounded.
int physicalWidthOf(int logicalWidth, double devicePixelRatio, int nativeWidth);

// Reads the primary screen's metrics.
ScreenMetrics readScreenMetrics();

// The window's scale factor: logical DPI / 96, in single precision.
float dpiScaleOf(const ScreenMetrics& metrics);

// A width the window's rules give in screen pixels (DpiScale × a designed width), in the
// window's own units: Qt has already scaled those by the device pixel ratio.
int windowPixels(int screenPixels, double devicePixelRatio);

}  // namespace moye
