#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace moye {

// The settings a PDF page is rendered under.
struct PdfSizeSettings {
    float dpiScale = 1.0f;      // the screen's scale factor
    bool limit = false;         // "限制PDF宽高为" ticked
    QString limitText;          // its percentage field
    bool noDpiScaling = false;  // "PDF禁用DPI缩放" ticked
    bool autoShrink = true;     // "大于4096自动缩小" ticked
};

struct PdfPageSize {
    QSize size;                           // pixels to render
    QString statusSuffix;                 // notes appended to the status line
    std::optional<QString> newLimitText;  // the automatic shrink's percentage
    bool tickLimit = false;               // the shrink switched the limit on
};

// The render size of a page: 96 DPI times the screen scale, reduced by the limit
// percentage, without the screen scale when the page is too large or scaling is off,
// and shrunk in steps of 10 % until no side exceeds 4096 when the automatic shrink is
// on. The shrink measures against the size before any earlier percentage, so a page is
// never reduced by two percentages while the field shows one. Throws moye::Error for a
// limit text that is not a whole number.
PdfPageSize pdfPageSize(QSizeF points, const PdfSizeSettings& settings);

}  // namespace moye
