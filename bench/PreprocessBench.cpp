// The threshold of a large picture beside a plain copy of its bytes, and a whole rotation
// of the window (the turn, the view's copy, the markers) beside the bare OpenCV warpAffine
// of the same picture onto the same canvas.
#include "app/Services.h"
#include "app/TForm1.h"
#include "platform/SecretProtector.h"
#include "support/FakeClipboard.h"
#include "support/ManualClock.h"
#include "support/ScriptedDialogs.h"
#include "view/Rotation.h"
#include "view/Threshold.h"

#include "BenchmarkMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace {

// Times picture operations on generated input. picture computes each pixel from its coordinates,
// so the data is the same in every run, and converts the result to the wanted format. The
// threshold and the byte copy share a 4096 x 4096 source whose format the benchmark argument
// selects; the three rotations share a 3000 x 4000 RGB888 source and an angle of 2 degrees, going
// from the whole form through moye::rotateBitmap down to OpenCV alone. Sources are built before
// the timed loops. main creates the QApplication first, because the form is a widget.
QImage picture(QSize size, QImage::Format format) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return image.convertToFormat(format);
}

// Indexed by state.range(0): Arg(0) is 4 bytes a pixel (64 MiB for the 4096 x 4096 picture),
// Arg(1) is 3 bytes (48 MiB).
const QImage::Format kFormats[] = {QImage::Format_RGB32, QImage::Format_RGB888};

void BM_Threshold(benchmark::State& state) {
    const QImage source = picture({4096, 4096}, kFormats[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(moye::applyThreshold(source, 176).constBits());
    // Reports throughput as well, which makes the two formats comparable although their sizes
    // differ.
    state.SetBytesProcessed(state.iterations() * source.sizeInBytes());
}
BENCHMARK(BM_Threshold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CopyOfThePicture(benchmark::State& state) {
    const QImage source = picture({4096, 4096}, kFormats[state.range(0)]);
    for (auto _ : state) {
        // A new image per iteration, so the cost of fresh memory is counted. Equal size and format
        // give equal line lengths, which lets one memcpy cover the whole picture.
        QImage copy(source.size(), source.format());
        std::memcpy(copy.bits(), source.constBits(), size_t(source.sizeInBytes()));
        benchmark::DoNotOptimize(copy.constBits());
    }
    state.SetBytesProcessed(state.iterations() * source.sizeInBytes());
}
BENCHMARK(BM_CopyOfThePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The order of the members matters: key needs dir, protector needs key, services takes the members
// above it, and form takes services. Destruction runs backwards, so the form goes first, while the
// things it was given still exist.
struct Window {
    QTemporaryDir dir;
    moye::ScriptedDialogs dialogs;
    moye::ManualClock clock{QDateTime::currentDateTime()};
    moye::KeyFileMasterKey key{dir.filePath("master.key")};
    moye::SecretProtector protector{key};
    QNetworkAccessManager network;
    moye::test::FakeClipboard clipboard;
    moye::Services services{dialogs,
                            clock,
                            protector,
                            network,
                            clipboard,
                            moye::DeploySettings::builtIn(),
                            dir.filePath("program"),
                            dir.filePath("documents"),
                            [] {
                                return moye::ScreenMetrics{96, 1920, 1920};
                            }};
    TForm1 form{services};
};

void BM_RotateInTheWindow(benchmark::State& state) {
    Window window;
    // The clipboard must hold the picture before Button1 is clicked; both happen once, outside the
    // timing.
    window.clipboard.picture = picture({3000, 4000}, QImage::Format_RGB888);
    window.form.findChild<QPushButton*>("Button1")->click();
    auto* angle = window.form.findChild<QLineEdit*>("Edit9");
    auto* rotate = window.form.findChild<QPushButton*>("Button26");  // turns, no extra degree
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the field back before every click, with the clock stopped, so each iteration turns
        // by the same 2 degrees as the two benchmarks below instead of going on from the last
        // angle.
        angle->setText(QStringLiteral("3"));  // the - button makes it 2
        state.ResumeTiming();
        rotate->click();
    }
}
BENCHMARK(BM_RotateInTheWindow)->Unit(benchmark::kMillisecond);

void BM_RotateBitmap(benchmark::State& state) {
    const QImage source = picture({3000, 4000}, QImage::Format_RGB888);
    for (auto _ : state)
        benchmark::DoNotOptimize(moye::rotateBitmap(source, 2).constBits());
}
BENCHMARK(BM_RotateBitmap)->Unit(benchmark::kMillisecond);

void BM_BareWarpAffine(benchmark::State& state) {
    const QImage source = picture({3000, 4000}, QImage::Format_RGB888);
    // Wraps the pixels without copying them, so source must outlive in. The line length is passed
    // because QImage pads lines to 4 bytes; the const_cast is there for Mat's constructor, and
    // warpAffine just reads its input.
    const cv::Mat in(source.height(), source.width(), CV_8UC3,
                     const_cast<uchar*>(source.constBits()), size_t(source.bytesPerLine()));
    const double r = 2 * M_PI / 180;
    const double c = std::cos(r), s = std::sin(r);
    // x' = x cos - y sin is smallest at the bottom-left corner: -4000 * sin 2° is about -139.6.
    // The canvas that holds all four corners comes to 3138 x 4102.
    const double left = -source.height() * s;
    const cv::Size size(int(std::lround(source.width() * c + source.height() * s)),
                        int(std::lround(source.width() * s + source.height() * c)));
    // Maps source to canvas; the shift of 139.6 brings the leftmost corner to x = 0. No vertical
    // shift is needed, since at this angle the top-left corner stays the highest point.
    const cv::Matx23d turn(c, -s, -left, s, c, 0);
    for (auto _ : state) {
        // Declared inside the loop so that warpAffine allocates its result anew each time.
        cv::Mat out;
        cv::warpAffine(in, out, turn, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_BareWarpAffine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
