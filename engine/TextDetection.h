#pragma once

#include "engine/TextLayout.h"

#include <QImage>
#include <QSize>
#include <opencv2/core/mat.hpp>
#include <vector>

namespace moye {

// The detector's input: the picture scaled so that its longer side is at most maxSide,
// both sides multiples of 32 (the network halves them five times), normalised as the
// model was trained, one plane per channel.
struct DetectorInput {
    std::vector<float> tensor;
    int width = 0, height = 0;
};
DetectorInput detectorInput(const QImage& picture, int maxSide);

// The text regions of the detector's probability map (DB post-processing: pixels likely
// text, regions likely text on average, each grown back by what the model was trained
// to shrink), in pixels of the picture of the given size, in no particular order.
std::vector<TextBox> regionsOf(const cv::Mat& probability, QSize picture);

}  // namespace moye
