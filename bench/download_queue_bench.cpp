// Queue throughput on the 1,000-page benchmark book: 3,000 distinct files (1,000 pages × the
// page image, the page data and the media-section list, each page's files with bytes of their
// own) over loopback with keep-alive off, against curl fetching the same addresses from the same
// server with two parallel transfers (aim: at least 0.8 times curl's throughput), and where a
// high-priority request behind 500 low ones finishes. The machine is shared, so curl and the
// queue take turns, each run in a fresh process (the queue re-runs this program in queue mode),
// and each side's median of at least five pairs counts.
#include "core/constants/app_settings.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_content_urls.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "platform/async/fire_and_forget.h"
#include "platform/http/http_client.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace lumaret;

// Set by main to its own temporary folder before anything else runs; the service data, the
// manifest, the file list and curl's config and output all go under it.
QTemporaryDir* workDir = nullptr;
// The sample service, started only in the parent process; main kills and deletes it once the
// benchmarks finish.
QProcess* service = nullptr;
QString baseUrl;

// Sums the size of every file below the folder, hidden ones included because the book's file names
// start with a dot; both sides' throughput is computed from this count.
qint64 folderBytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Starts the service on port 0 and polls its output every half second for up to two minutes.
// Returns true once the port line appears, and false if the process exits or time runs out.
// LUMARET_BUILD_DIR must name the folder holding the binary and the catalogue.
bool startService() {
    const QString build = qEnvironmentVariable("LUMARET_BUILD_DIR");
    service = new QProcess();
    service->setProgram(build + "/lumaret-sample-service");
    service->setArguments({"--port", "0", "--data", workDir->filePath("data"), "--catalogue",
                           build + "/sample_service_catalogue"});
    service->start();
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 120000 && service->state() != QProcess::NotRunning) {
        service->waitForReadyRead(500);
        out += service->readAllStandardOutput();
        // Matched against all output read so far, so a line split across two reads still matches.
        const auto match =
            QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            baseUrl = "http://127.0.0.1:" + match.captured(1);
            return true;
        }
    }
    return false;
}

// The 1,000 page-image names are generated here, while the page-data and section names come from
// the book's pages.xml, fetched with curl. If the fetch fails, the list stays at 1,000 names and
// the benchmark skips. Removing duplicates makes a name shared by several pages count once.
QStringList benchFiles() {
    QProcess curl;
    const QString manifest = workDir->filePath("pages.xml");
    curl.start("curl", {"-s", "-o", manifest, BookContentUrls::fileUrl("BENCH1000", "pages.xml", "bench")});
    curl.waitForFinished(60000);
    QFile file(manifest);
    file.open(QIODevice::ReadOnly);
    const QString xml = QString::fromUtf8(file.readAll());
    QStringList files;
    // Page 1 gives ".0001_B.jpg".
    for (int page = 1; page <= 1000; ++page)
        files.append(QString(".%1_B.jpg").arg(page, 4, 10, QLatin1Char('0')));
    for (const char* tag : {"fdata", "fsections"}) {
        // For "fdata" the pattern is <fdata>([^<]+)</fdata>; each match's trimmed text is one file
        // name.
        QRegularExpression re(QString("<%1>([^<]+)</%1>").arg(tag));
        for (auto it = re.globalMatch(xml); it.hasNext();)
            files.append(it.next().captured(1).trimmed());
    }
    files.removeDuplicates();
    return files;
}

// Awaits one file and records the result: done and failed count results, order keeps completion
// order, and the fetch that brings done to total quits the loop. Every pointer must outlive all
// the fetches, which holds because the callers run the loop until then.
QCoro::Task<> fetchOne(BookDownloadService* downloads, QString file, DownloadPriority priority, int* done,
                       int* failed, QStringList* order, int total, QEventLoop* loop) {
    auto fetch = downloads->getOrDownloadFile("BENCH1000", file, {}, priority);
    const DownloadResult result = co_await std::move(fetch);
    ++*done;
    if (!result.ok())
        ++*failed;
    order->append(file);
    if (*done == total)
        loop->quit();
}

double runQueue(const QStringList& files, qint64* bytes, int* failures) {
    // Emptied first so that no file is served from an earlier run's cache.
    QDir(BookCacheLocation::directory() + "/BENCH1000").removeRecursively();
    BookDownloadService downloads(
        BookDownloadService::Sources{[]() -> QCoro::Task<qint64> { co_return 0; },
                                     []() -> QCoro::Task<QString> { co_return QStringLiteral("bench"); }});
    int done = 0, failed = 0;
    QStringList order;
    QElapsedTimer timer;
    timer.start();
    // The loop sleeps between events as the app's does (processEvents in a loop would spin and take
    // a core from the network thread).
    QEventLoop loop;
    const int total = static_cast<int>(files.size());
    for (const QString& file : files)
        fireAndForget(fetchOne(&downloads, file, DownloadPriority::low, &done, &failed, &order, total, &loop),
                      "bench");
    // If every fetch had already finished during the calls above, quit ran before exec, and exec
    // would never return; the check avoids that.
    if (done < total)
        loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    *bytes = folderBytes(BookCacheLocation::directory() + "/BENCH1000");
    *failures = failed;
    return seconds;
}

// Queues the first 500 files at low priority, then the last file at high priority. Returns the
// urgent file's 1-based place in completion order, e.g. 3 means two low files finished first. This
// needs more than 500 files, which the 3,000-name check guarantees, and it runs in the parent
// process.
int highPriorityPosition(const QStringList& files) {
    QDir(BookCacheLocation::directory() + "/BENCH1000").removeRecursively();
    BookDownloadService downloads(
        BookDownloadService::Sources{[]() -> QCoro::Task<qint64> { co_return 0; },
                                     []() -> QCoro::Task<QString> { co_return QStringLiteral("bench"); }});
    int done = 0, failed = 0;
    QStringList order;
    QEventLoop loop;
    for (int i = 0; i < 500; ++i)
        fireAndForget(
            fetchOne(&downloads, files[i], DownloadPriority::low, &done, &failed, &order, 501, &loop),
            "bench");
    const QString urgent = files.value(files.size() - 1);
    fireAndForget(fetchOne(&downloads, urgent, DownloadPriority::high, &done, &failed, &order, 501, &loop),
                  "bench");
    if (done < 501)
        loop.exec();
    return static_cast<int>(order.indexOf(urgent)) + 1;
}

// One queue run in a fresh process: this program with --queue FILELIST, which prints its time.
double runQueueProcess(const QStringList& files, qint64* bytes, int* failures) {
    const QString list = workDir->filePath("queue.files");
    QFile out(list);
    out.open(QIODevice::WriteOnly);
    out.write(files.join('\n').toUtf8());
    out.close();
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {"--queue", list});
    // No timeout: the parent waits as long as the child runs.
    child.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    // The child's files go once its time is taken, as curl's do before its next run: deleting
    // 3,000 files is no part of downloading them.
    if (const QString left = fields.value(2).trimmed(); !left.isEmpty() && left.startsWith(QDir::tempPath()))
        QDir(left).removeRecursively();
    *failures = child.exitCode() == 0 ? fields.value(1).toInt() : static_cast<int>(files.size());
    *bytes = fields.value(0).toLongLong();
    return seconds;
}

// Writes one url/output pair per file into a curl config. All files are fetched with two parallel
// transfers over HTTP/1.1 with Connection: close, matching the queue's keep-alive off. The output
// folder is recreated first, so the byte count covers only this run.
double runCurl(const QStringList& files, qint64* bytes) {
    const QString out = workDir->filePath("curl");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QFile config(workDir->filePath("curl.cfg"));
    config.open(QIODevice::WriteOnly);
    for (const QString& file : files) {
        config.write(("url = \"" + BookContentUrls::fileUrl("BENCH1000", file, "bench") + "\"\n").toUtf8());
        config.write(("output = \"" + out + "/" + file + "\"\n").toUtf8());
    }
    config.close();
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start("curl", {"-s", "--parallel", "--parallel-max", "2", "--http1.1", "-H", "Connection: close",
                        "-K", config.fileName()});
    curl.waitForFinished(600000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    *bytes = folderBytes(out);
    return seconds;
}

void BM_DownloadQueueVsCurl(benchmark::State& state) {
    const QStringList files = benchFiles();
    if (files.size() < 2000) {
        state.SkipWithError("benchmark book not served");
        return;
    }
    // Under 2,000 names means the manifest added no page data; any other count that differs from
    // 3,000 is refused too.
    if (files.size() != 3000) {
        state.SkipWithError("the benchmark book should have 3,000 distinct files");
        return;
    }
    constexpr int kRounds = 5;
    for (auto _ : state) {
        qint64 curlBytes = 0, queueBytes = 0;
        int failures = 0;
        std::vector<double> curlTimes, queueTimes;
        for (int round = 0; round < kRounds; ++round) {
            int failed = 0;
            // Who goes first alternates, so neither side always finds the server warm.
            if (round % 2 == 0)
                curlTimes.push_back(runCurl(files, &curlBytes));
            // Both byte counts are overwritten each round, so the rates use the last round's bytes
            // over the median time.
            queueTimes.push_back(runQueueProcess(files, &queueBytes, &failed));
            if (round % 2 == 1)
                curlTimes.push_back(runCurl(files, &curlBytes));
            // The worst round's failure count is the one reported.
            failures = std::max(failures, failed);
        }
        std::sort(curlTimes.begin(), curlTimes.end());
        std::sort(queueTimes.begin(), queueTimes.end());
        // kRounds / 2 is 2, the middle of five sorted times.
        const double curlSeconds = curlTimes[kRounds / 2];
        const double queueSeconds = queueTimes[kRounds / 2];
        const double curlRate = curlBytes / 1048576.0 / curlSeconds;
        const double queueRate = queueBytes / 1048576.0 / queueSeconds;
        // Measured once, after the throughput rounds, in this process with the parent's cache
        // folder.
        const int position = highPriorityPosition(files);
        state.counters["ratio"] = queueRate / curlRate;
        std::printf("figure: download queue %.1f MB/s vs curl %.1f MB/s = %.2fx curl (%lld distinct files = "
                    "1,000 pages x 3, %.1f MB, %d failed, 2 parallel, keep-alive off, fresh process each "
                    "side, median of %d pairs)\n",
                    queueRate, curlRate, queueRate / curlRate, static_cast<long long>(files.size()),
                    queueBytes / 1048576.0, failures, kRounds);
        std::printf("figure: high-priority request behind 500 low finished as #%d of 501\n", position);
        std::fflush(stdout);
    }
}
BENCHMARK(BM_DownloadQueueVsCurl)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// HOME and the XDG folders point into a fresh temporary folder before QCoreApplication exists, so
// the cache resolves inside it. A child gets a temporary folder of its own, and with it a separate
// cache.
int main(int argc, char** argv) {
    QTemporaryDir dir;
    workDir = &dir;
    qputenv("HOME", dir.filePath("home").toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("home/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("home/.config").toUtf8());
    QCoreApplication app(argc, argv);
    // Child mode: it reads the settings file named by the inherited LUMARET_SETTINGS.
    if (QCoreApplication::arguments().value(1) == QLatin1String("--queue")) {
        // A child run: the parent's settings name the service; HOME is a folder of our own.
        AppSettings::reload();
        // Persistent connections are off so the queue, like curl, opens a connection per request.
        HttpClient::setGlobalPersistentConnections(false);
        QFile list(QCoreApplication::arguments().value(2));
        list.open(QIODevice::ReadOnly);
        const QStringList files = QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts);
        qint64 bytes = 0;
        int failed = 0;
        runQueue(files, &bytes, &failed);
        // Kept on exit so the parent can delete it after timing; its path is the third printed
        // field.
        dir.setAutoRemove(false);
        std::printf("%lld %d %s\n", static_cast<long long>(bytes), failed, qPrintable(dir.path()));
        return 0;
    }
    // The service must be listening before the settings can name its address.
    if (!startService()) {
        std::fprintf(stderr, "sample service did not start\n");
        return 1;
    }
    QFile settings(dir.filePath("settings.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(QJsonDocument(QJsonObject{{"fileServerUrl", baseUrl + "/files"},
                                             {"pageImageServerUrl", baseUrl + "/images"}})
                       .toJson());
    settings.close();
    qputenv("LUMARET_SETTINGS", settings.fileName().toUtf8());
    AppSettings::reload();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reached only after every benchmark has run, so the service serves all rounds.
    service->kill();
    service->waitForFinished(5000);
    delete service;
    return 0;
}
