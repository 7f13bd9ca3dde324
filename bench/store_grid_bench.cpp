// The store grid's first paint: 200 books laid out and painted in a 1280x720 window, from the
// answer to the first frame (the covers are requested and decoded off the UI thread, so they do
// not count). Prints the median of LUMARET_BENCH_ROUNDS runs (default 5).
#include "modules/commerce/presentation/pages/store_page.h"
#include "modules/commerce/presentation/widgets/book_grid_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    using namespace lumaret;
    QList<BookGridItem> items;
    for (int i = 0; i < 200; ++i) {
        QJsonObject book{{"f10", QString("EB%1").arg(1000 + i)},
                         {"f04", QString("หนังสือ Book title number %1").arg(i)},
                         {"q58t040", QJsonObject{{"f04", QString("Author %1").arg(i)}}},
                         {"f21", i % 3 == 0 ? 0 : 199}};
        BookGridItem item = StorePage::gridItem(book);
        // Nothing answers here: the covers stay placeholders and no decoding lands in the frame.
        item.coverUrl = QUrl(QString("http://127.0.0.1:9/book_cover/cover_EB%1.jpg").arg(1000 + i));
        items.append(item);
    }
    const int rounds = qEnvironmentVariableIntValue("LUMARET_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("LUMARET_BENCH_ROUNDS")
                           : 5;
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        BookGridView grid(&StorePage::gridLayout);
        grid.resize(1000, 620);
        grid.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        grid.setItems(items, true);
        const QPixmap frame = grid.grab();
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (frame.isNull() || grid.cells().size() != 200)
            return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("store grid, 200 books at 1280x720: first paint %.1f ms (median of %d; goal <= 100 ms)\n",
                times[times.size() / 2], rounds);
    return 0;
}
