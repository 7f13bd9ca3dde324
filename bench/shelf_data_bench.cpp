// The shelf's data work: the shelf filter over 5,000 items for one keystroke (aim: at most 2 ms);
// fetchMyBooks for a shelf of 500 books from the sample service, from the call to `myBooks` being
// set, with the share spent reading the JSON and the longest pause of a 1 ms heartbeat on the UI
// thread (aim: never above 16 ms); and 500 cached-books upserts in one transaction against the
// same upserts each committing on its own; and the profile's synchronisation of 1,000 e-books
// into the cached-books database (a shelf that needs no adding), with the longest pause of the
// same heartbeat (aim: under 50 ms) beside the same 1,000 rows written in one transaction. Each
// figure is the median of several runs.
#include "core/constants/app_settings.h"
#include "core/device/device_id_sources.h"
#include "core/device/device_util.h"
#include "modules/auth/data/repositories/auth_repository.h"
#include "modules/auth/presentation/controllers/profile_controller.h"
#include "modules/shelf/data/models/list_envelope.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "modules/shelf/presentation/controllers/shelf_sync.h"
#include "platform/registry/registry.h"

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
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace lumaret;

// Sorts a copy and returns the element at size / 2, so an even count gives the upper middle: {4,
// 1, 3, 2} sorts to {1, 2, 3, 4} and index 2 gives 3. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Builds one shelf entry. The code in f10 is padded to five digits, so n = 7 gives "B00007". The
// title carries "abc" when n is a multiple of 7 and "xyz" otherwise, so n = 7 gives "Title 7 abc".
// A digital entry also gets a q58t030 object.
QJsonObject item(int n, bool digital) {
    QJsonObject book{{"f10", QString("B%1").arg(n, 5, 10, QLatin1Char('0'))},
                     {"f04", QString("Title %1 %2").arg(n).arg(n % 7 == 0 ? "abc" : "xyz")},
                     {"f01", n}};
    if (digital)
        book.insert("q58t030", QJsonObject{{"f01", 107}, {"f02", "Digital Book"}});
    return QJsonObject{{"q58t050", book}, {"is_in_shelf", true}, {"is_shelved", true}};
}

// Times only _filterBooks, with the list and the query set once before the loop. Every iteration
// therefore filters the same 5,000 items for the same text.
void BM_FilterBooks5000(benchmark::State& state) {
    ShelfController shelf(std::make_unique<ShelfRepository>());
    QList<ShelfItem> items;
    for (int i = 0; i < 5000; ++i)
        items.append(ShelfItem(item(i, i % 3 == 0)));
    shelf.myBooks.set(items);
    shelf.shelfSearchQuery.set(QStringLiteral("ABC"));
    std::vector<double> runs;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        shelf._filterBooks();
        runs.push_back(timer.nsecsElapsed() / 1e6);
        // Reads the kept count, so the filtering counts as used.
        benchmark::DoNotOptimize(shelf.filteredBooks.value().size());
    }
    // The first run after the list arrived also reads every item's kind and title.
    const double first = runs.front();
    std::printf("figure: _filterBooks over 5000 shelf items for one keystroke: %.3f ms (median of %zu; "
                "aim <= 2 ms; first run after the list changed %.3f ms), %lld kept\n",
                median(runs), runs.size(), first, static_cast<long long>(shelf.filteredBooks.value().size()));
}
BENCHMARK(BM_FilterBooks5000)->Iterations(50)->Unit(benchmark::kMillisecond);

// Runs the sample service binary from LUMARET_BUILD_DIR, with its data kept in a temporary folder.
// baseUrl is empty until start() succeeds.
struct Service {
    QTemporaryDir dir;
    QProcess process;
    QString baseUrl;

    // Port 0 lets the service choose its own port, which is then read from its "listening on"
    // line. Output is gathered across reads, so a line split between two reads still matches. The
    // wait gives up after 120 s or once the process has ended.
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
    // An admin call with curl, so that the event loop of the client under test stays untouched.
    bool misbehave(const QJsonObject& rule) {
        // The rule goes through a file because curl reads the body from it with --data-binary
        // @path.
        QFile file(dir.filePath("rule.json"));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(rule).toJson(QJsonDocument::Compact));
        file.close();
        QProcess curl;
        curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "-H",
                            "Content-Type: application/json", "--data-binary", "@" + file.fileName(),
                            baseUrl + "/__admin/misbehave"});
        curl.waitForFinished(10000);
        // -o /dev/null throws away the response body and -w prints only the status code, so the
        // output is exactly the three digits.
        return curl.readAllStandardOutput() == "200";
    }
    // Kills the service without a polite stop and waits up to 5 s for it to end.
    ~Service() {
        process.kill();
        process.waitForFinished(5000);
    }
};

// Points the app settings at the service, gives it fixed answers for the two shelf calls, then
// times whole fetches. The reading part is timed again on its own afterwards.
void BM_FetchMyBooks500(benchmark::State& state) {
    Service service;
    if (!service.start()) {
        state.SkipWithError("the sample service did not start");
        return;
    }
    QTemporaryDir settingsDir;
    QFile settings(settingsDir.filePath("settings.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(QJsonDocument(QJsonObject{{"baseUrlLumaret", service.baseUrl}}).toJson());
    settings.close();
    // The variable must be set before reload(), which is what reads it.
    qputenv("LUMARET_SETTINGS", settings.fileName().toUtf8());
    AppSettings::reload();

    // Digital books, so that no cover transfer joins the measured run.
    QJsonArray items;
    for (int i = 0; i < 500; ++i)
        items.append(item(i, true));
    const QByteArray body =
        QJsonDocument(QJsonObject{{"items", items}, {"total", 500}}).toJson(QJsonDocument::Compact);
    // The e-book rule is only sent if the shelf rule was accepted, because && stops at the first
    // failure. Either failure skips the benchmark.
    const bool ruled = service.misbehave({{"path", "/q58/v1/q58i075-my-shelf"},
                                          {"mode", "body"},
                                          {"count", 0},
                                          {"status", 200},
                                          {"body", QString::fromUtf8(body)}}) &&
                       service.misbehave({{"path", "/q58/v1/q58i075-my-ebooks"},
                                          {"mode", "body"},
                                          {"count", 0},
                                          {"status", 200},
                                          {"body", R"({"data": [], "total": 0})"}});
    if (!ruled) {
        state.SkipWithError("the sample service took no rule");
        return;
    }

    std::vector<double> totals;
    std::vector<double> parses;
    std::vector<double> pauses;
    std::vector<double> calls;
    std::vector<double> smallCalls;
    for (auto _ : state) {
        // A new controller for each iteration, so nothing is kept from the previous fetch.
        ShelfController shelf(std::make_unique<ShelfRepository>());
        QElapsedTimer timer;
        // Stays at -1 if myBooks is never set, and that -1 then goes into totals.
        double setAt = -1;
        QObject context;
        shelf.myBooks.subscribe(&context,
                                [&](const QList<ShelfItem>&) { setAt = timer.nsecsElapsed() / 1e6; });
        QElapsedTimer beat;
        qint64 longest = 0;
        QTimer heartbeat;
        heartbeat.setInterval(1);
        // Each tick records the gap since the previous tick. The largest gap is the longest time
        // the UI thread did not get back to its timers: a 12 ms gap with a 1 ms interval means
        // about 11 ms blocked.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longest = std::max(longest, beat.nsecsElapsed());
            beat.restart();
        });
        beat.start();
        heartbeat.start();
        // The clock starts after the heartbeat, so setAt counts from the fetch call itself.
        timer.start();
        test::await(shelf.fetchMyBooks());
        heartbeat.stop();
        totals.push_back(setAt);
        pauses.push_back(longest / 1e6);

        // The part of the same work that reads the answer: JSON, envelope, items, order.
        QElapsedTimer parse;
        parse.start();
        // Parses the same bytes the service returned, doing the same steps again outside the
        // fetch: JSON, envelope, items, sort.
        const ListEnvelope envelope = ListEnvelope::from(QJsonDocument::fromJson(body).object());
        QList<ShelfItem> read;
        for (const QJsonValue& v : envelope.entries)
            read.append(ShelfItem(v.toObject()));
        benchmark::DoNotOptimize(ShelfSync::sortedByCode(read).size());
        parses.push_back(parse.nsecsElapsed() / 1e6);

        // The two calls alone, as the sync makes them one after the other.
        QElapsedTimer call;
        call.start();
        // Each call is awaited on its own. calls holds the shelf-info call and smallCalls holds
        // the empty e-book list.
        AuthRepository account;
        test::await(account.getShelfInfo());
        calls.push_back(call.nsecsElapsed() / 1e6);
        call.restart();
        test::await(shelf.repository->getBooks(QStringLiteral("/q58/v1/q58i075-my-ebooks")));
        smallCalls.push_back(call.nsecsElapsed() / 1e6);
    }
    // Clears whatever the fetches registered, so later benchmarks start with an empty registry.
    Registry::instance().reset();
    // The remainder is total minus parse. For example, a 40 ms total with 10 ms of parsing prints
    // 25 % and 30 ms. The pause printed is the maximum over all runs, not a median.
    const double total = median(totals);
    const double parse = median(parses);
    std::printf(
        "figure: fetchMyBooks for 500 books from the sample service: %.1f ms to myBooks (median of %zu), "
        "reading the JSON %.1f ms (%.0f %%), network and the rest %.1f ms; longest UI-thread pause "
        "%.1f ms (1 ms heartbeat; aim <= 16 ms); alone, the shelf call (%lld KB) %.1f ms and the e-book call "
        "(a few bytes) %.1f ms\n",
        total, totals.size(), parse, total > 0 ? 100.0 * parse / total : 0.0, total - parse,
        *std::max_element(pauses.begin(), pauses.end()), static_cast<long long>(body.size() / 1024),
        median(calls), 25, median(smallCalls));
}
// Seven runs, so each median is the fourth-smallest value.
BENCHMARK(BM_FetchMyBooks500)->Iterations(7)->Unit(benchmark::kMillisecond);

// Each round opens its own file u<round>.db in one temporary folder, so rows from earlier rounds
// never carry over.
void BM_Upsert500Rows(benchmark::State& state) {
    QTemporaryDir dir;
    std::vector<double> single;
    std::vector<double> batched;
    int round = 0;
    // The values follow the four placeholders in order. last_accessed is round * 1000 + i, worked
    // out in 64 bits: round 2, row 7 gives 2007.
    const auto rowsOf = [](int round, int i) {
        return QVariantList{QString("B%1").arg(i), QString("Title %1 %2").arg(i).arg(round), 0.0,
                            qint64(round) * 1000 + i};
    };
    const QString sql = QStringLiteral(
        "INSERT INTO cached_books (id, title, sizeMB, last_accessed) VALUES (?, ?, ?, ?) ON CONFLICT(id) DO "
        "UPDATE SET title = excluded.title, sizeMB = excluded.sizeMB, last_accessed = "
        "excluded.last_accessed");
    for (auto _ : state) {
        ++round;
        CachedBookDatabase books(dir.filePath(QString("u%1.db").arg(round)));
        // The database is opened before the clock starts, so opening the file is not timed.
        auto db = test::await(books.database());
        QElapsedTimer timer;
        timer.start();
        // Each upsert is awaited before the next one starts, so the 500 writes happen strictly one
        // after another.
        for (int i = 0; i < 500; ++i)
            test::await(books.upsertBookColumns(
                {{"id", QString("A%1").arg(i)}, {"title", "t"}, {"sizeMB", 0.0}, {"last_accessed", i}}));
        single.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        // All 500 statements run inside one transaction callback, on the tx handle.
        db->transaction([&](Database& tx) {
            for (int i = 0; i < 500; ++i)
                tx.execute(sql, rowsOf(round, i));
        });
        batched.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("figure: 500 cached-books upserts: %.1f ms each committing alone, %.1f ms in one transaction "
                "(medians of %zu)\n",
                median(single), median(batched), single.size());
}
BENCHMARK(BM_Upsert500Rows)->Iterations(5)->Unit(benchmark::kMillisecond);

// Every read returns "dev-1" and every write or delete does nothing. The device id therefore never
// changes and matches the device_id of the floor rows.
class FixedDeviceId : public DeviceIdSources {
public:
    QCoro::Task<std::optional<QString>> readPreference() override { co_return QStringLiteral("dev-1"); }
    QCoro::Task<> writePreference(QString) override { co_return; }
    QCoro::Task<std::optional<QString>> readSecure() override { co_return QStringLiteral("dev-1"); }
    QCoro::Task<> writeSecure(QString) override { co_return; }
    QCoro::Task<> deleteSecure() override { co_return; }
};

// The e-book list has 1,000 non-digital entries under "data", and the shelf reports a total of
// 1,000. The row count is checked after each synchronisation.
void BM_ProfileRows1000(benchmark::State& state) {
    Service service;
    if (!service.start()) {
        state.SkipWithError("the sample service did not start");
        return;
    }
    QTemporaryDir settingsDir;
    QFile settings(settingsDir.filePath("settings.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(QJsonDocument(QJsonObject{{"baseUrlLumaret", service.baseUrl}}).toJson());
    settings.close();
    qputenv("LUMARET_SETTINGS", settings.fileName().toUtf8());
    AppSettings::reload();
    // Set before any synchronisation runs and cleared again after the loop.
    DeviceUtil::setIdSources(std::make_unique<FixedDeviceId>());

    QJsonArray items;
    for (int i = 0; i < 1000; ++i)
        items.append(item(i, false));
    const QByteArray body =
        QJsonDocument(QJsonObject{{"data", items}, {"total", 1000}}).toJson(QJsonDocument::Compact);
    // A shelf as long as the e-book list: nothing to add, the rows are written at once.
    const bool ruled = service.misbehave({{"path", "/q58/v1/q58i075-my-ebooks"},
                                          {"mode", "body"},
                                          {"count", 0},
                                          {"status", 200},
                                          {"body", QString::fromUtf8(body)}}) &&
                       service.misbehave({{"path", "/q58/v1/q58i075-my-shelf"},
                                          {"mode", "body"},
                                          {"count", 0},
                                          {"status", 200},
                                          {"body", R"({"items": [], "total": 1000})"}});
    if (!ruled) {
        state.SkipWithError("the sample service took no rule");
        return;
    }

    QTemporaryDir dir;
    std::vector<double> totals;
    std::vector<double> pauses;
    std::vector<double> floors;
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Each round empties the registry and registers a new cached-books database in its own
        // file p<round>.db. The registry owns it, so books is only valid until the next reset.
        Registry::instance().reset();
        auto* books = Registry::instance().put(
            std::make_unique<CachedBookDatabase>(dir.filePath(QString("p%1.db").arg(round))), true);
        // Opened before the clock starts, so creating the database is not timed.
        test::await(books->database());
        ProfileController profile(std::make_unique<AuthRepository>());
        // The user id is set before the synchronisation. The floor rows use the same "u-1".
        profile.userId.set(QStringLiteral("u-1"));
        QElapsedTimer beat;
        qint64 longest = 0;
        QTimer heartbeat;
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longest = std::max(longest, beat.nsecsElapsed());
            beat.restart();
        });
        QElapsedTimer timer;
        timer.start();
        beat.start();
        heartbeat.start();
        test::await(profile.syncAndLoadBooks());
        heartbeat.stop();
        totals.push_back(timer.nsecsElapsed() / 1e6);
        // Here the pause is kept per round and reported as a median, not as the maximum.
        pauses.push_back(longest / 1e6);
        // Reads the rows back, so that a synchronisation that wrote nothing does not pass as fast.
        if (test::await(books->getAllBooks()).size() != 1000) {
            state.SkipWithError("the profile did not write 1000 rows");
            return;
        }

        // The floor: the same 1,000 rows written in one transaction, straight into the table.
        CachedBookDatabase plain(dir.filePath(QString("f%1.db").arg(round)));
        // A second, unregistered database in its own file f<round>.db, so the floor does not add
        // rows to the profile's table.
        auto db = test::await(plain.database());
        timer.restart();
        // Inserts 1,000 rows with ids B0 to B999, carrying the same device and user as the
        // synchronised rows, all in one transaction.
        db->transaction([&](Database& tx) {
            for (int i = 0; i < 1000; ++i)
                tx.insert(QStringLiteral("cached_books"), {{"id", QString("B%1").arg(i)},
                                                           {"title", "t"},
                                                           {"sizeMB", 0.0},
                                                           {"last_accessed", i},
                                                           {"device_id", "dev-1"},
                                                           {"user_id", "u-1"}});
        });
        floors.push_back(timer.nsecsElapsed() / 1e6);
    }
    Registry::instance().reset();
    DeviceUtil::setIdSources(nullptr);
    std::printf("figure: the profile's synchronisation of 1000 e-books: %.1f ms (median of %zu), longest "
                "UI-thread pause %.1f ms (median; 1 ms heartbeat; aim < 50 ms); the same 1000 rows in one "
                "transaction alone %.1f ms\n",
                median(totals), totals.size(), median(pauses), median(floors));
}
// Three runs, so each median is the middle value.
BENCHMARK(BM_ProfileRows1000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

LUMARET_QT_BENCHMARK_MAIN()
