// A whole zoom step of the window (resampling, the view's copy, markers, status line)
// beside the bare OpenCV resize of the same picture to the same size; and a PDF page
// loaded through the window's LoadEntry beside poppler's bare render of that page.
#include "app/Services.h"
#include "app/TForm1.h"
#include "intake/Entries.h"
#include "intake/TestFiles.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SecretProtector.h"

#include <benchmark/benchmark.h>
#include <poppler-qt6.h>
#include <QApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <opencv2/imgproc.hpp>

namespace {

struct Window {
    QTemporaryDir dir;
    moye::ScriptedDialogs dialogs;
    moye::ManualClock clock{QDateTime::currentDateTime()};
    moye::KeyFileMasterKey key{dir.filePath("master.key")};
    moye::SecretProtector protector{key};
    QNetworkAccessManager network;
    moye::SystemClipboard clipboard;
    moye::Services services;
    TForm1 form;

    explicit Window(int dpi)
        : services{dialogs,
                   clock,
                   protector,
                   network,
                   clipboard,
                   moye::DeploySettings::builtIn(),
                   dir.filePath("program"),
                   dir.filePath("documents"),
                   [dpi] {
                       return moye::ScreenMetrics{dpi, 1920, 1920};
                   }},
          form(services) {}
};

QImage picture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return image;
}

void BM_ZoomStep(benchmark::State& state) {
    Window window(96);
    window.form.state().WorkingImage = picture({int(state.range(0)), int(state.range(1))});
    for (auto _ : state) {
        window.form.ZoomStep(true);
        state.PauseTiming();
        window.form.state().ZoomPercent = 100;  // the next step resamples to 110 % again
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZoomStep)->Args({4096, 4096})->Args({3000, 4000})->Unit(benchmark::kMillisecond);

void BM_BareResize(benchmark::State& state) {
    const QImage source = picture({int(state.range(0)), int(state.range(1))});
    const cv::Mat in(source.height(), source.width(), CV_8UC4,
                     const_cast<uchar*>(source.constBits()), size_t(source.bytesPerLine()));
    const cv::Size size(int(std::lround(source.width() * 1.1)),
                        int(std::lround(source.height() * 1.1)));
    for (auto _ : state) {
        cv::Mat out;
        cv::resize(in, out, size, 0, 0, cv::INTER_CUBIC);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_BareResize)->Args({4096, 4096})->Args({3000, 4000})->Unit(benchmark::kMillisecond);

QString a4Pdf(const QTemporaryDir& dir) {
    const QString path = dir.filePath("a4.pdf");
    moye::test::writePdf(path, {{QSizeF(595, 842), QStringLiteral("第一页的文字")}});
    return path;
}

void BM_LoadEntryPdfPage(benchmark::State& state) {
    Window window(int(state.range(0)));
    const QString entry = moye::pageEntry(a4Pdf(window.dir), 1);
    window.form.LoadEntry(entry);  // opens the document once
    for (auto _ : state)
        window.form.LoadEntry(entry);
}
BENCHMARK(BM_LoadEntryPdfPage)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);

void BM_BarePopplerRender(benchmark::State& state) {
    QTemporaryDir dir;
    const auto document = Poppler::Document::load(a4Pdf(dir));
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const double scale = state.range(0) / 96.0;
    const QSize size(int(std::lround(595 * 96.0 / 72 * scale)),
                     int(std::lround(842 * 96.0 / 72 * scale)));
    for (auto _ : state) {
        const auto page = document->page(0);
        benchmark::DoNotOptimize(page->renderToImage(72.0 * size.width() / 595,
                                                     72.0 * size.height() / 842, 0, 0, size.width(),
                                                     size.height()));
    }
}
BENCHMARK(BM_BarePopplerRender)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
