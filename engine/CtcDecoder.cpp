#include "engine/CtcDecoder.h"

#include <algorithm>
#include <array>

namespace moye {
namespace {

// Runners-up of a recognized character worth keeping, and how likely they must be: the
// combining of readers and the look-alike checks choose among them.
constexpr size_t kAlternatives = 4;
constexpr float kAlternativeFloor = 0.01f;

// The likeliest characters after `best` at one step (no blank, no space), likeliest first.
QList<char32_t> runnersUp(const float* p, size_t classes, size_t best, const QStringList& keys) {
    std::array<size_t, kAlternatives> top{};  // class 0 (blank) marks none
    for (size_t c = 1; c + 1 < classes; ++c) {
        if (c == best || p[c] < kAlternativeFloor || p[c] <= p[top.back()])
            continue;
        size_t k = top.size() - 1;
        for (; k > 0 && p[c] > p[top[k - 1]]; --k)
            top[k] = top[k - 1];
        top[k] = c;
    }
    QList<char32_t> out;
    for (size_t c : top)
        if (c != 0 && c - 1 < size_t(keys.size()))
            out << keys[qsizetype(c - 1)].toUcs4().value(0);
    return out;
}

}  // namespace

Reading decodeCtc(const CtcSteps& output, const QStringList& keys) {
    Reading read;
    const double lineSteps = output.lineSteps > 0 ? output.lineSteps : double(output.steps);
    auto along = [&](size_t step) { return float(std::clamp(step / lineSteps, 0.0, 1.0)); };
    size_t previous = 0;
    qsizetype first = -1;  // the first character of the run of steps now open
    float space = 0;       // the space's likeliest step since the character before
    for (size_t t = 0; t < output.steps; ++t) {
        const float* p = output.probabilities + t * output.classes;
        const size_t best = size_t(std::max_element(p, p + output.classes) - p);
        space = std::max(space, p[output.classes - 1]);
        if (best != 0 && best == previous && first >= 0) {
            // The same character held over another step reaches further; its first step
            // keeps giving its probability and runners-up.
            for (qsizetype k = first; k < read.size(); ++k)
                read[k].right = along(t + 1);
        } else if (best != 0) {
            const QString key =
                best - 1 < size_t(keys.size()) ? keys[qsizetype(best - 1)] : QStringLiteral(" ");
            const QList<char32_t> alternatives = runnersUp(p, output.classes, best, keys);
            first = read.size();
            for (char32_t c : key.toUcs4()) {
                read << ReadChar{c, p[best], alternatives, along(t), along(t + 1)};
                read.back().spaceBefore = space;
            }
            space = 0;
        } else {
            first = -1;
        }
        previous = best;
    }
    while (!read.isEmpty() && QChar::isSpace(read.first().c))
        read.removeFirst();
    while (!read.isEmpty() && QChar::isSpace(read.last().c))
        read.removeLast();
    return read;
}

float meanConfidence(const Reading& reading) {
    if (reading.isEmpty())
        return 0;
    double sum = 0;
    for (const ReadChar& c : reading)
        sum += c.confidence;
    return float(sum / double(reading.size()));
}

}  // namespace moye
