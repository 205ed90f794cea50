#pragma once

#include <QImage>
#include <QList>
#include <QSize>

namespace moye {

constexpr int MaxRecognitionSide = 4096;  // the service's limit, in pixels
constexpr int MinZoomPercent = 10;

// The size of a picture zoomed to a percentage of its base: Round(side × percent / 100).
QSize zoomedSize(QSize base, int percent);

// The next zoom percentage, in or out by 10, never below 10.
int nextZoom(int percent, bool in);

// The largest of 90, 80, ... percent at which neither side exceeds 4096 (the width is
// tested first, the height continues from there).
int shrinkPercent(QSize size);

// Which 4096 warning a loaded picture gets: none, width, height or both.
enum class OversizeSide { None, Width, Height, Both };
OversizeSide oversizeSide(QSize size);
QString oversizeWarning(OversizeSide side);

// Marker positions scaled by a zoom percentage: Round(percent / 100 × value).
QList<qint32> scaleMarkers(const QList<qint32>& markers, int percent);
// Marker positions at the current zoom taken back to 100 %: Round(value × 100 / percent).
QList<qint32> unscaleMarkers(const QList<qint32>& markers, int percent);

// Bicubic resampling into a 32-bit picture of the given size.
QImage resizeBicubic(const QImage& source, QSize size);

}  // namespace moye
