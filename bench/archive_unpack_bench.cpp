// Unpacking a 300 MiB archive of 2,000 entries against Info-ZIP "unzip -q" of the same file in the
// same run (aim: at most 1.25 times its time, peak memory rise at most 64 MiB).
#include "modules/shelf/data/services/book_archive_service.h"

#include "bench/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

qint64 statusKb(const char* field) {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    }
    return 0;
}

QString makeArchive(const QTemporaryDir& dir) {
    const QString source = dir.filePath("book");
    QDir().mkpath(source + "/folder");
    QRandomGenerator random(7);
    QByteArray block(157'286, 0); // 2,000 of them make 300 MiB
    for (int i = 0; i < 2000; ++i) {
        // Random bytes, like the compressed page images that make up most of a book.
        for (qsizetype j = 0; j + 4 <= block.size(); j += 4) {
            const quint32 v = random.generate();
            std::memcpy(block.data() + j, &v, 4);
        }
        QFile file(source + (i % 10 == 0 ? "/folder/" : "/") +
                   QString(".%1_B.jpg").arg(i, 4, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(block);
    }
    const QString archive = dir.filePath("book.zip");
    QProcess zip;
    zip.setWorkingDirectory(source);
    zip.start("zip", {"-q", "-r", "-1", archive, "."});
    zip.waitForFinished(600000);
    QDir(source).removeRecursively();
    return archive;
}

void BM_ArchiveUnpackVsUnzip(benchmark::State& state) {
    QTemporaryDir dir;
    const QString archive = makeArchive(dir);
    for (auto _ : state) {
        QDir(dir.filePath("unzip")).removeRecursively();
        QDir(dir.filePath("ours")).removeRecursively();
        QProcess unzip;
        QElapsedTimer timer;
        timer.start();
        unzip.start("unzip", {"-q", "-o", archive, "-d", dir.filePath("unzip")});
        unzip.waitForFinished(600000);
        const double unzipSeconds = timer.nsecsElapsed() / 1e9;

        const qint64 rssBefore = statusKb("VmRSS:");
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // resets the peak resident size
        clear.close();
        timer.restart();
        bool ok = true;
        try {
            lumaret::BookArchiveService::extractZip(archive, dir.filePath("ours"));
        } catch (const std::exception& e) {
            ok = false;
            state.SkipWithError(e.what());
        }
        const double oursSeconds = timer.nsecsElapsed() / 1e9;
        const qint64 peakRise = statusKb("VmHWM:") - rssBefore;
        std::printf("figure: archive unpack %.2f s vs unzip -q %.2f s = %.2fx (%.0f MiB archive, 2000 "
                    "entries, peak memory rise %.1f MiB%s)\n",
                    oursSeconds, unzipSeconds, oursSeconds / unzipSeconds,
                    QFileInfo(archive).size() / 1048576.0, peakRise / 1024.0, ok ? "" : ", FAILED");
        std::fflush(stdout);
    }
}
BENCHMARK(BM_ArchiveUnpackVsUnzip)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

LUMARET_QT_BENCHMARK_MAIN()
