// What the process keeps after reading books, with and without the heap settings that let decoded
// pages reuse each other's memory (ImageBufferReuse). Each run opens and closes 10 books in a
// fresh process (the settings are process-wide and cannot be undone): four decoding threads read
// 36 JPEG pages a book at full size, the UI thread keeps the last 12 as the memory cache does and
// lets all go when the book closes.
//   - plain: glibc as it comes (the comparison);
//   - before: the two thresholds alone, as the reuse first had them (a heap per decoding thread,
//     nothing released);
//   - kept: the settings without the release (what the heap holds on to across books);
//   - ours: the settings, and the release the reader asks for when it closes.
// Figures: resident memory after the 10th book, and the page faults taken while the pages
// decoded (the gain of the settings), for pages 2000 and 900 px wide. Median of three rounds,
// the three runs of a round one after another.
#include "platform/images/image_buffer_reuse.h"

#include "bench/process_status.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace lumaret;

constexpr int kRounds = 3;
constexpr int kBooks = 10;
constexpr int kPagesPerBook = 36;
constexpr int kCachedPages = 12;
constexpr int kDecodingThreads = 4;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Pages of one size, drawn so that they compress as book pages do (text-like stripes).
void writePages(const QString& folder, int width) {
    const int height = width * 1414 / 1000;
    for (int i = 0; i < kPagesPerBook; ++i) {
        QImage page(width, height, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        for (int y = 40; y < height - 40; y += 24)
            painter.fillRect(40 + (i * 7 + y) % 60, y, width - 120 - (y * 13) % 200, 10,
                             QColor(30, 30, 30 + i));
        painter.end();
        page.save(QStringLiteral("%1/p%2.jpg").arg(folder).arg(i), "JPEG", 85);
    }
}

// One run in this process; prints "rss <MiB> faults <count>".
int child(const QString& mode, const QString& folder) {
    if (mode == QLatin1String("before")) {
        mallopt(M_MMAP_THRESHOLD, int(ImageBufferReuse::kLargestHeapBlock));
        mallopt(M_TRIM_THRESHOLD, int(ImageBufferReuse::kKeptFreeBytes));
    } else if (mode != QLatin1String("plain")) {
        ImageBufferReuse::enable();
    }
    QThreadPool decoding;
    decoding.setMaxThreadCount(kDecodingThreads);
    long faults = 0;
    for (int book = 0; book < kBooks; ++book) {
        std::deque<QImage> cached;
        std::vector<QFuture<QImage>> pending;
        const long before = minorFaults();
        for (int i = 0; i < kPagesPerBook; ++i) {
            const QString path = QStringLiteral("%1/p%2.jpg").arg(folder).arg(i);
            pending.push_back(QtConcurrent::run(&decoding, [path] { return QImageReader(path).read(); }));
            // The reader asks a few pages ahead of the one it shows.
            if (pending.size() >= size_t(kDecodingThreads)) {
                cached.push_back(pending.front().result());
                pending.erase(pending.begin());
                if (cached.size() > size_t(kCachedPages))
                    cached.pop_front();
            }
        }
        for (QFuture<QImage>& future : pending)
            cached.push_back(future.result());
        pending.clear(); // a future keeps a copy of its page
        faults += minorFaults() - before;
        cached.clear(); // the book closes
        if (mode == QLatin1String("ours"))
            ImageBufferReuse::releaseKept();
    }
    std::printf("rss %.1f faults %ld\n", lumaret::bench::statusMiB("VmRSS:"), faults);
    return 0;
}

void BM_MemoryAfterTenBooks(benchmark::State& state) {
    const int width = int(state.range(0));
    QTemporaryDir dir;
    writePages(dir.path(), width);
    const QStringList modes{QStringLiteral("plain"), QStringLiteral("before"), QStringLiteral("kept"),
                            QStringLiteral("ours")};
    std::vector<std::vector<double>> rss(modes.size()), faults(modes.size());
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int m = 0; m < modes.size(); ++m) {
                QProcess run;
                run.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--child"), modes[m], dir.path()});
                run.waitForFinished(-1);
                const QList<QByteArray> words = run.readAllStandardOutput().simplified().split(' ');
                if (words.size() != 4) {
                    state.SkipWithError("a run gave no figures");
                    return;
                }
                rss[m].push_back(words[1].toDouble());
                faults[m].push_back(words[3].toDouble());
            }
        }
    }
    const double plain = median(rss[0]);
    std::printf(
        "figure: pages %d px wide, RSS after %d books: plain %.0f MiB; thresholds alone (before) %.0f MiB = "
        "%.2fx; settings unreleased %.0f MiB = %.2fx; ours (settings, released at close) %.0f MiB = %.2fx "
        "(aim <= 1.2x). Page faults while decoding: plain %.0f, before %.0f, unreleased %.0f, ours %.0f "
        "(median of %d)\n",
        width, kBooks, plain, median(rss[1]), median(rss[1]) / plain, median(rss[2]), median(rss[2]) / plain,
        median(rss[3]), median(rss[3]) / plain, median(faults[0]), median(faults[1]), median(faults[2]),
        median(faults[3]), kRounds);
    std::fflush(stdout);
}
BENCHMARK(BM_MemoryAfterTenBooks)->Arg(2000)->Arg(900)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
