// The free-book EPUB download: a 50 MB file from the sample service over loopback http through
// the app's download (streamed to a scratch file, renamed once complete) beside curl fetching the
// same URL, alternating over LUMARET_BENCH_ROUNDS pairs (default 5). Both sides run the same way:
// a fresh process per download (this program with `--fetch URL PATH` for ours), timed from its
// start to its exit. Prints the median throughput of each side, their ratio, and the app's largest
// resident-memory rise during a download (measured inside its process).
#include "modules/video_player/data/services/free_epub_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace lumaret;

constexpr qint64 kFileBytes = 50LL * 1024 * 1024;

qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

QCoro::Task<> downloadOnce(QString url, QString path, bool* ok) {
    try {
        auto transfer = FreeEpubFiles::download(url, path, {});
        co_await std::move(transfer);
        *ok = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "download failed: %s\n", error.what());
        *ok = false;
    }
}

// One download in this process: prints "rise N" (the largest resident-memory rise in bytes) and
// exits 0 when the file arrived whole. The loop sleeps between events (processEvents with a time
// limit drops WaitForMoreEvents and would spin).
int fetchOne(const QString& url, const QString& path) {
    const qint64 before = residentBytes();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = std::max(peak, residentBytes()); });
    sampler.start(5);
    bool ok = false;
    QEventLoop loop;
    auto task = [&]() -> QCoro::Task<> {
        auto one = downloadOnce(url, path, &ok);
        co_await std::move(one);
        loop.quit();
    };
    auto running = task();
    if (!running.isReady())
        loop.exec();
    sampler.stop();
    peak = std::max(peak, residentBytes());
    std::printf("rise %lld\n", static_cast<long long>(peak - before));
    return ok && QFileInfo(path).size() >= kFileBytes ? 0 : 1;
}

// Runs `program` with `args` to its end; answers the seconds from its start to its exit, or a
// negative number when it failed.
double timedProcess(const QString& program, const QStringList& args, QByteArray* output = nullptr) {
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(program, args);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (output)
        *output = child.readAllStandardOutput();
    return seconds;
}

int run() {
    const QString build = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    QTemporaryDir data;
    QProcess service;
    service.start(build + QStringLiteral("/lumaret-sample-service"),
                  {"--port", "0", "--data", data.path(), "--catalogue", build + "/sample_service_catalogue"});
    QString port;
    QElapsedTimer wait;
    wait.start();
    while (port.isEmpty() && wait.elapsed() < 120000 && service.waitForReadyRead(1000)) {
        const QString line = QString::fromUtf8(service.readLine()).trimmed();
        if (line.startsWith(QLatin1String("listening on ")))
            port = line.section(QLatin1Char(':'), -1);
    }
    if (port.isEmpty()) {
        std::fprintf(stderr, "the sample service did not start\n");
        return 1;
    }
    const QString epub = build + QStringLiteral("/sample_service_catalogue/epub/BENCH50MB_th.epub");
    {
        QFile file(epub);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 2654435761u) >> 24);
        for (qint64 written = 0; written < kFileBytes; written += block.size())
            file.write(block);
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/images/epub_files/BENCH50MB_th.epub").arg(port);
    QTemporaryDir out;
    const int rounds = std::max(1, qEnvironmentVariableIntValue("LUMARET_BENCH_ROUNDS") > 0
                                       ? qEnvironmentVariableIntValue("LUMARET_BENCH_ROUNDS")
                                       : 5);
    std::vector<double> ours;
    std::vector<double> curl;
    qint64 largestRise = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool oursFirst = round % 2 == 0;
            const bool isOurs = (side == 0) == oursFirst;
            const QString path = out.filePath(QStringLiteral("r%1-%2.epub").arg(round).arg(side));
            if (isOurs) {
                QByteArray said;
                const double seconds = timedProcess(QCoreApplication::applicationFilePath(),
                                                    {QStringLiteral("--fetch"), url, path}, &said);
                if (seconds <= 0 || QFileInfo(path).size() < kFileBytes)
                    return 1;
                ours.push_back(kFileBytes / seconds / (1024 * 1024));
                const qint64 rise = said.trimmed().split(' ').value(1).toLongLong();
                std::fprintf(stderr, "round %d: memory rise %.1f MiB\n", round, rise / (1024.0 * 1024.0));
                largestRise = std::max(largestRise, rise);
            } else {
                const double seconds =
                    timedProcess(QStringLiteral("curl"),
                                 {"-s", "--fail", "--http1.1", "-H", "Connection: close", "-o", path, url});
                if (seconds <= 0 || QFileInfo(path).size() < kFileBytes)
                    return 1;
                curl.push_back(kFileBytes / seconds / (1024 * 1024));
            }
            QFile::remove(path);
        }
    }
    QFile::remove(epub);
    service.kill();
    service.waitForFinished(5000);
    const double oursMedian = median(ours);
    const double curlMedian = median(curl);
    std::printf("free EPUB 50 MB: ours %.0f MiB/s, curl %.0f MiB/s, ratio %.2f (goal >= 0.80); "
                "largest memory rise %.1f MiB (goal <= 16)\n",
                oursMedian, curlMedian, curlMedian > 0 ? oursMedian / curlMedian : 0.0,
                largestRise / (1024.0 * 1024.0));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--fetch")
        return fetchOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return run();
}
