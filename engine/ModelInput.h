#pragma once

#include <QImage>
#include <opencv2/core/mat.hpp>

namespace moye {

// The PP-OCR models were trained on pictures read in B, G, R channel order: the model's
// plane k holds this channel of an RGB888 pixel.
inline constexpr int kModelPlaneChannel[3] = {2, 1, 0};

// The picture with 3-byte RGB pixels (itself when it has them).
inline QImage rgb888(const QImage& picture) {
    return picture.format() == QImage::Format_RGB888
               ? picture
               : picture.convertToFormat(QImage::Format_RGB888);
}

// A view of an RGB888 picture, without a copy: the picture must outlive it.
inline cv::Mat matView(const QImage& rgbPicture) {
    return cv::Mat(rgbPicture.height(), rgbPicture.width(), CV_8UC3,
                   const_cast<uchar*>(rgbPicture.constBits()), size_t(rgbPicture.bytesPerLine()));
}

}  // namespace moye
