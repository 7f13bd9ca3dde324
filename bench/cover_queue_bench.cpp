// Queuing the covers of a 20,000-book shelf: `_triggerCoverDownloads` over `myBooks` with an empty
// book cache, from the call until every cover waits in the queue (aim: at most 50 ms for the
// whole queuing), with the number of notifications the shelf pages would repaint for. Beside it,
// in the same run, the floor of the same work: 20,000 codes put into a list and a set and their
// states into one map, with no file check and no notification. Each figure is the median of five
// rounds. The two transfers the queue starts go to a closed loopback port and fail at once.
#include "core/constants/app_settings.h"
#include "core/device/connectivity_check.h"
#include "modules/shelf/data/models/download_status.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "platform/registry/registry.h"

#include "tests/support/await.h"

#include "bench/qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace lumaret;

constexpr int kBooks = 20000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

class Online : public ConnectivityCheck {
public:
    QCoro::Task<bool> isOnline() override { co_return true; }
};

QString codeOf(int n) {
    return QString("B%1").arg(n, 5, 10, QLatin1Char('0'));
}

QList<ShelfItem> shelfOf(int count) {
    QList<ShelfItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QJsonObject book{{"f10", codeOf(i)}, {"f04", QString("Title %1").arg(i)}, {"f01", i}};
        items.append(ShelfItem(QJsonObject{{"q58t050", book}, {"is_in_shelf", true}}));
    }
    return items;
}

void BM_QueueCovers20000(benchmark::State& state) {
    QTemporaryDir dir;
    QFile settings(dir.filePath("settings.json"));
    settings.open(QIODevice::WriteOnly);
    // Port 1 on loopback: nothing listens, so the two started transfers fail without a wait.
    settings.write(QJsonDocument(QJsonObject{{"fileServerUrl", "http://127.0.0.1:1"},
                                             {"baseUrlLumaret", "http://127.0.0.1:1"}})
                       .toJson());
    settings.close();
    qputenv("LUMARET_SETTINGS", settings.fileName().toUtf8());
    AppSettings::reload();
    Online online;
    ScopedOverride<ConnectivityCheck> onlineOverride(online);
    const QList<ShelfItem> items = shelfOf(kBooks);

    std::vector<double> queuing;
    std::vector<double> floors;
    std::vector<double> notifications;
    qsizetype queued = 0;
    int round = 0;
    for (auto _ : state) {
        const QString cache = dir.filePath(QString("cache%1").arg(++round));
        QDir().mkpath(cache);
        ShelfController shelf(std::make_unique<ShelfRepository>());
        shelf.myBooks.set(items);
        shelf.deviceId.set(QStringLiteral("dev-1"));
        shelf.cachePath.set(cache);
        int notified = 0;
        QObject page;
        shelf.downloadStatus.subscribe(&page, [&](const QHash<QString, DownloadStatus>&) { ++notified; });
        QElapsedTimer timer;
        timer.start();
        auto trigger = shelf._triggerCoverDownloads();
        test::await(std::move(trigger));
        queuing.push_back(timer.nsecsElapsed() / 1e6);
        notifications.push_back(notified);
        queued = shelf.coverQueue().size() + shelf.activeCoverDownloads().size();

        // The floor: the same codes into a list, a set and one state map, nothing else.
        timer.restart();
        QStringList list;
        QSet<QString> set;
        QHash<QString, DownloadStatus> status;
        for (const ShelfItem& item : items) {
            const QString code = item.bookCode();
            if (set.contains(code))
                continue;
            set.insert(code);
            list.append(code);
            status.insert(code, DownloadStatus::pending);
        }
        benchmark::DoNotOptimize(status.size());
        floors.push_back(timer.nsecsElapsed() / 1e6);
    }
    Registry::instance().reset();
    std::printf("figure: queuing the covers of a %d-book shelf: %.1f ms (median of %zu; aim <= 50 ms), "
                "%lld covers queued or started, %.0f state notifications; floor (list, set and map of "
                "the same codes) %.1f ms\n",
                kBooks, median(queuing), queuing.size(), static_cast<long long>(queued),
                median(notifications), median(floors));
}
BENCHMARK(BM_QueueCovers20000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

LUMARET_QT_BENCHMARK_MAIN()
