// Unpacking a 300 MiB archive of 2,000 entries, against a plain copy of the unpacked tree
// ("cp -r", the disk's floor for writing those files; aim: at most 1.5 times its time) and
// Info-ZIP "unzip -q" of the same file, in the same run. Two archives: one of random bytes, like
// the compressed page images that make up most of a book (zip stores them, so every side mostly
// copies), and one of compressible text, which ours and unzip must really inflate.
// Every side runs as a fresh process under GNU time (ours is this program again, with
// --unpack-once), in a rotating order so that none always meets a warmer disk cache; the figures
// are medians of the rounds. Memory: each process's peak resident size, and for ours also the
// rise of its peak during the unpack (what the unpack itself holds, without the libraries).
#include "modules/shelf/data/services/book_archive_service.h"

#include "bench/process_status.h"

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

constexpr int kRounds = 5;
constexpr int kEntries = 2000;
constexpr qsizetype kEntryBytes = 157'286; // 2,000 of them make 300 MiB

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
    double peakMib = 0;       // the whole process's peak resident size
    double unpackMib = -1;    // ours only: the rise of the peak during the unpack
    double innerSeconds = -1; // ours only: the unpack alone, as timed inside the process
    bool ok = true;
};

// Runs argv under GNU time, which reports the peak resident size of that process alone.
Run timed(std::vector<QByteArray> command, const QString& report) {
    std::vector<QByteArray> args = {"time", "-f", "%M", "-o", QFile::encodeName(report)};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Run run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/usr/bin/time", nullptr, nullptr, argv.data(), environ) != 0)
        return {0, 0, -1, -1, false};
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = timer.nsecsElapsed() / 1e9;
    QFile peak(report);
    run.peakMib = peak.open(QIODevice::ReadOnly)
                      ? peak.readAll().trimmed().split('\n').last().toLongLong() / 1024.0
                      : 0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run runOurs(const QString& archive, const QString& destination, const QString& report) {
    const QString inner = report + ".ours";
    Run run = timed({QFile::encodeName(QCoreApplication::applicationFilePath()), "--unpack-once",
                     QFile::encodeName(archive), QFile::encodeName(destination), QFile::encodeName(inner)},
                    report);
    QFile figures(inner);
    if (figures.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = figures.readAll().trimmed().split(' ');
        run.innerSeconds = parts.value(0).toDouble();
        run.unpackMib = parts.value(1).toDouble();
    }
    return run;
}

Run runUnzip(const QString& archive, const QString& destination, const QString& report) {
    return timed({"unzip", "-q", "-o", QFile::encodeName(archive), "-d", QFile::encodeName(destination)},
                 report);
}

Run runCopy(const QString& tree, const QString& destination, const QString& report) {
    return timed({"cp", "-r", QFile::encodeName(tree), QFile::encodeName(destination)}, report);
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void unpackVsCopyAndUnzip(benchmark::State& state, Content content) {
    QTemporaryDir dir;
    const QString archive = makeArchive(dir, content);
    // The tree the copy copies: what the archive holds, unpacked once by unzip.
    const QString tree = dir.filePath("tree");
    bool ok = runUnzip(archive, tree, dir.filePath("tree-peak.txt")).ok;
    std::vector<double> ours, inner, unzip, copy, ourPeak, ourRise, unzipPeak, copyPeak;
    const QString outs[] = {dir.filePath("ours"), dir.filePath("unzip"), dir.filePath("copy")};
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const QString& out : outs)
                QDir(out).removeRecursively();
            // Each side takes each place in the order in turn.
            for (int step = 0; step < 3; ++step) {
                switch ((round + step) % 3) {
                case 0: {
                    const Run r = runOurs(archive, outs[0], dir.filePath("ours-peak.txt"));
                    ok = ok && r.ok;
                    ours.push_back(r.seconds);
                    inner.push_back(r.innerSeconds);
                    ourPeak.push_back(r.peakMib);
                    ourRise.push_back(r.unpackMib);
                    break;
                }
                case 1: {
                    const Run r = runUnzip(archive, outs[1], dir.filePath("unzip-peak.txt"));
                    ok = ok && r.ok;
                    unzip.push_back(r.seconds);
                    unzipPeak.push_back(r.peakMib);
                    break;
                }
                default: {
                    const Run r = runCopy(tree, outs[2], dir.filePath("copy-peak.txt"));
                    ok = ok && r.ok;
                    copy.push_back(r.seconds);
                    copyPeak.push_back(r.peakMib);
                    break;
                }
                }
            }
        }
    }
    if (!ok)
        state.SkipWithError("an unpack or the copy failed");
    const double o = median(ours), u = median(unzip), c = median(copy);
    std::printf(
        "figure: archive unpack (%s, %.0f MiB archive, %d entries) %.3f s (unpack alone %.3f s) vs cp -r "
        "of the unpacked tree %.3f s = %.2fx, vs unzip -q %.3f s = %.2fx (fresh processes, median of %d "
        "rotating rounds); peak memory: ours %.1f MiB (unpack +%.1f MiB), cp %.1f MiB, unzip %.1f MiB%s\n",
        content == Content::Random ? "incompressible, stored" : "compressible, deflated",
        QFileInfo(archive).size() / 1048576.0, kEntries, o, median(inner), c, o / c, u, o / u, kRounds,
        median(ourPeak), median(ourRise), median(copyPeak), median(unzipPeak), ok ? "" : ", FAILED");
    std::fflush(stdout);
}

void BM_ArchiveUnpackStored(benchmark::State& state) {
    unpackVsCopyAndUnzip(state, Content::Random);
}
void BM_ArchiveUnpackDeflated(benchmark::State& state) {
    unpackVsCopyAndUnzip(state, Content::Text);
}
BENCHMARK(BM_ArchiveUnpackStored)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ArchiveUnpackDeflated)->Iterations(1)->Unit(benchmark::kSecond);

// The side of ours in a process of its own: unpacks once and writes "<seconds> <peak rise MiB>".
int unpackOnce(const QString& archive, const QString& destination, const QString& report) {
    const qint64 before = lumaret::bench::statusKb("VmHWM:");
    QElapsedTimer timer;
    timer.start();
    try {
        lumaret::BookArchiveService::extractZip(archive, destination);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unpack failed: %s\n", e.what());
        return 1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    QFile out(report);
    if (out.open(QIODevice::WriteOnly))
        out.write(QByteArray::number(seconds, 'f', 4) + ' ' +
                  QByteArray::number((lumaret::bench::statusKb("VmHWM:") - before) / 1024.0, 'f', 1));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--unpack-once") == 0)
        return unpackOnce(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), QFile::decodeName(argv[4]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
