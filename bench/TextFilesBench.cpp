// Start-up reads set.dat and the first error-word table; tables grow to thousands of
// lines and older ones are in GBK, which takes the slower fallback decoder.
#include "app/SettingsFile.h"
#include "text/CorrectionTable.h"
#include "text/TextFile.h"

#include "BenchmarkMain.h"

#include <QStringEncoder>

namespace {

// The one arg() call fills both %1, so every line has its own key: table(2) gives 錯字0=错字0 and
// 錯字1=错字1, each ended by CRLF.
QString table(int lines) {
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("錯字%1=错字%1\r\n").arg(i);
    return text;
}

void BM_ParseUtf8Table(benchmark::State& state) {
    const QByteArray bytes = table(int(state.range(0))).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(moye::parseCorrectionTable(moye::decodeText(bytes).text));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseUtf8Table)->Arg(1000)->Arg(20000);

void BM_ParseGbkTable(benchmark::State& state) {
    QStringEncoder gbk("GB18030");
    // The encoder's call gives a lazy proxy over the temporary string; naming QByteArray converts
    // it here, while that string still lives and before timing starts.
    const QByteArray bytes = gbk(table(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(moye::parseCorrectionTable(moye::decodeText(bytes).text));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseGbkTable)->Arg(1000)->Arg(20000);

void BM_SettingsRoundTrip(benchmark::State& state) {
    const QByteArray bytes =
        "count=1234\r\ndate=46372\r\nday_count=12\r\nday_count_piliang=3\r\ntoken=v1:abc\r\n"
        "time=4006598400\r\nAPIKey=abcdefghijklmnopqrstuvwx\r\n";
    for (auto _ : state) {
        // Parsed afresh on every pass, so set() always changes 1234 to 1235 and never meets its
        // own earlier result.
        moye::SettingsFile file = moye::SettingsFile::parse(bytes);
        file.set("count", "1235");
        benchmark::DoNotOptimize(file.serialize());
    }
}
BENCHMARK(BM_SettingsRoundTrip);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
