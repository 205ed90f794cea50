#pragma once

#include "engine/CombineReadings.h"

#include <QStringList>
#include <cstddef>

namespace moye {

// The recognizer's output for one line: a probability for every class at every step
// along the line. Class 0 is CTC's blank, classes 1..keys are the character list, the
// last class a space.
struct CtcSteps {
    const float* probabilities = nullptr;  // steps × classes, row-major
    size_t steps = 0;
    size_t classes = 0;
    // How many of the steps cover the line itself (the rest is the batch's padding).
    double lineSteps = 0;
};

// Greedy CTC decoding: the likeliest class at each step, repeats and blanks dropped.
// Each character keeps its probability, its likely runners-up at its best step, and
// where it stands along the line (left/right as shares of the line's width). Spaces at
// either end are dropped.
Reading decodeCtc(const CtcSteps& output, const QStringList& keys);

// The mean probability of a reading's characters (0 for none).
float meanConfidence(const Reading& reading);

}  // namespace moye
