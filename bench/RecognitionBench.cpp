// Preparing a recognition request (JPEG quality 90, Base64, form encoding) beside the
// JPEG encoding alone; and assembling a whole-page vertical reply of 5 000 words.
#include "ocr/Recognition.h"
#include "ocr/ResultAssembly.h"

#include "BenchmarkMain.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Times the work before and after a recognition call, with no network involved. page builds one
// 4096 x 4096 picture on first use and keeps it; the request body and the bare JPEG encoding both
// read it, so their difference is the cost of the Base64 and form steps. The assembly benchmark
// does not use it and makes its own JSON reply.
const QImage& page() {
    static const QImage image = [] {
        QImage p(4096, 4096, QImage::Format_RGB888);
        for (int y = 0; y < p.height(); ++y) {
            uchar* line = p.scanLine(y);
            // x counts bytes, so x / 3 gives the three channels of a pixel the same grey. A pixel
            // is dark where bits 4 to 7 of column and row agree: (5, 9) is 20, (16, 0) is 255,
            // which makes 16 x 16 squares.
            for (int x = 0; x < p.width() * 3; ++x)
                line[x] = uchar(((x / 3) ^ y) & 0xF0 ? 255 : 20);
        }
        return p;
    }();
    return image;
}

void BM_RecognitionBody(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(moye::recognitionBody(page(), "CHN_ENG"));
}
BENCHMARK(BM_RecognitionBody)->Unit(benchmark::kMillisecond);

void BM_JpegEncodeAlone(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh array and buffer, so each encoding starts from empty output.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.write(page());
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_JpegEncodeAlone)->Unit(benchmark::kMillisecond);

void BM_AssembleVerticalWords(benchmark::State& state) {
    QJsonArray words;
    // Words fall into 50 columns 80 pixels apart, shifted by up to 6 pixels, with tops out of
    // order: word 51 has top 1887 and left 82.
    for (int i = 0; i < state.range(0); ++i)
        words.append(QJsonObject{{"words", QStringLiteral("字%1").arg(i)},
                                 {"location", QJsonObject{{"top", (i * 37) % 4000},
                                                          {"left", (i % 50) * 80 + (i % 7)}}}});
    const QString reply =
        QString::fromUtf8(QJsonDocument(QJsonObject{{"words_result", words}}).toJson());
    for (auto _ : state)
        benchmark::DoNotOptimize(moye::resultLines(reply, true, true));
    // Gives the word count as n to Complexity(), which fits a growth curve over the three sizes.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AssembleVerticalWords)
    ->Arg(1250)
    ->Arg(5000)
    ->Arg(20000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
