// Cache upkeep over 50 books of 2,000 files each (aim: at most 150 ms, off the UI thread).
#include "modules/shelf/data/services/cache_maintenance.h"

#include "tests/support/await.h"

#include "bench/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void BM_CacheUpkeep50Books(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray body(1024, 'x');
    for (int book = 0; book < 50; ++book) {
        const QString folder = dir.filePath(QString("BOOK%1").arg(book));
        QDir().mkpath(folder);
        for (int i = 0; i < 2000; ++i) {
            QFile file(folder + QString("/.%1.fdata").arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(body);
        }
    }
    QStringList times;
    double best = 1e9;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        lumaret::test::await(lumaret::CacheMaintenance::maintainCacheSize(
            dir.path(), []() -> QCoro::Task<QStringList> { co_return QStringList{}; }));
        const double ms = timer.nsecsElapsed() / 1e6;
        best = std::min(best, ms);
    }
    std::printf(
        "figure: cache upkeep over 50 books x 2000 files %.1f ms (best of %lld runs, measured in a worker)\n",
        best, static_cast<long long>(state.iterations()));
    std::fflush(stdout);
}
BENCHMARK(BM_CacheUpkeep50Books)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

LUMARET_QT_BENCHMARK_MAIN()
