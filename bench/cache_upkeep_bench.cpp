// Cache upkeep over 50 books of 2,000 files each (aim: at most 150 ms, off the UI thread). The
// books add up to 1,000 MiB (one large sparse file each, so the run costs no disk space), above
// the 900 MiB limit: every run measures all of them and evicts the oldest down to 720 MiB. The
// comparison does the same work with the shell's tools ("du -sb" of every book, then "rm -rf" of
// the books ours evicted); the two alternate, and the figures are medians of the pairs.
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/cache_maintenance.h"

#include "tests/support/await.h"

#include "bench/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBooks = 50;
constexpr int kFiles = 2000;
constexpr int kPairs = 5;
constexpr qint64 kBookBytes = 20LL * 1024 * 1024;

QString bookName(int book) {
    return QString("BOOK%1").arg(book, 2, 10, QLatin1Char('0'));
}

// Fills the cache back up to every book, whatever the last run evicted.
void makeBooks(const QString& cache) {
    const QByteArray body(1024, 'x');
    for (int book = 0; book < kBooks; ++book) {
        const QString folder = cache + "/" + bookName(book);
        if (QFileInfo(folder).isDir())
            continue;
        QDir().mkpath(folder);
        QFile big(folder + "/.0000.fdata");
        big.open(QIODevice::WriteOnly);
        big.resize(kBookBytes - (kFiles - 1) * body.size());
        for (int i = 1; i < kFiles; ++i) {
            QFile file(folder + QString("/.%1.fdata").arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(body);
        }
    }
}

QStringList missingBooks(const QString& cache) {
    QStringList gone;
    for (int book = 0; book < kBooks; ++book) {
        if (!QFileInfo(cache + "/" + bookName(book)).isDir())
            gone.append(bookName(book));
    }
    return gone;
}

double ours(const QString& cache, QStringList& evicted) {
    QStringList oldest;
    for (int book = 0; book < kBooks; ++book)
        oldest.append(bookName(book));
    QElapsedTimer timer;
    timer.start();
    lumaret::test::await(lumaret::CacheMaintenance::maintainCacheSize(
        cache, [oldest]() -> QCoro::Task<QStringList> { co_return oldest; }));
    const double ms = timer.nsecsElapsed() / 1e6;
    evicted = missingBooks(cache);
    return ms;
}

double shell(const QString& cache, const QStringList& evict) {
    QElapsedTimer timer;
    timer.start();
    QProcess sh;
    sh.setWorkingDirectory(cache);
    sh.start("sh", {"-c", "du -sb -- */ >/dev/null && rm -rf -- " + evict.join(' ')});
    sh.waitForFinished(600000);
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_CacheUpkeep50BooksOverTheLimit(benchmark::State& state) {
    // Eviction deletes inside the cache location, which follows the data location: point it at
    // a temporary folder before anything resolves it.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString cache = lumaret::BookCacheLocation::directory();
    if (!cache.startsWith(data.path())) {
        state.SkipWithError("the cache location is not the temporary one");
        return;
    }
    std::vector<double> oursMs, shellMs;
    QStringList evicted;
    // One run first, to learn which books the limit evicts: the shell is told to delete the same.
    makeBooks(cache);
    ours(cache, evicted);
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            QStringList gone;
            if (pair % 2 == 0) {
                makeBooks(cache);
                oursMs.push_back(ours(cache, gone));
                makeBooks(cache);
                shellMs.push_back(shell(cache, evicted));
            } else {
                makeBooks(cache);
                shellMs.push_back(shell(cache, evicted));
                makeBooks(cache);
                oursMs.push_back(ours(cache, gone));
            }
            if (gone != evicted)
                state.SkipWithError("the limit evicted different books between runs");
        }
    }
    std::printf(
        "figure: cache upkeep over %d books x %d files (%lld MiB, limit 900 MiB) evicting %lld books: "
        "%.1f ms vs du + rm -rf %.1f ms = %.2fx (median of %d alternating pairs; measuring and "
        "deleting in a worker)\n",
        kBooks, kFiles, kBooks * kBookBytes / (1024 * 1024), static_cast<long long>(evicted.size()),
        median(oursMs), median(shellMs), median(oursMs) / median(shellMs), kPairs);
    std::fflush(stdout);
}
BENCHMARK(BM_CacheUpkeep50BooksOverTheLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

LUMARET_QT_BENCHMARK_MAIN()
