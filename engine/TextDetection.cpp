#include "engine/TextDetection.h"

#include "engine/Geometry.h"
#include "engine/ModelInput.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace moye {
namespace {

// Figures of PaddleOCR's own inference defaults for these models.
constexpr float kPixelThreshold = 0.3f;  // probability that makes a pixel text
constexpr float kBoxThreshold = 0.6f;    // mean probability that makes a region text
constexpr double kUnclipRatio = 1.5;     // the detector marks shrunk text; grow it back
constexpr int kMaxRegions = 1000;
// Regions thinner than this (in pixels of the map) before and after growing are specks.
constexpr float kMinShrunkSide = 3;
constexpr float kMinGrownSide = 5;
// The network halves the picture five times: its sides must divide by this.
constexpr int kSideMultiple = 32;
// The normalisation the detector was trained with (ImageNet's), per model plane.
constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStdev[3] = {0.229f, 0.224f, 0.225f};

// Mean probability inside the polygon.
float regionScore(const cv::Mat& probability, const std::array<cv::Point2f, 4>& corners) {
    std::vector<cv::Point> points;
    for (const cv::Point2f& c : corners)
        points.emplace_back(int(std::lround(c.x)), int(std::lround(c.y)));
    const cv::Rect bounds =
        cv::boundingRect(points) & cv::Rect(0, 0, probability.cols, probability.rows);
    if (bounds.empty())
        return 0;
    cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8UC1);
    for (cv::Point& p : points)
        p -= bounds.tl();
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(1));
    return float(cv::mean(probability(bounds), mask)[0]);
}

}  // namespace

DetectorInput detectorInput(const QImage& picture, int maxSide) {
    const QImage source = rgb888(picture);
    const int w = source.width(), h = source.height();
    const double scale = std::max(w, h) > maxSide ? double(maxSide) / std::max(w, h) : 1.0;
    DetectorInput in;
    in.width = std::max(kSideMultiple, int(std::lround(w * scale / kSideMultiple)) * kSideMultiple);
    in.height =
        std::max(kSideMultiple, int(std::lround(h * scale / kSideMultiple)) * kSideMultiple);
    cv::Mat resized;
    cv::resize(matView(source), resized, cv::Size(in.width, in.height), 0, 0, cv::INTER_LINEAR);
    const size_t plane = size_t(in.width) * size_t(in.height);
    in.tensor.resize(3 * plane);
    for (int y = 0; y < in.height; ++y) {
        const uchar* row = resized.ptr<uchar>(y);
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < 3; ++c)
                in.tensor[size_t(c) * plane + size_t(y) * size_t(in.width) + size_t(x)] =
                    (row[x * 3 + kModelPlaneChannel[c]] / 255.0f - kMean[c]) / kStdev[c];
    }
    return in;
}

std::vector<TextBox> regionsOf(const cv::Mat& probability, QSize picture) {
    cv::Mat text = probability > kPixelThreshold;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(text, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    std::vector<TextBox> boxes;
    const double sx = double(picture.width()) / probability.cols;
    const double sy = double(picture.height()) / probability.rows;
    for (size_t i = 0; i < contours.size() && i < size_t(kMaxRegions); ++i) {
        const cv::RotatedRect shrunk = cv::minAreaRect(contours[i]);
        if (std::min(shrunk.size.width, shrunk.size.height) < kMinShrunkSide)
            continue;
        const float score = regionScore(probability, orderedCorners(shrunk));
        if (score < kBoxThreshold)
            continue;
        // Grow the region by area * ratio / perimeter on every side.
        const double area = double(shrunk.size.width) * shrunk.size.height;
        const double perimeter = 2.0 * (shrunk.size.width + shrunk.size.height);
        const float grow = float(2 * area * kUnclipRatio / perimeter);
        const cv::RotatedRect grown(shrunk.center,
                                    cv::Size2f(shrunk.size.width + grow, shrunk.size.height + grow),
                                    shrunk.angle);
        if (std::min(grown.size.width, grown.size.height) < kMinGrownSide)
            continue;
        TextBox box;
        box.score = score;
        for (const cv::Point2f& c : orderedCorners(grown))
            box.corners << QPointF(std::clamp(c.x * sx, 0.0, double(picture.width())),
                                   std::clamp(c.y * sy, 0.0, double(picture.height())));
        boxes.push_back(box);
    }
    return boxes;
}

}  // namespace moye
