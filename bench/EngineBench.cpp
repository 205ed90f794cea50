// The embedded recognition service against the tesseract command-line program on the
// same page, language and segmentation, with OMP_THREAD_LIMIT=1 for the command line
// (its fastest setting on a small machine). The service keeps its engine between pages;
// the command line starts one per page.
#include "engine/LocalOcrService.h"
#include "engine/TestPages.h"

#include "BenchmarkMain.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QByteArray formBody(const QImage& image) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return "image=" + jpeg.toBase64().toPercentEncoding() + "&language_type=CHN_ENG";
}

const QImage& page() {
    static const QImage image =
        moye::test::horizontalPage(moye::test::simplifiedParagraphLines(), 24, 4).image;
    return image;
}

moye::LocalOcrService& service() {
    static moye::LocalOcrService instance;
    return instance;
}

void recognizeLocally(int pages) {
    const QByteArray body = formBody(page());
    for (int i = 0; i < pages; ++i) {
        const moye::ServiceReply reply =
            service().handle("POST", QUrl("local:/rest/2.0/ocr/v1/general_basic"), body);
        benchmark::DoNotOptimize(reply.body);
    }
}

void recognizeByCommandLine(int pages, benchmark::State& state) {
    QTemporaryDir dir;
    const QString png = dir.filePath("page.png");
    // The command line reads the same decoded JPEG the service sees.
    QImage::fromData(QByteArray::fromBase64(QByteArray::fromPercentEncoding(
                         formBody(page()).mid(6).split('&').first())))
        .save(png);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OMP_THREAD_LIMIT", "1");
    for (int i = 0; i < pages; ++i) {
        QProcess tesseract;
        tesseract.setProcessEnvironment(env);
        tesseract.start("tesseract", {png, "-", "-l", "chi_sim", "--psm", "6"});
        if (!tesseract.waitForFinished(60000) || tesseract.exitCode() != 0) {
            state.SkipWithError("tesseract command line failed");
            return;
        }
        benchmark::DoNotOptimize(tesseract.readAllStandardOutput());
    }
}

void BM_OnePageLocalService(benchmark::State& state) {
    recognizeLocally(1);  // the engine is created once, before timing
    for (auto _ : state)
        recognizeLocally(1);
}
BENCHMARK(BM_OnePageLocalService)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OnePageCommandLine(benchmark::State& state) {
    for (auto _ : state)
        recognizeByCommandLine(1, state);
}
BENCHMARK(BM_OnePageCommandLine)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FivePagesLocalService(benchmark::State& state) {
    for (auto _ : state)
        recognizeLocally(5);
}
BENCHMARK(BM_FivePagesLocalService)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FivePagesCommandLine(benchmark::State& state) {
    for (auto _ : state)
        recognizeByCommandLine(5, state);
}
BENCHMARK(BM_FivePagesCommandLine)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // the test pages are drawn with a font
    return runBenchmarks(argc, argv);
}
