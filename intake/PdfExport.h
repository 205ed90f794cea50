#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>

namespace moye {

class PdfDocument;

// The settings the export size is computed under.
struct PdfExportSettings {
    float dpiScale = 1.0f;
    int zoomPercent = 100;      // the view's zoom
    bool noDpiScaling = false;  // "PDF禁用DPI缩放" ticked
    bool limit = false;         // "限制PDF宽高为" ticked
    int limitPercent = 100;     // its whole number
};

// The one size every page is exported at, from the first page's size in points: 96
// DPI times the screen scale and the zoom; without the screen scale when a side exceeds
// 4096 or scaling is off; then reduced by the limit percentage.
QSize pdfExportSize(QSizeF firstPagePoints, const PdfExportSettings& settings);

// Writes a picture as a JPEG file of quality 90 (replacing a file of that name), whole
// or not at all. Throws moye::FileError with the reason.
void writeJpeg(const QImage& picture, const QString& path);

// Draws the watermark text small and grey on white with its top-left corner at
// (10, height − 30).
void drawWatermark(QImage& page, const QString& text);

// Exports every page of a document, each rendered on white at `size` (later pages of
// another size are scaled to it), with the watermark when it is not empty, to folder +
// "/" + baseName + page number + ".jpg". `progress` is told each page (from 1) before it
// is rendered. Stops at the first page that cannot be rendered or written; files written
// stay.
void exportPdfPages(const PdfDocument& document, QSize size, const QString& folder,
                    const QString& baseName, const QString& watermark,
                    const std::function<void(int page, int count)>& progress);

}  // namespace moye
