#pragma once

#include <QImage>
#include <QString>

namespace moye {

struct EdgeRect;

// What the image status line reports.
struct StatusInputs {
    int listCount = 0;
    const QImage* picture = nullptr;  // the working picture; null or empty: none
    int zoomPercent = 100;
    bool pdfPageLimited = false;          // a PDF page rendered with the size limit ticked
    int limitPercent = 100;               // the limit's whole number
    const EdgeRect* selection = nullptr;  // set in partial mode
};

// "图片数量3 图片信息：宽800 高600 pf24bit 缩放：100%" and its variants.
QString buildStatusText(const StatusInputs& in);

// Told when a picture command finds no picture.
inline const QString NoPictureMessage = QStringLiteral("请先粘贴或者载入一张图片");

// The display name of a picture's pixel format by its bit depth.
QString pixelFormatName(QImage::Format format);

}  // namespace moye
