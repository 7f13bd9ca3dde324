// The e-book shelf with 1,000 books at 1280×720: the first paint after the list is set (aim at
// most 100 ms) and each scroll step of 120 px, the scroll and a repaint of the whole view (aims: a
// median of at most 8 ms, no step over 16 ms). Between two steps the event loop runs for 8 ms, the
// idle half of a 60 Hz frame; only the steps are timed. Two shelves: covers that never arrive (a
// closed loopback port: the tiles paint their loading marks) and covers in the book cache (decoded
// on workers, so they land between steps). Every tenth book is downloading and shows its bar.
//
// Floors, the same 60 steps in the same run: a plain QListView of 1,000 text rows scrolled and
// repainted the same way, and a blit of a pre-rendered 1280×720 frame.
//
// Each round is a fresh view; a round's figure is the median of its steps. Printed: the median of
// the rounds (LUMARET_BENCH_ROUNDS, default 5) and the worst step of all rounds.
#include "modules/shelf/data/models/shelf_item.h"
#include "modules/shelf/presentation/widgets/shelf_rows_view.h"

#include "platform/images/network_image_loader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLinearGradient>
#include <QListView>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kBooks = 1000;
constexpr int kSteps = 60;
constexpr int kStepPixels = 120;
constexpr int kIdleMs = 8;
const QSize kWindow(1280, 720);

QTemporaryDir* cacheDir = nullptr;

QString code(int i) {
    return QStringLiteral("EB%1").arg(10000 + i);
}

QList<lumaret::ShelfItem> books() {
    QList<lumaret::ShelfItem> list;
    for (int i = 0; i < kBooks; ++i)
        list << lumaret::ShelfItem(QJsonObject{
            {"q58t050", QJsonObject{{"f10", code(i)}, {"f04", QStringLiteral("Book %1").arg(i)}}}});
    return list;
}

QHash<QString, double> progress() {
    QHash<QString, double> map;
    for (int i = 0; i < kBooks; i += 10)
        map.insert(code(i), 0.5);
    return map;
}

// A cover of 300 × 416 as the cover download stores it, one file per book of the cache.
void writeCovers(const QString& root) {
    QImage cover(300, 416, QImage::Format_RGB32);
    QPainter painter(&cover);
    QLinearGradient gradient(0, 0, 300, 416);
    gradient.setColorAt(0, QColor(0x1E, 0x88, 0xE5));
    gradient.setColorAt(1, QColor(0xFF, 0x6D, 0x00));
    painter.fillRect(cover.rect(), gradient);
    painter.setPen(Qt::white);
    painter.drawText(cover.rect(), Qt::AlignCenter, QStringLiteral("Cover"));
    painter.end();
    QByteArray bytes;
    {
        QFile probe(root + QStringLiteral("/cover.jpg"));
        if (!cover.save(&probe, "JPG", 85))
            std::abort();
        probe.close();
        if (!probe.open(QIODevice::ReadOnly))
            std::abort();
        bytes = probe.readAll();
    }
    for (int i = 0; i < kBooks; ++i) {
        QDir(root).mkpath(code(i));
        QFile file(root + QLatin1Char('/') + code(i) + QStringLiteral("/tconfig.fcover"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    std::vector<double> roundMedians;
    std::vector<double> firstPaints;
    double worst = 0;
    void addRound(const std::vector<double>& steps) {
        roundMedians.push_back(median(steps));
        worst = std::max(worst, *std::max_element(steps.begin(), steps.end()));
    }
};

std::map<std::string, Figures>& results() {
    static std::map<std::string, Figures> all;
    return all;
}

// The loop sleeps between events as the app's does: processEvents with a time limit drops
// WaitForMoreEvents and would spin, taking a core from the workers that decode the covers.
void idle() {
    QEventLoop loop;
    QTimer::singleShot(kIdleMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void paintOnce(QWidget& view, QImage& target) {
    QPainter painter(&target);
    view.render(&painter);
}

// `steps` scroll steps of `view`, each the scroll and a repaint of the whole view.
std::vector<double> scroll(QAbstractScrollArea& view, QImage& target) {
    std::vector<double> steps;
    QElapsedTimer timer;
    for (int step = 0; step < kSteps; ++step) {
        idle();
        timer.start();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + kStepPixels);
        paintOnce(view, target);
        steps.push_back(timer.nsecsElapsed() / 1e6);
    }
    return steps;
}

void shelf(benchmark::State& state, const char* name, bool coversInCache) {
    const QList<lumaret::ShelfItem> list = books();
    QImage target(kWindow, QImage::Format_ARGB32_Premultiplied);
    Figures& figures = results()[name];
    for (auto _ : state) {
        // Each round decodes its covers anew.
        lumaret::NetworkImageLoader::current().clearMemory();
        lumaret::ShelfRowsView view(lumaret::ShelfLayout::Shelf::EBooks);
        view.resize(kWindow);
        view.setWindowSize(kWindow);
        lumaret::ShelfRowsView::Context context;
        context.cachePath = coversInCache ? cacheDir->path() : cacheDir->filePath(QStringLiteral("none"));
        context.progress = progress();
        view.setContext(context);
        view.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.setItems(list);
        paintOnce(view, target);
        figures.firstPaints.push_back(timer.nsecsElapsed() / 1e6);
        figures.addRound(scroll(view, target));
        if (view.verticalScrollBar()->value() != kSteps * kStepPixels)
            state.SkipWithError("the shelf did not scroll");
    }
}

void shelfWithLoadingCovers(benchmark::State& state) {
    shelf(state, "shelf, covers loading", false);
}

void shelfWithCachedCovers(benchmark::State& state) {
    shelf(state, "shelf, covers in the cache", true);
}

void floorListView(benchmark::State& state) {
    QStringList rows;
    for (int i = 0; i < kBooks; ++i)
        rows << QStringLiteral("Book %1 — หนังสือ %1").arg(i);
    QStringListModel model(rows);
    QImage target(kWindow, QImage::Format_ARGB32_Premultiplied);
    Figures& figures = results()["floor: QListView, 1,000 text rows"];
    for (auto _ : state) {
        QListView view;
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setUniformItemSizes(true);
        view.resize(kWindow);
        view.setModel(&model);
        view.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        paintOnce(view, target);
        figures.firstPaints.push_back(timer.nsecsElapsed() / 1e6);
        figures.addRound(scroll(view, target));
    }
}

void floorBlit(benchmark::State& state) {
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0xF3, 0xE5, 0xD0));
    QImage target(kWindow, QImage::Format_ARGB32_Premultiplied);
    Figures& figures = results()["floor: blit of a 1280x720 frame"];
    for (auto _ : state) {
        std::vector<double> steps;
        QElapsedTimer timer;
        for (int step = 0; step < kSteps; ++step) {
            idle();
            timer.start();
            QPainter painter(&target);
            painter.drawImage(0, 0, frame);
            painter.end();
            steps.push_back(timer.nsecsElapsed() / 1e6);
        }
        figures.firstPaints.push_back(0);
        figures.addRound(steps);
    }
}

int rounds() {
    const int asked = qEnvironmentVariableIntValue("LUMARET_BENCH_ROUNDS");
    return asked >= 3 ? asked : 5;
}

} // namespace

int main(int argc, char** argv) {
    // Every address goes to a closed loopback port, so nothing waits on a name look-up.
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.json"));
    QFile file(settings);
    if (file.open(QIODevice::WriteOnly))
        file.write(
            R"({"archiveServerUrl":"http://127.0.0.1:9","placeholderImageUrl":"http://127.0.0.1:9/140x190"})");
    file.close();
    setenv("LUMARET_SETTINGS", settings.toUtf8().constData(), 1);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // A line per failed cover on the terminal is no part of a scroll step.
    QLoggingCategory::setFilterRules(QStringLiteral("lumaret.http.warning=false"));
    QTemporaryDir cache;
    cacheDir = &cache;
    writeCovers(cache.path());

    const int n = rounds();
    benchmark::RegisterBenchmark("shelfWithLoadingCovers", shelfWithLoadingCovers)
        ->Iterations(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("shelfWithCachedCovers", shelfWithCachedCovers)
        ->Iterations(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("floorListView", floorListView)
        ->Iterations(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("floorBlit", floorBlit)->Iterations(n)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nfigure: shelf rows, %d books at 1280x720, %d steps of %d px a round, median of %d rounds "
                "(aims: step median <= 8 ms, worst <= 16 ms, first paint <= 100 ms)\n",
                kBooks, kSteps, kStepPixels, n);
    for (const auto& [name, figures] : results()) {
        if (figures.roundMedians.empty())
            continue;
        std::printf("figure:   %-36s step median %6.2f ms (rounds %.2f..%.2f)  worst %6.2f ms  first paint "
                    "%6.2f ms\n",
                    name.c_str(), median(figures.roundMedians),
                    *std::min_element(figures.roundMedians.begin(), figures.roundMedians.end()),
                    *std::max_element(figures.roundMedians.begin(), figures.roundMedians.end()),
                    figures.worst, median(figures.firstPaints));
    }
    return 0;
}
