/*
 * Gives benchmark programs a main that builds a QCoreApplication before Google Benchmark
 * initializes and runs, so measured code can create Qt objects that need an application instance.
 */
#pragma once

// The main of a benchmark program whose code needs a Qt event loop object.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

// The application object lives until main returns, so it outlives every benchmark run; main
// returns 0 whatever the runs report.
#define LUMARET_QT_BENCHMARK_MAIN()                                                                          \
    int main(int argc, char** argv) {                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
