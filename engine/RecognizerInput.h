#pragma once

#include <QImage>
#include <cstddef>
#include <vector>

namespace moye {

// The recognizer's input height: every line is scaled to it.
constexpr int kRecognizerLineHeight = 48;

// Lines that are read in one run of the recognizer, all padded to one width.
struct RecognizerBatch {
    std::vector<size_t> lines;  // indexes into the lines planned, in the batch's order
    int width = 0;              // input width of the batch, in pixels
};

// Lines of like shape share a batch, so little of a batch is padding; a batch holds as
// many lines as fit its width budget. ratios: each line's width over its height, as it
// is to be read.
std::vector<RecognizerBatch> planBatches(const std::vector<double>& ratios);

// The input width of one line in its batch (its ratio at the recognizer's height).
int lineInputWidth(double ratio, int batchWidth);

// Writes one line into its slot of the batch's input (3 planes of kRecognizerLineHeight ×
// batchWidth): scaled to `width` × the line height, channels in the model's order,
// normalised to -1..1; the rest of the slot stays as it was (zero padding).
void writeLineInput(const QImage& line, int width, int batchWidth, float* slot);

// How much wider than tall a printed row is read: narrowed, see the definition.
double readingRatio(const QImage& line, bool printedRow);

}  // namespace moye
