// The e-book shelf with 1,000 books at 1280×720 (aims: first paint at most 100 ms after the list
// is set, each scroll step repainted in at most 8 ms). The rows are built on demand and the covers
// decode on workers, so neither figure depends on the list's length. Covers point at a closed
// loopback port: the tiles paint their placeholders, as they do before the covers arrive.
#include "modules/shelf/data/models/shelf_item.h"
#include "modules/shelf/presentation/widgets/shelf_rows_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kBooks = 1000;
constexpr int kSteps = 60;

QList<lumaret::ShelfItem> books() {
    QList<lumaret::ShelfItem> list;
    for (int i = 0; i < kBooks; ++i)
        list << lumaret::ShelfItem(
            QJsonObject{{"q58t050", QJsonObject{{"f10", QStringLiteral("EB%1").arg(10000 + i)},
                                                {"f04", QStringLiteral("Book %1").arg(i)}}}});
    return list;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void paintOnce(QWidget& view, QImage& target) {
    QPainter painter(&target);
    view.render(&painter);
}

void shelfWithAThousandBooks(benchmark::State& state) {
    std::vector<double> firstPaint, steps;
    const QList<lumaret::ShelfItem> list = books();
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        lumaret::ShelfRowsView view(lumaret::ShelfLayout::Shelf::EBooks);
        view.resize(1280, 720);
        view.setWindowSize(QSize(1280, 720));
        view.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.setItems(list);
        paintOnce(view, target);
        firstPaint.push_back(timer.nsecsElapsed() / 1e6);
        for (int step = 0; step < kSteps; ++step) {
            QCoreApplication::processEvents();
            timer.restart();
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 120);
            paintOnce(view, target);
            steps.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    const double first = median(firstPaint);
    const double step = median(steps);
    const double worst = *std::max_element(steps.begin(), steps.end());
    state.counters["first_paint_ms"] = first;
    state.counters["scroll_step_ms"] = step;
    std::printf(
        "shelf of %d books at 1280x720: first paint %.2f ms (aim <= 100), scroll step median %.2f ms, "
        "worst %.2f ms (aim <= 8)\n",
        kBooks, first, step, worst);
}
BENCHMARK(shelfWithAThousandBooks)->Iterations(5)->Unit(benchmark::kMillisecond);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
