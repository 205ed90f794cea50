// Automatic column detection and the darkened picture of partial recognition on a
// 3000 x 4000 page, each beside a memcpy of the same picture (into reused memory, and
// into a new picture); and one drag step of the
// selection rectangle on that page (aim: well under a 16 ms frame).
#include "vertical/ColumnDetection.h"
#include "vertical/MarkerEditor.h"
#include "vertical/Selection.h"

#include "BenchmarkMain.h"

#include <QImage>
#include <QPainter>
#include <cstring>
#include <vector>

namespace {

const QImage& page() {
    static const QImage picture = [] {
        QImage p(3000, 4000, QImage::Format_RGB32);
        p.fill(Qt::white);
        QPainter painter(&p);
        for (int x = 100; x < p.width() - 100; x += 120)
            for (int y = 200; y < p.height() - 200; y += 90)
                painter.fillRect(x, y, 70, 60, Qt::black);  // characters in columns
        return p;
    }();
    return picture;
}

void BM_MemcpyOfThePage(benchmark::State& state) {
    const QImage& p = page();
    std::vector<uchar> copy(p.sizeInBytes());
    for (auto _ : state) {
        std::memcpy(copy.data(), p.constBits(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyOfThePage)->Unit(benchmark::kMillisecond);

// The same bytes into a new picture, as every result picture needs fresh memory.
void BM_CopyOfThePage(benchmark::State& state) {
    const QImage& p = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.copy());
}
BENCHMARK(BM_CopyOfThePage)->Unit(benchmark::kMillisecond);

void BM_AutomaticDetection(benchmark::State& state) {
    const QImage& p = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(moye::detectColumnGrid(p, moye::DefaultColumnThreshold));
}
BENCHMARK(BM_AutomaticDetection)->Unit(benchmark::kMillisecond);

void BM_BuildDimmedImage(benchmark::State& state) {
    const QImage& p = page();
    for (auto _ : state)
        benchmark::DoNotOptimize(moye::buildDimmedImage(p));
}
BENCHMARK(BM_BuildDimmedImage)->Unit(benchmark::kMillisecond);

void BM_RectangleDragStep(benchmark::State& state) {
    QImage working = page();
    QImage view = working;
    moye::MarkerEditor editor;
    const auto canvas = [&]() -> moye::MarkerCanvas { return {view, working, 100}; };
    editor.enterPartialMode(canvas(), {2, 2});
    // The rectangle grown to 2000 x 3000 by its bottom-right corner, then moved by 5
    // pixels a step, back and forth.
    editor.pointerMoved({222, 222}, false, false, canvas());
    editor.pointerPressed({222, 222});
    editor.pointerMoved({2062, 3062}, true, false, canvas());
    editor.pointerReleased({2062, 3062}, true, canvas());
    editor.pointerMoved({500, 500}, false, false, canvas());
    editor.pointerPressed({500, 500});
    int step = 0;
    for (auto _ : state) {
        const int d = (step++ % 2) ? 0 : 5;
        benchmark::DoNotOptimize(editor.pointerMoved({500 + d, 500 + d}, true, false, canvas()));
    }
}
BENCHMARK(BM_RectangleDragStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
