#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

// Runs the registered benchmarks with Google Benchmark's own options. --help prints
// their usage and ends the program; an option that is neither Qt's nor the library's
// prints the usage too, instead of starting the full run.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        std::fprintf(stderr, "%s: unknown option %s\n\n", argv[0], argv[1]);
        benchmark::PrintDefaultHelp();
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
