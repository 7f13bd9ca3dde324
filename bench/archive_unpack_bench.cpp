// Unpacking a 300 MiB archive of 2,000 entries against Info-ZIP "unzip -q" of the same file in the
// same run (aim: at most 1.25 times its time, peak memory rise at most 64 MiB). Two archives: one of
// random bytes, like the compressed page images that make up most of a book (zip stores them, so
// both sides mostly copy), and one of compressible text, which both sides must really inflate.
// Ours and unzip alternate, first one then the other, and the figures are medians of the pairs.
#include "modules/shelf/data/services/book_archive_service.h"

#include "bench/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

constexpr int kPairs = 5;
constexpr int kEntries = 2000;
constexpr qsizetype kEntryBytes = 157'286; // 2,000 of them make 300 MiB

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

enum class Content { Random, Text };

QString makeArchive(const QTemporaryDir& dir, Content content) {
    const QString source = dir.filePath("source");
    QDir().mkpath(source + "/folder");
    QRandomGenerator random(7);
    QByteArray block(kEntryBytes, 0);
    for (int i = 0; i < kEntries; ++i) {
        if (content == Content::Random) {
            for (qsizetype j = 0; j + 4 <= block.size(); j += 4) {
                const quint32 v = random.generate();
                std::memcpy(block.data() + j, &v, 4);
            }
        } else {
            // Page data and manifests: markup with numbers that change, about 6:1 under deflate.
            block.clear();
            while (block.size() < kEntryBytes)
                block += "<Table2><fpage>" + QByteArray::number(random.bounded(100000)) +
                         "</fpage><fdata>page" + QByteArray::number(random.bounded(100000)) +
                         ".fdata</fdata></Table2>\n";
            block.truncate(kEntryBytes);
        }
        QFile file(source + (i % 10 == 0 ? "/folder/" : "/") +
                   QString(".%1_B.jpg").arg(i, 4, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(block);
    }
    const QString archive = dir.filePath(content == Content::Random ? "random.zip" : "text.zip");
    QProcess zip;
    zip.setWorkingDirectory(source);
    zip.start("zip", {"-q", "-r", "-1", archive, "."});
    zip.waitForFinished(600000);
    QDir(source).removeRecursively();
    return archive;
}

struct Run {
    double seconds = 0;
    double peakMib = 0; // ours: rise of this process's peak; unzip: the child's whole peak
    bool ok = true;
};

// unzip under GNU time, which reports the peak resident size of unzip alone (a child's own
// rusage would include what it inherited from this process before exec).
Run runUnzip(const QString& archive, const QString& destination, const QString& report) {
    const QByteArray a = QFile::encodeName(archive);
    const QByteArray d = QFile::encodeName(destination);
    const QByteArray r = QFile::encodeName(report);
    char* argv[] = {
        const_cast<char*>("time"), const_cast<char*>("-f"),          const_cast<char*>("%M"),
        const_cast<char*>("-o"),   const_cast<char*>(r.constData()), const_cast<char*>("unzip"),
        const_cast<char*>("-q"),   const_cast<char*>("-o"),          const_cast<char*>(a.constData()),
        const_cast<char*>("-d"),   const_cast<char*>(d.constData()), nullptr};
    Run run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/usr/bin/time", nullptr, nullptr, argv, environ) != 0)
        return {0, 0, false};
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = timer.nsecsElapsed() / 1e9;
    QFile peak(report);
    run.peakMib = peak.open(QIODevice::ReadOnly) ? peak.readAll().trimmed().toLongLong() / 1024.0 : 0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run runOurs(const QString& archive, const QString& destination) {
    const qint64 rssBefore = statusKb("VmRSS:");
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets the peak resident size
    clear.close();
    Run run;
    QElapsedTimer timer;
    timer.start();
    try {
        lumaret::BookArchiveService::extractZip(archive, destination);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unpack failed: %s\n", e.what());
        run.ok = false;
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakMib = (statusKb("VmHWM:") - rssBefore) / 1024.0;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void unpackVsUnzip(benchmark::State& state, Content content) {
    QTemporaryDir dir;
    const QString archive = makeArchive(dir, content);
    std::vector<double> ours, theirs, ourPeak, theirPeak;
    bool ok = true;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            QDir(dir.filePath("unzip")).removeRecursively();
            QDir(dir.filePath("ours")).removeRecursively();
            Run a, b;
            // Alternate who goes first, so neither always meets a warmer disk cache.
            if (pair % 2 == 0) {
                a = runOurs(archive, dir.filePath("ours"));
                b = runUnzip(archive, dir.filePath("unzip"), dir.filePath("unzip-peak.txt"));
            } else {
                b = runUnzip(archive, dir.filePath("unzip"), dir.filePath("unzip-peak.txt"));
                a = runOurs(archive, dir.filePath("ours"));
            }
            ok = ok && a.ok && b.ok;
            ours.push_back(a.seconds);
            theirs.push_back(b.seconds);
            ourPeak.push_back(a.peakMib);
            theirPeak.push_back(b.peakMib);
        }
    }
    if (!ok)
        state.SkipWithError("an unpack failed");
    const double o = median(ours), t = median(theirs);
    std::printf("figure: archive unpack (%s, %.0f MiB archive, %d entries) %.2f s vs unzip -q %.2f s = %.2fx "
                "(median of %d alternating pairs); peak memory: ours +%.1f MiB, unzip %.1f MiB%s\n",
                content == Content::Random ? "incompressible, stored" : "compressible, deflated",
                QFileInfo(archive).size() / 1048576.0, kEntries, o, t, o / t, kPairs, median(ourPeak),
                median(theirPeak), ok ? "" : ", FAILED");
    std::fflush(stdout);
}

void BM_ArchiveUnpackVsUnzipStored(benchmark::State& state) {
    unpackVsUnzip(state, Content::Random);
}
void BM_ArchiveUnpackVsUnzipDeflated(benchmark::State& state) {
    unpackVsUnzip(state, Content::Text);
}
BENCHMARK(BM_ArchiveUnpackVsUnzipStored)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ArchiveUnpackVsUnzipDeflated)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

LUMARET_QT_BENCHMARK_MAIN()
