// Which download stack book files take: 1,000 distinct files of the benchmark book fetched two at
// a time with a fresh connection per file (keep-alive off, as the app runs), through the network
// manager writing a plain file renamed once complete, beside curl with two parallel transfers,
// over loopback http, loopback https and https with 20 ms added per round trip. Each run is a
// fresh process (ours re-runs this program in client mode), the sides alternate in a rotating
// order, and each side's median of the rounds counts (LUMARET_BENCH_ROUNDS, default 5;
// LUMARET_BENCH_ONLY=http|https|https+20ms picks one setting). The https server counts the full
// and resumed TLS handshakes of each run; a last line per setting puts ours beside curl (time, and
// for https the files whose connection resumed a session). Medians of 3 runs each, one run of
// this program, with managers dropped off the calling thread: http ours 0.54 s, curl 0.34 s
// (1.59); https ours 2.48 s, curl 1.29 s (1.92), with 998 of 1,000 resumed beside curl's 922;
// https+20ms ours 34.02 s, curl 34.49 s (0.99). Over https each file still costs a manager and
// its network thread: a manager hands a later request the cached connection object of the last
// one, whose next handshake offers no session (full handshakes for all but one file).
//
// This bench decided against a client of our own on raw sockets. Medians of 5 runs each:
//                 network manager    socket client    curl
//   http             0.60 s            0.33 s        0.28 s
//   https            2.38 s            2.64 s        1.35 s
//   https+20ms      37.17 s           33.87 s       34.69 s
// Over a real distance the round trips of a fresh connection per file dominate, and the socket
// client's lead there (9.7 %) did not pay for a second HTTP implementation.
#include "bench/latency_relay.h"
#include "platform/http/http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace lumaret;

constexpr int kFiles = 1000;
constexpr int kParallel = 2;

// ---- client mode: one run of our stack in a process of its own ----

struct ClientRun {
    QStringList urls;
    QString outDir;
    int next = 0;
    int done = 0;
    int failed = 0;
};

QCoro::Task<> worker(ClientRun* run) {
    HttpClient client;
    while (run->next < run->urls.size()) {
        const int index = run->next++;
        const QString target = run->outDir + QStringLiteral("/%1.bin").arg(index);
        try {
            auto transfer = client.download(run->urls[index], target);
            co_await std::move(transfer);
        } catch (const std::exception& e) {
            ++run->failed;
            std::fprintf(stderr, "%s\n", e.what());
        }
        ++run->done;
    }
}

int clientMain(const QStringList& args) {
    // --client manager URLS OUT CACERT
    QFile list(args.value(3));
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    ClientRun run;
    run.urls = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.outDir = args.value(4);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(args.value(5));
    QSslConfiguration::setDefaultConfiguration(tls);
    HttpClient::setGlobalPersistentConnections(false);
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < kParallel; ++i)
        workers.push_back(worker(&run));
    // One event at a time, sleeping in between: the overload with a time limit drops
    // WaitForMoreEvents and would spin, taking a core from the network thread.
    while (run.done < run.urls.size())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    std::printf("failed %d\n", run.failed);
    return run.failed == 0 ? 0 : 1;
}

// ---- orchestrator ----

struct Service {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
};

Service startService(const QString& dataDir, const QStringList& extra) {
    const QString build =
        qEnvironmentVariable("LUMARET_BUILD_DIR", QCoreApplication::applicationDirPath() + "/..");
    Service service;
    service.process = std::make_unique<QProcess>();
    service.process->setProgram(build + "/lumaret-sample-service");
    service.process->setArguments(
        QStringList{"--port", "0", "--data", dataDir, "--catalogue", build + "/sample_service_catalogue"} +
        extra);
    service.process->start();
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 120000 && service.process->state() != QProcess::NotRunning) {
        service.process->waitForReadyRead(500);
        out += service.process->readAllStandardOutput();
        const auto match =
            QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            service.port = static_cast<quint16>(match.captured(1).toUInt());
            break;
        }
    }
    return service;
}

struct Handshakes {
    int full = 0;
    int resumed = 0;
};

QByteArray curlAdmin(const QString& method, quint16 port, const QString& cacert) {
    QProcess curl;
    curl.start("curl", {"-s", "-X", method, "--cacert", cacert,
                        QStringLiteral("https://127.0.0.1:%1/__admin/tls").arg(port)});
    curl.waitForFinished(30000);
    return curl.readAllStandardOutput();
}

qint64 folderBytes(const QString& folder, int* count) {
    qint64 total = 0;
    *count = 0;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
        ++*count;
    }
    return total;
}

struct Side {
    QString name;
    std::vector<double> seconds;
    std::vector<int> full;
    std::vector<int> resumed;
    int failedRuns = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

double runOnce(const QString& side, const QString& urlFile, const QStringList& urls, const QString& outDir,
               const QString& cacert, qint64 expectedBytes, bool* ok) {
    QDir(outDir).removeRecursively();
    QDir().mkpath(outDir);
    QProcess process;
    QStringList args;
    QString program;
    if (side == QLatin1String("curl")) {
        QFile config(outDir + ".cfg");
        config.open(QIODevice::WriteOnly);
        for (int i = 0; i < urls.size(); ++i)
            config.write(QStringLiteral("url = \"%1\"\noutput = \"%2/%3.bin\"\n")
                             .arg(urls[i], outDir)
                             .arg(i)
                             .toUtf8());
        config.close();
        program = "curl";
        args = {"-s",
                "--fail",
                "--parallel",
                "--parallel-max",
                QString::number(kParallel),
                "--http1.1",
                "-H",
                "Connection: close",
                "--cacert",
                cacert,
                "-K",
                config.fileName()};
    } else {
        program = QCoreApplication::applicationFilePath();
        args = {"--client", side, urlFile, outDir, cacert};
    }
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    int count = 0;
    const qint64 bytes = folderBytes(outDir, &count);
    *ok = process.exitCode() == 0 && count == urls.size() && bytes == expectedBytes;
    if (!*ok)
        std::fprintf(stderr, "%s: exit %d, %d files, %lld bytes (expected %lld)\n%s\n", qPrintable(side),
                     process.exitCode(), count, static_cast<long long>(bytes),
                     static_cast<long long>(expectedBytes),
                     process.readAllStandardError().left(2000).constData());
    return seconds;
}

QStringList benchNames() {
    QStringList names;
    for (int page = 1; names.size() < kFiles; ++page) {
        names.append(QString(".%1_B.jpg").arg(page, 4, 10, QLatin1Char('0')));
        names.append(QString(".%1.fdata").arg(page, 4, 10, QLatin1Char('0')));
        names.append(QString(".%1.fsections").arg(page, 4, 10, QLatin1Char('0')));
    }
    return names.mid(0, kFiles);
}

int orchestratorMain() {
    const int rounds = qEnvironmentVariableIntValue("LUMARET_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("LUMARET_BENCH_ROUNDS")
                           : 5;
    QTemporaryDir work;
    const QString cert = work.filePath("cert.pem");
    const QString key = work.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                   "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    openssl.waitForFinished(60000);
    if (openssl.exitCode() != 0 || !QFile::exists(cert)) {
        std::fprintf(stderr, "openssl could not make a test certificate\n");
        return 1;
    }
    Service plain = startService(work.filePath("plain"), {});
    Service secure = startService(work.filePath("secure"), {"--tls-cert", cert, "--tls-key", key});
    if (!plain.port || !secure.port) {
        std::fprintf(stderr, "sample service did not start\n");
        return 1;
    }
    bench::LatencyRelay far(secure.port, std::chrono::microseconds(10000));

    const QStringList names = benchNames();
    struct Setting {
        QString name;
        QString base;
        bool tls;
    };
    const std::vector<Setting> settings{
        {"http", QStringLiteral("http://127.0.0.1:%1").arg(plain.port), false},
        {"https", QStringLiteral("https://127.0.0.1:%1").arg(secure.port), true},
        {"https+20ms", QStringLiteral("https://127.0.0.1:%1").arg(far.port()), true},
    };
    const QStringList sides{"manager", "curl"};

    // The expected total comes from one fetch of every file over plain http by curl.
    qint64 expectedBytes = 0;
    const QString only = qEnvironmentVariable("LUMARET_BENCH_ONLY");
    for (const Setting& setting : settings) {
        if (!only.isEmpty() && setting.name != only)
            continue;
        QStringList urls;
        for (const QString& name : names)
            urls.append(setting.base + "/bmo/BENCH1000.bmk/" + name);
        const QString urlFile = work.filePath(setting.name + ".urls");
        QFile list(urlFile);
        list.open(QIODevice::WriteOnly);
        list.write(urls.join('\n').toUtf8());
        list.close();
        if (expectedBytes == 0) {
            bool ok = false;
            runOnce("curl", urlFile, urls, work.filePath("probe"), cert, -1, &ok);
            int count = 0;
            expectedBytes = folderBytes(work.filePath("probe"), &count);
        }
        std::map<QString, Side> results;
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < sides.size(); ++i) {
                const QString side = sides[(i + round) % sides.size()];
                if (setting.tls)
                    curlAdmin("DELETE", secure.port, cert);
                bool ok = false;
                const double seconds =
                    runOnce(side, urlFile, urls, work.filePath("out"), cert, expectedBytes, &ok);
                Side& result = results[side];
                result.name = side;
                result.seconds.push_back(seconds);
                if (!ok)
                    ++result.failedRuns;
                if (setting.tls) {
                    const QJsonObject counts =
                        QJsonDocument::fromJson(curlAdmin("GET", secure.port, cert)).object();
                    result.full.push_back(counts.value("full").toInt() - 1); // the asking curl's own
                    result.resumed.push_back(counts.value("resumed").toInt());
                }
            }
        }
        std::map<QString, std::pair<double, double>> secondsAndResumed;
        for (const QString& side : sides) {
            const Side& r = results[side];
            const double s = median(r.seconds);
            QString tls;
            if (setting.tls) {
                std::vector<double> full(r.full.begin(), r.full.end()),
                    resumed(r.resumed.begin(), r.resumed.end());
                tls = QStringLiteral(", TLS handshakes per run: %1 full, %2 resumed")
                          .arg(median(full))
                          .arg(median(resumed));
            }
            std::vector<double> resumedRuns(r.resumed.begin(), r.resumed.end());
            secondsAndResumed[side] = {s, median(resumedRuns)};
            std::printf(
                "figure: download stack %-10s %-8s %7.2f s = %6.1f files/s (median of %d runs, %d failed, "
                "%d files, %.1f MB%s)\n",
                qPrintable(setting.name), qPrintable(side), s, kFiles / s, static_cast<int>(r.seconds.size()),
                r.failedRuns, kFiles, expectedBytes / 1048576.0, qPrintable(tls));
            std::fflush(stdout);
        }
        // Ours beside curl from the same rounds: time, and for https the sessions resumed.
        const auto [ourSeconds, ourResumed] = secondsAndResumed["manager"];
        const auto [curlSeconds, curlResumed] = secondsAndResumed["curl"];
        QString resumption;
        if (setting.tls)
            resumption = QStringLiteral(", resumed %1 of %2 files, curl %3 (ratio %4)")
                             .arg(ourResumed)
                             .arg(kFiles)
                             .arg(curlResumed)
                             .arg(curlResumed > 0 ? ourResumed / curlResumed : 0.0, 0, 'f', 3);
        std::printf("figure: download stack %-10s ours / curl time %.2f%s\n", qPrintable(setting.name),
                    curlSeconds > 0 ? ourSeconds / curlSeconds : 0.0, qPrintable(resumption));
        std::fflush(stdout);
    }
    for (Service* service : {&plain, &secure}) {
        service->process->kill();
        service->process->waitForFinished(5000);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--client"))
        return clientMain(args);
    return orchestratorMain();
}
