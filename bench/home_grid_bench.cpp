// The home page's book grid at 1280x720 over a registered shelf controller, as the user meets it:
// - rebuild: the see-all view opened with 80 and with 300 books, a language switch while it
//   shows them, and the way back to the sections (80 catalogue books, 20 in each strip), each from
//   the call on: the longest turn of the event loop (a frame: layouts, posted work, deletions and
//   the repaint of the window), and the time until the loop had nothing left to do;
// - scrolling: the longest frame of a scroll through 300 search results in 120 px steps;
// - load more: 30 search results arriving under 270 shown, longest frame and until idle.
// Beside each, in the same run, the floor: a QListView of the same number of text rows (filled
// anew, every row relabelled for the language switch, scrolled, 30 rows appended), and for the way
// back a window of the sections' three lists (80 rows, 2 x 20 sideways) built and filled anew.
// Every figure is the median of LUMARET_BENCH_ROUNDS rounds
// (default 5, at least 3). The covers point at a closed loopback port: cards paint their
// placeholders, as they do before the covers arrive.
#include "core/localization/localization_controller.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/providers/note_database.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "modules/shelf/presentation/pages/shelf_page.h"
#include "modules/shelf/shelf_module.h"

#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using namespace lumaret;

constexpr QSize kWindow(1280, 720);
constexpr int kStep = 120;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QList<QJsonObject> books(int count, int from = 0) {
    QList<QJsonObject> list;
    for (int i = from; i < from + count; ++i)
        list << QJsonObject{{"f10", QStringLiteral("EB%1").arg(10000 + i)},
                            {"f04", QStringLiteral("หนังสือ Book title number %1").arg(i)},
                            {"q58t040", QJsonObject{{"f04", QStringLiteral("Publisher %1").arg(i)}}}};
    return list;
}

QStringList rows(int count, int from = 0) {
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list << QStringLiteral("หนังสือ Book title number %1").arg(i);
    return list;
}

// The same rows as the other language would label them.
QStringList translated(QStringList list) {
    for (QString& row : list)
        row.replace(QStringLiteral("Book title number"), QStringLiteral("ชื่อหนังสือเล่มที่"));
    return list;
}

// Everything the event loop has waiting, untimed.
void settle() {
    for (int i = 0; i < 9; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Paint events seen, so a round can tell that its frames were painted.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

PaintCounter& paintCounter() {
    static PaintCounter counter;
    return counter;
}

// One turn of the event loop: what was posted (layouts, posted work, the window's repaint of
// what changed; the backing store paints the dirty region as a shown window does) and the
// deletions asked for.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The change and the turns after it, each turn a frame: returns the longest frame and, in
// `total`, the time until the event loop had nothing left to do.
double frameAfter(QWidget& window, const std::function<void()>& change, double* total = nullptr) {
    QElapsedTimer timer;
    QElapsedTimer whole;
    const int paintsBefore = paintCounter().paints;
    whole.start();
    timer.start();
    change();
    turn();
    double longest = timer.nsecsElapsed() / 1e6;
    for (int i = 0; i < 8; ++i) {
        timer.restart();
        turn();
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
    }
    if (total)
        *total = whole.nsecsElapsed() / 1e6;
    if (paintCounter().paints == paintsBefore && window.isVisible())
        std::fprintf(stderr, "warning: a frame without a paint\n");
    return longest;
}

double longestScroll(QWidget& window, QScrollBar* bar) {
    double longest = 0;
    bar->setValue(0);
    settle();
    while (bar->value() < bar->maximum())
        longest = std::max(longest, frameAfter(window, [bar] { bar->setValue(bar->value() + kStep); }));
    return longest;
}

struct Figures {
    std::vector<double> rebuild80, rebuild300, language80, language300, scroll300, more30, leave;
    // Until the event loop had nothing left to do.
    std::vector<double> rebuild80Total, rebuild300Total, leaveTotal, more30Total;
};

void switchLanguage(QWidget& window, std::vector<double>& into) {
    LocalizationController& localization = registered<LocalizationController>();
    const QString next =
        localization.currentLanguage.value() == "th" ? QStringLiteral("en") : QStringLiteral("th");
    std::optional<QCoro::Task<>> task;
    into.push_back(frameAfter(window, [&] { task.emplace(localization.changeLanguage(next)); }));
    test::await(std::move(*task));
    settle();
}

void homeRound(QWidget& window, ShelfPage& page, Figures& out) {
    ShelfController& shelf = ShelfController::to();
    for (const int count : {80, 300}) {
        const QList<QJsonObject> list = books(count);
        std::vector<double>& rebuild = count == 80 ? out.rebuild80 : out.rebuild300;
        std::vector<double>& rebuildTotal = count == 80 ? out.rebuild80Total : out.rebuild300Total;
        std::vector<double>& language = count == 80 ? out.language80 : out.language300;
        double total = 0;
        rebuild.push_back(frameAfter(
            window, [&] { shelf.showSeeAllSection(QStringLiteral("All"), list); }, &total));
        rebuildTotal.push_back(total);
        switchLanguage(window, language);
        out.leave.push_back(frameAfter(
            window, [&] { shelf.hideSeeAllSection(); }, &total));
        out.leaveTotal.push_back(total);
    }

    // No further page is asked for while the bench scrolls to the end.
    shelf.hasMoreSearchResults.set(false);
    shelf.searchResults.set(books(300));
    shelf.isSearchMode.set(true);
    settle();
    out.scroll300.push_back(longestScroll(window, page.scrollArea()->verticalScrollBar()));

    shelf.searchResults.set(books(270));
    settle();
    QScrollBar* bar = page.scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() - 400);
    shelf.isLoadingMoreSearch.set(true);
    settle();
    const QList<QJsonObject> more = books(30, 270);
    double total = 0;
    out.more30.push_back(frameAfter(
        window,
        [&] {
            shelf.searchResults.update([&](QList<QJsonObject>& list) { list.append(more); });
            shelf.isLoadingMoreSearch.set(false);
        },
        &total));
    out.more30Total.push_back(total);
    shelf.isSearchMode.set(false);
    shelf.searchResults.set({});
    settle();
}

void floorRound(Figures& out) {
    QListView view;
    view.resize(kWindow);
    view.show();
    QStringListModel model;
    view.setModel(&model);
    settle();
    for (const int count : {80, 300}) {
        std::vector<double>& rebuild = count == 80 ? out.rebuild80 : out.rebuild300;
        model.setStringList({});
        settle();
        std::vector<double>& rebuildTotal = count == 80 ? out.rebuild80Total : out.rebuild300Total;
        double total = 0;
        rebuild.push_back(frameAfter(
            view, [&] { model.setStringList(rows(count)); }, &total));
        rebuildTotal.push_back(total);
    }
    // The language switch: every shown row gets its text in the other language, in place.
    for (const int count : {80, 300}) {
        std::vector<double>& language = count == 80 ? out.language80 : out.language300;
        model.setStringList(rows(count));
        settle();
        const QStringList other = translated(rows(count));
        language.push_back(frameAfter(view, [&] {
            for (int i = 0; i < count; ++i)
                model.setData(model.index(i), other.at(i));
        }));
        settle();
    }
    out.scroll300.push_back(longestScroll(view, view.verticalScrollBar()));
    model.setStringList(rows(270));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    settle();
    double total = 0;
    out.more30.push_back(frameAfter(
        view,
        [&] {
            const int at = model.rowCount();
            model.insertRows(at, 30);
            const QStringList added = rows(30, 270);
            for (int i = 0; i < 30; ++i)
                model.setData(model.index(at + i), added.at(i));
        },
        &total));
    out.more30Total.push_back(total);
}

// The way back to the sections has the floor of its own size: a window of three lists, 80 rows
// below two sideways lists of 20, built and filled anew as the sections are.
void floorLeaveRound(Figures& out) {
    QWidget window;
    window.resize(kWindow);
    window.show();
    settle();
    double total = 0;
    std::unique_ptr<QWidget> sections;
    std::vector<std::unique_ptr<QStringListModel>> models;
    out.leave.push_back(frameAfter(
        window,
        [&] {
            sections = std::make_unique<QWidget>(&window);
            auto* column = new QVBoxLayout(sections.get());
            for (const auto& [count, from, sideways] :
                 {std::tuple{20, 700, true}, std::tuple{20, 500, true}, std::tuple{80, 0, false}}) {
                auto* list = new QListView(sections.get());
                if (sideways) {
                    list->setFlow(QListView::LeftToRight);
                    list->setFixedHeight(240);
                }
                models.push_back(std::make_unique<QStringListModel>(rows(count, from)));
                list->setModel(models.back().get());
                column->addWidget(list, sideways ? 0 : 1);
            }
            sections->resize(kWindow);
            sections->show();
        },
        &total));
    out.leaveTotal.push_back(total);
    sections.reset();
    settle();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    application.installEventFilter(&paintCounter());
    // The failed cover and list requests log a line each; the figures are what this prints.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int rounds = std::max(3, qEnvironmentVariableIntValue("LUMARET_BENCH_ROUNDS") > 0
                                       ? qEnvironmentVariableIntValue("LUMARET_BENCH_ROUNDS")
                                       : 5);
    // Every address goes to a closed loopback port: the home lists fail fast, covers stay placeholders.
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", "http://127.0.0.1:9"},
                                            {"archiveServerUrl", "http://127.0.0.1:9"},
                                            {"fileServerUrl", "http://127.0.0.1:9"},
                                            {"pageImageServerUrl", "http://127.0.0.1:9"},
                                            {"placeholderImageUrl", "http://127.0.0.1:9/140x190"}}};
    Figures home, floor;
    {
        test::SignedOutApp app;
        Registry& registry = Registry::instance();
        registry.put(std::make_unique<CachedBookDatabase>(app.dir.filePath(QStringLiteral("cached.db"))),
                     true);
        registry.put(std::make_unique<NoteDatabase>(app.dir.filePath(QStringLiteral("notes.db"))), true);
        registry.put(std::make_unique<BookDownloadService>(BookDownloadService::Sources{
                         []() -> QCoro::Task<qint64> { co_return 0; },
                         []() -> QCoro::Task<QString> { co_return QStringLiteral("bench"); }}),
                     true);
        app.navigate(ShelfModule::routes());
        app.root.resize(kWindow);
        app.root.show();
        NavigationService::current().offAllNamed(QStringLiteral("/home"));
        auto* page = qobject_cast<ShelfPage*>(NavigationService::current().currentPage());
        if (!page)
            return 1;
        ShelfController& shelf = ShelfController::to();
        test::spinUntil([&shelf] {
            return !shelf.isLoadingMyBooks.value() && !shelf.isLoadingAllCourses.value() &&
                   !shelf.isLoadingBestSellers.value() && !shelf.isLoadingDigitalBooks.value();
        });
        shelf.allCourses.set(books(80));
        shelf.bestSellers.set(books(20, 500));
        shelf.digitalBooks.set(books(20, 700));
        settle();
        QElapsedTimer total;
        total.start();
        for (int round = 0; round < rounds; ++round) {
            homeRound(app.root, *page, home);
            floorRound(floor);
            floorLeaveRound(floor);
            std::fprintf(stderr, "round %d done at %.1f s\n", round + 1, total.elapsed() / 1000.0);
        }
    }
    const auto line = [rounds](const char* what, const std::vector<double>& ours,
                               const std::vector<double>& base, const char* aim) {
        std::printf("figure: home grid %s: %.2f ms vs QListView of the same rows %.2f ms = %.1fx (median of "
                    "%d; aim %s)\n",
                    what, median(ours), median(base), median(ours) / std::max(0.001, median(base)), rounds,
                    aim);
    };
    line("rebuild, 80 cards: longest frame", home.rebuild80, floor.rebuild80, "<= 16 ms");
    line("rebuild, 80 cards: until idle", home.rebuild80Total, floor.rebuild80Total, "none");
    line("rebuild, 300 cards: longest frame", home.rebuild300, floor.rebuild300, "<= 16 ms");
    line("rebuild, 300 cards: until idle", home.rebuild300Total, floor.rebuild300Total, "none");
    line("language switch, 80 cards: longest frame", home.language80, floor.language80, "<= 16 ms");
    line("language switch, 300 cards: longest frame", home.language300, floor.language300, "<= 16 ms");
    line("back to the sections (80 catalogue cards, 2 x 20 in the strips): longest frame", home.leave,
         floor.leave, "<= 16 ms");
    line("back to the sections: until idle", home.leaveTotal, floor.leaveTotal, "none");
    line("longest scroll frame, 300 cards", home.scroll300, floor.scroll300, "<= 16 ms");
    line("load more, 30 cards under 270: longest frame", home.more30, floor.more30, "<= 8 ms");
    line("load more, 30 cards under 270: until idle", home.more30Total, floor.more30Total, "<= 8 ms");
    return 0;
}
