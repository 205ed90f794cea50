// Records the range of every output of a probe model (scripts/quantize-model.py probe)
// over lines of text rendered with the installed CJK fonts and fed to it as the engine feeds
// the recognizer; writes "name min max" a line for the int8 model's quantisations.
// Deterministic: the same model, fonts and key list give the same ranges.
//
// Usage: calibrate_recognizer LIBONNXRUNTIME PROBE.onnx KEYS.txt RANGES.txt
#include "engine/OnnxRuntime.h"
#include "engine/RecognizerInput.h"
#include "platform/Error.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCharactersPerLine = 14;

// The recognizer's own key list in runs of a line each (every character it knows, in a
// spread of sizes, weights and inks), and lines of Latin text, figures and punctuation.
QStringList calibrationTexts(const QString& keysPath) {
    QFile file(keysPath);
    if (!file.open(QIODevice::ReadOnly))
        throw moye::Error(u"cannot read "_s + keysPath);
    QStringList keys;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            keys << QString::fromUtf8(line.trimmed());
    QStringList texts;
    for (qsizetype i = 0; i < keys.size(); i += kCharactersPerLine)
        texts << keys.mid(i, kCharactersPerLine).join(QString());
    texts << u"The quick brown fox jumps over the lazy dog 0123456789"_s
          << u"Section 3.2: rate = 0.75, n = 1024 (see Table 4)"_s
          << u"《标准》第12条：价格为¥3,580.00元，折扣15%。"_s
          << u"int main(int argc, char* argv[]) { return 0; }"_s
          << u"电话：010-6258 8899  邮编：100084  E-mail: info@example.com"_s;
    return texts;
}

QStringList installedFonts() {
    const QStringList wanted = {u"Noto Sans CJK SC"_s,    u"Noto Serif CJK SC"_s,
                                u"WenQuanYi Micro Hei"_s, u"AR PL UMing CN"_s,
                                u"AR PL UKai CN"_s,       u"WenQuanYi Zen Hei"_s,
                                u"Noto Sans CJK TC"_s,    u"Noto Serif CJK TC"_s};
    QStringList found;
    for (const QString& family : wanted)
        if (QFontDatabase::hasFamily(family))
            found << family;
    if (found.isEmpty())
        throw moye::Error(u"none of the CJK fonts is installed"_s);
    return found;
}

// One line as a scan would give it: dark print on a light ground, a margin round it.
QImage renderLine(const QString& text, const QString& family, int index) {
    static constexpr int kPixelSizes[] = {18, 24, 32, 44};
    static constexpr int kInk[] = {0, 40, 90};
    static constexpr int kGround[] = {255, 235, 210};
    QFont font(family);
    font.setPixelSize(kPixelSizes[index % 4]);
    font.setBold(index % 7 == 3);
    const QFontMetrics metrics(font);
    const int margin = font.pixelSize() / 4 + 2;
    QImage line(metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 2 * margin,
                QImage::Format_RGB32);
    const int ground = kGround[index % 3];
    line.fill(QColor(ground, ground, ground));
    QPainter painter(&line);
    painter.setFont(font);
    const int ink = kInk[(index / 3) % 3];
    painter.setPen(QColor(ink, ink, ink));
    painter.drawText(margin, margin + metrics.ascent(), text);
    return line;
}

void calibrate(const QString& library, const QString& probe, const QString& keys,
               const QString& rangesPath) {
    const auto runtime = moye::onnx::Runtime::load(library);
    // One thread: the same sums in the same order on every machine.
    const moye::onnx::Session session(runtime, probe, 1);
    const QStringList texts = calibrationTexts(keys);
    const QStringList fonts = installedFonts();
    std::vector<QImage> lines;
    std::vector<double> ratios;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        lines.push_back(renderLine(texts[i], fonts[i % fonts.size()], int(i)));
        ratios.push_back(moye::readingRatio(lines.back(), true));
    }
    const std::vector<std::string>& names = session.outputNames();
    // A spread sample of each tensor's values (every kStride-th): the ranges kept are
    // quantiles of it, so that a few outlying values do not coarsen the steps of all.
    constexpr size_t kStride = 61;
    std::vector<std::vector<float>> samples(names.size());
    for (const moye::RecognizerBatch& batch : moye::planBatches(ratios)) {
        const size_t n = batch.lines.size();
        const size_t plane = size_t(moye::kRecognizerLineHeight) * size_t(batch.width);
        std::vector<float> input(n * 3 * plane, 0.0f);
        for (size_t k = 0; k < n; ++k)
            moye::writeLineInput(lines[batch.lines[k]],
                                 moye::lineInputWidth(ratios[batch.lines[k]], batch.width),
                                 batch.width, input.data() + k * 3 * plane);
        const int64_t shape[] = {int64_t(n), 3, moye::kRecognizerLineHeight, batch.width};
        const std::vector<moye::onnx::Tensor> outputs = session.runAll(input, shape);
        for (size_t o = 0; o < outputs.size(); ++o) {
            const std::vector<float>& values = outputs[o].data;
            const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
            if (lo == values.end())
                continue;
            samples[o].push_back(*lo);
            samples[o].push_back(*hi);
            for (size_t i = (samples[o].size() * 7) % kStride; i < values.size(); i += kStride)
                samples[o].push_back(values[i]);
        }
    }
    QFile out(rangesPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw moye::Error(u"cannot write "_s + rangesPath);
    QTextStream stream(&out);
    // name, then the least and greatest value, then the pairs of quantiles of kTails.
    constexpr double kTails[] = {1e-5, 1e-4, 1e-3};
    for (size_t o = 0; o < names.size(); ++o) {
        std::vector<float>& v = samples[o];
        if (v.empty())
            continue;
        std::sort(v.begin(), v.end());
        stream << QString::fromStdString(names[o]) << ' ' << QString::number(v.front(), 'g', 9)
               << ' ' << QString::number(v.back(), 'g', 9);
        for (const double tail : kTails) {
            const auto at = size_t(tail * double(v.size() - 1));
            stream << ' ' << QString::number(v[at], 'g', 9) << ' '
                   << QString::number(v[v.size() - 1 - at], 'g', 9);
        }
        stream << '\n';
    }
    std::printf("%s: %zu ranges from %lld lines in %lld fonts\n", qPrintable(rangesPath),
                names.size(), static_cast<long long>(lines.size()),
                static_cast<long long>(fonts.size()));
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr,
                     "usage: calibrate_recognizer LIBONNXRUNTIME PROBE.onnx KEYS.txt RANGES.txt\n");
        return 2;
    }
    try {
        calibrate(args[1], args[2], args[3], args[4]);
    } catch (const moye::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
