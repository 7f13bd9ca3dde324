// JSON answers of about 1 KB, 68 KB (a shelf of 500 books) and 1 MB from the sample service, GET
// through HttpClient and, in the same run, with the curl program as it comes (no Accept-Encoding)
// and with curl sending the Accept-Encoding our client sends. Each figure is the median of three
// rounds, each side on a connection already open, as the app's API calls are.
//
// Our client offers brotli ("zstd, br, gzip, deflate", Qt's own choice), and the service used to
// answer it with httplib's brotli at its slowest quality; it now answers with gzip. Medians, ms:
//                 HttpClient           curl plain         curl with the client's Accept-Encoding
//                 before   after       before   after        before   after
//   1 KB             6.6     2.6          1.2     0.6           3.6     1.2
//   68 KB          186.0     2.1          1.5     0.8         146.0     1.3
//   1 MB          2517.1     8.6          3.4     3.9        2362.2    10.0
// The cost was the service's alone: curl meets it as soon as it offers brotli too.
#include "platform/http/http_client.h"

#include "tests/support/await.h"

#include "bench/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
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

constexpr int kRounds = 3;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Service {
    QTemporaryDir dir;
    QProcess process;
    QString baseUrl;

    bool start() {
        const QString build = qEnvironmentVariable("LUMARET_BUILD_DIR");
        process.setProgram(build + "/lumaret-sample-service");
        process.setArguments({"--port", "0", "--data", dir.filePath("data"), "--catalogue",
                              build + "/sample_service_catalogue"});
        process.start();
        QElapsedTimer timer;
        timer.start();
        QByteArray out;
        while (timer.elapsed() < 120000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(500);
            out += process.readAllStandardOutput();
            const auto match =
                QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                baseUrl = "http://127.0.0.1:" + match.captured(1);
                return true;
            }
        }
        return false;
    }
    // Admin calls go through curl, so that the client under test sees only the measured requests.
    QByteArray curl(const QStringList& args) {
        QProcess curl;
        curl.start("curl", QStringList{"-s"} + args);
        curl.waitForFinished(30000);
        return curl.readAllStandardOutput();
    }
    bool answer(const QString& path, const QByteArray& body) {
        QFile file(dir.filePath("rule.json"));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QJsonObject{{"path", path},
                                             {"mode", "body"},
                                             {"count", 0},
                                             {"status", 200},
                                             {"body", QString::fromUtf8(body)}})
                       .toJson(QJsonDocument::Compact));
        file.close();
        return curl({"-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "-H",
                     "Content-Type: application/json", "--data-binary", "@" + file.fileName(),
                     baseUrl + "/__admin/misbehave"}) == "200";
    }
    // The Accept-Encoding of the last request the service logged.
    QString lastAcceptEncoding() {
        const QList<QByteArray> lines = curl({baseUrl + "/__admin/requests"}).split('\n');
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            const QJsonObject entry = QJsonDocument::fromJson(*it).object();
            if (!entry.isEmpty())
                return entry.value("headers").toObject().value("accept-encoding").toString();
        }
        return {};
    }
    ~Service() {
        process.kill();
        process.waitForFinished(5000);
    }
};

// A shelf list of about `kilobytes` KB, shaped like the service's own.
QByteArray shelfJson(int kilobytes) {
    const auto item = [](int n) {
        const QJsonObject book{{"f10", QString("B%1").arg(n, 5, 10, QLatin1Char('0'))},
                               {"f04", QString("Title %1 xyz").arg(n)},
                               {"f01", n},
                               {"q58t030", QJsonObject{{"f01", 107}, {"f02", "Digital Book"}}}};
        return QJsonObject{{"q58t050", book}, {"is_in_shelf", true}, {"is_shelved", true}};
    };
    const qsizetype target = qsizetype(kilobytes) * 1024;
    QJsonArray items;
    QByteArray body;
    while (body.size() < target) {
        // Grows by the shortfall in items of at most about 160 bytes each, so that it ends just past the
        // size.
        for (qsizetype more = std::max<qsizetype>(1, (target - body.size()) / 160); more > 0; --more)
            items.append(item(static_cast<int>(items.size())));
        body = QJsonDocument(QJsonObject{{"items", items}, {"total", items.size()}})
                   .toJson(QJsonDocument::Compact);
    }
    return body;
}

// curl's own time for the answer, in ms, or -1 when it was not the expected one. curl fetches it
// twice over one connection and the second transfer counts, as our client's do: the service's
// worker threads each spend some 20 ms on their first large answer (glibc growing the thread's
// malloc arena), which a fresh connection per transfer would keep meeting.
double curlMs(Service& service, const QString& url, qint64 expected, const QString& acceptEncoding) {
    QStringList args{"-o",        "/dev/null", "-o",
                     "/dev/null", "-w",        "%{http_code} %{size_download} %{time_total}\n"};
    if (!acceptEncoding.isEmpty())
        args << "-H"
             << "Accept-Encoding: " + acceptEncoding;
    const QList<QByteArray> lines = service.curl(args << url << url).trimmed().split('\n');
    const QList<QByteArray> out = lines.value(1).split(' ');
    if (lines.size() != 2 || out.size() != 3 || out[0] != "200" ||
        (acceptEncoding.isEmpty() && out[1].toLongLong() != expected))
        return -1;
    return out[2].toDouble() * 1000.0;
}

void BM_JsonAnswers(benchmark::State& state) {
    Service service;
    if (!service.start()) {
        state.SkipWithError("the sample service did not start");
        return;
    }
    struct Answer {
        int kilobytes;
        QString path;
        QByteArray body;
        std::vector<double> client, curl, curlEncoded;
    };
    std::vector<Answer> answers{{1, "/bench/json-small", {}, {}, {}, {}},
                                {68, "/bench/json-shelf", {}, {}, {}, {}},
                                {1024, "/bench/json-large", {}, {}, {}, {}}};
    for (Answer& answer : answers) {
        answer.body = shelfJson(answer.kilobytes);
        if (!service.answer(answer.path, answer.body)) {
            state.SkipWithError("the sample service took no rule");
            return;
        }
    }

    HttpClient client;
    // Opens the connection, so that the rounds measure answers, not the connect.
    const HttpResponse first = test::await(client.get(service.baseUrl + answers.front().path));
    const QString acceptEncoding = service.lastAcceptEncoding();
    if (first.body != answers.front().body) {
        state.SkipWithError("the client got another answer");
        return;
    }

    bool wrong = false;
    for (auto _ : state) {
        for (Answer& answer : answers) {
            const QString url = service.baseUrl + answer.path;
            QElapsedTimer timer;
            timer.start();
            const HttpResponse response = test::await(client.get(url));
            answer.client.push_back(timer.nsecsElapsed() / 1e6);
            wrong = wrong || response.body != answer.body;
            answer.curl.push_back(curlMs(service, url, answer.body.size(), {}));
            answer.curlEncoded.push_back(curlMs(service, url, answer.body.size(), acceptEncoding));
            wrong = wrong || answer.curl.back() < 0 || answer.curlEncoded.back() < 0;
        }
    }
    if (wrong)
        state.SkipWithError("a transfer got another answer");
    for (const Answer& answer : answers) {
        std::printf(
            "figure: a %lld KB JSON answer from the sample service: HttpClient %.1f ms, curl %.1f ms, "
            "curl sending the client's Accept-Encoding \"%s\" %.1f ms (medians of %zu rounds)\n",
            static_cast<long long>(answer.body.size() / 1024), median(answer.client), median(answer.curl),
            qPrintable(acceptEncoding), median(answer.curlEncoded), answer.client.size());
    }
}
BENCHMARK(BM_JsonAnswers)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

} // namespace

LUMARET_QT_BENCHMARK_MAIN()
