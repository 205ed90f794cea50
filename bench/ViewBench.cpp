// A whole zoom step of the window (resampling, the view's copy, markers, status line)
// beside the bare OpenCV resize of the same picture to the same size; and a PDF page
// loaded through the window's LoadEntry beside poppler's bare render of that page.
#include "app/Services.h"
#include "app/TForm1.h"
#include "intake/Entries.h"
#include "intake/TestFiles.h"
#include "platform/Clock.h"
#include "platform/SecretProtector.h"
#include "support/FakeClipboard.h"
#include "support/ManualClock.h"
#include "support/ScriptedDialogs.h"

#include "BenchmarkMain.h"

#include <poppler-qt6.h>
#include <QApplication>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTemporaryDir>
#include <opencv2/imgproc.hpp>

namespace {

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// The key's path needs dir, services takes the members above it, and form takes services, so form
// goes first and the directory last.
struct Window {
    QTemporaryDir dir;
    moye::ScriptedDialogs dialogs;
    moye::ManualClock clock{QDateTime::currentDateTime()};
    moye::KeyFileMasterKey key{dir.filePath("master.key")};
    moye::SecretProtector protector{key};
    QNetworkAccessManager network;
    moye::test::FakeClipboard clipboard;
    moye::Services services;
    TForm1 form;

    // The callback holds its own copy of dpi, so it can still be called after the constructor has
    // returned.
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

    // The argument is the object name of a QPushButton inside the form. A disabled button ignores
    // click().
    void click(const char* button) { form.findChild<QPushButton*>(button)->click(); }
    // The clipboard is filled before the click, so that the handler finds the new picture there.
    void paste(const QImage& picture) {
        clipboard.picture = picture;
        click("Button1");
    }
};

// Colours change from pixel to pixel and wrap at 256: the pixel at x = 300, y = 5 is (44, 5, 41).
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
    const QImage source = picture({int(state.range(0)), int(state.range(1))});
    for (auto _ : state) {
        // The paste resets the zoom but is no part of the step, so the timer stands still during
        // it.
        state.PauseTiming();
        window.paste(source);  // back to 100 %: every step resamples to 110 %
        state.ResumeTiming();
        window.click("Button31");
    }
}
BENCHMARK(BM_ZoomStep)->Args({4096, 4096})->Args({3000, 4000})->Unit(benchmark::kMillisecond);

void BM_BareResize(benchmark::State& state) {
    const QImage source = picture({int(state.range(0)), int(state.range(1))});
    // Wraps the pixels of source without copying them, so source must outlive it. Format_RGB32 has
    // four bytes a pixel, hence CV_8UC4, and the cast is harmless because resize only reads its
    // input.
    const cv::Mat in(source.height(), source.width(), CV_8UC4,
                     const_cast<uchar*>(source.constBits()), size_t(source.bytesPerLine()));
    // Rounded to the nearest pixel: 4096 becomes 4506 (from 4505.6), and 3000 x 4000 becomes 3300
    // x 4400.
    const cv::Size size(int(std::lround(source.width() * 1.1)),
                        int(std::lround(source.height() * 1.1)));
    for (auto _ : state) {
        // Declared inside the loop, so each pass also pays for allocating its result.
        cv::Mat out;
        cv::resize(in, out, size, 0, 0, cv::INTER_CUBIC);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_BareResize)->Args({4096, 4096})->Args({3000, 4000})->Unit(benchmark::kMillisecond);

QString a4Pdf(const QTemporaryDir& dir) {
    const QString path = dir.filePath("a4.pdf");
    moye::test::writePdf(path, {{QSizeF(595, 842), QStringLiteral("第一页的文字")},
                                {QSizeF(595, 842), QStringLiteral("第一页的文字")}});
    return path;
}

void BM_LoadEntryPdfPage(benchmark::State& state) {
    Window window(int(state.range(0)));
    // The answer is queued before the click that opens the file dialog.
    window.dialogs.queueFiles({a4Pdf(window.dir)});
    window.click("Button5");  // opens the document once: two equal pages
    auto* list = window.form.findChild<QListWidget*>("ListBox1");
    int row = 0;
    // The row alternates 1, 0, 1, 0, because selecting the row that is already current emits no
    // change signal and would load nothing. The pages are equal, so each pass has the same work.
    for (auto _ : state)
        list->setCurrentRow(row ^= 1);  // as a click on the other page
}
BENCHMARK(BM_LoadEntryPdfPage)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);

void BM_BarePopplerRender(benchmark::State& state) {
    QTemporaryDir dir;
    const auto document = Poppler::Document::load(a4Pdf(dir));
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const double scale = state.range(0) / 96.0;
    // Points to pixels at the given dpi: 793 x 1123 at 96, 1190 x 1684 at 144.
    const QSize size(int(std::lround(595 * 96.0 / 72 * scale)),
                     int(std::lround(842 * 96.0 / 72 * scale)));
    for (auto _ : state) {
        // The page is fetched anew on each pass, so that cost is timed with the render.
        const auto page = document->page(0);
        // Each axis gets its own resolution, worked back from the rounded size so that the page
        // fills it: at 96 dpi about 95.96 across and 96.03 down.
        benchmark::DoNotOptimize(page->renderToImage(72.0 * size.width() / 595,
                                                     72.0 * size.height() / 842, 0, 0, size.width(),
                                                     size.height()));
    }
}
BENCHMARK(BM_BarePopplerRender)->Arg(96)->Arg(144)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, since that is when Qt picks its platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
