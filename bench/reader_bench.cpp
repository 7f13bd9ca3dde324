// The reader's opening figures.
// - Page map of 5,000 pages, cold (from pages.xml) and warm (from metadata.json): total time, the
//   longest stall of the UI thread seen by a 1 ms heartbeat timer (aim: at most 16 ms) beside the
//   same heartbeat on an idle loop, and the book's close (its page map freed), each the median
//   of five runs; what a run leaves for later turns of the loop is charged to its own close.
// - Open to first page drawn for a cached 1,000-page book (aim: at most 150 ms), beside the floor
//   measured in the same round (decoding that page image at its display width and painting it
//   once), as a ratio of the medians over the rounds (aim: at most 2×). The book is cached whole
//   and every server address leads to a counter, which must see no connection.
// - A book opened 100 ms after another closed, beside one opened once the heap release of the
//   close has run: open to first page drawn and open to the end of the opening sequence, the
//   median of the rounds of each (aim: the first no slower than the second). The heap settings
//   are taken first in main, as the host's main takes them.
#include "core/localization/app_translations.h"
#include "core/localization/localization_service.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/providers/note_database.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/managers/page_image_locator.h"
#include "modules/shelf/presentation/managers/page_map_codec.h"
#include "modules/shelf/presentation/pages/readbook_page.h"
#include "modules/shelf/presentation/widgets/book_page_image.h"
#include "modules/shelf/presentation/widgets/thumbnail_strip.h"

#include "platform/images/image_buffer_reuse.h"
#include "platform/images/network_image_loader.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

using namespace lumaret;

constexpr int kMapPages = 5'000;
constexpr int kBookPages = 1'000;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Counts every connection the app tries while a book opens: a cached book needs none, and a try
// against a server that is not there would be measured as part of the opening.
struct ConnectionCounter {
    QTcpServer server;
    int connections = 0;
    ConnectionCounter() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                socket->abort();
                socket->deleteLater();
            }
        });
    }
};

ConnectionCounter& counter() {
    static ConnectionCounter* one = new ConnectionCounter;
    return *one;
}

// The databases and the download service as start-up registers them; every server address leads
// to the connection counter.
void registerServices() {
    Registry& registry = Registry::instance();
    if (registry.isRegistered<BookDownloadService>())
        return;
    QFile settings(scratch().filePath("settings.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(
        QStringLiteral(
            R"({"fileServerUrl": "http://127.0.0.1:%1", "pageImageServerUrl": "http://127.0.0.1:%1",
                       "archiveServerUrl": "http://127.0.0.1:%1"})")
            .arg(counter().server.serverPort())
            .toUtf8());
    settings.close();
    qputenv("LUMARET_SETTINGS", settings.fileName().toUtf8());
    registry.put(std::make_unique<CachedBookDatabase>(scratch().filePath("cached_books.db")), true);
    registry.put(std::make_unique<NoteDatabase>(scratch().filePath("notes.db")), true);
    registry.put(std::make_unique<BookDownloadService>(BookDownloadService::Sources{
                     []() -> QCoro::Task<qint64> { co_return 0; },
                     []() -> QCoro::Task<QString> { co_return QStringLiteral("bench"); }}),
                 true);
    auto& localization = *registry.put(std::make_unique<LocalizationService>(), true);
    localization.init(AppTranslations::tables(), QStringLiteral("en"));
}

void writeBookFile(const QString& book, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(*BookCacheLocation::bookFolder(book));
    QFile file(*BookCacheLocation::filePath(book, name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QByteArray manifest(int pages) {
    QByteArray xml = "<?xml version=\"1.0\" "
                     "encoding=\"utf-8\"?>\n<NewDataSet><Table1><fcover>tconfig.fcover</fcover></Table1>";
    for (int i = 1; i <= pages; ++i) {
        const QByteArray n = QByteArray::number(i).rightJustified(4, '0');
        xml += "<Table2><fpage>" + QByteArray::number(i) + "</fpage><fdata>." + n + ".fdata</fdata><fmini>." +
               n + "_S.jpg</fmini><fsections></fsections></Table2>\n";
    }
    return xml + "</NewDataSet>";
}

// The longest gap between two ticks of a 1 ms timer while `work` runs on the event loop.
struct StallWatch {
    QTimer heartbeat;
    QElapsedTimer since;
    double longestMs = 0;
    StallWatch() {
        heartbeat.setInterval(1);
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [this] {
            longestMs = std::max(longestMs, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        since.start();
        heartbeat.start();
    }
};

struct PageMapRun {
    double totalMs = 0;
    double stallMs = 0;
    double closeMs = 0; // the book closing: its controller and page map freed on the UI thread
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

PageMapRun timePageMap(const QString& code) {
    PageMapRun run;
    auto reader = std::make_unique<BookReaderController>(BookRecord(QJsonObject{{"f10", code}}));
    {
        StallWatch watch;
        QElapsedTimer total;
        total.start();
        QEventLoop loop;
        std::optional<int> count;
        auto parse = [&]() -> QCoro::Task<> {
            auto parsing = reader->parseBookXml();
            count = co_await std::move(parsing);
            loop.quit();
        };
        auto task = parse();
        loop.exec();
        run.totalMs = total.nsecsElapsed() / 1e6;
        run.stallMs = watch.longestMs;
        if (count != kMapPages)
            std::fprintf(stderr, "page map of %s: wrong count\n", qPrintable(code));
    }
    // Whatever the reading left for later turns of the event loop belongs to this run, not to
    // the next one: the close is timed with it.
    QElapsedTimer closing;
    closing.start();
    reader.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    run.closeMs = closing.nsecsElapsed() / 1e6;
    return run;
}

// The floor of the stall figure: the longest gap of the same 1 ms heartbeat on an idle loop.
double idleStallMs() {
    StallWatch watch;
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    return watch.longestMs;
}

void BM_PageMap5000(benchmark::State& state) {
    registerServices();
    const bool warm = state.range(0) == 1;
    const QString code = warm ? QStringLiteral("MAPWARM") : QStringLiteral("MAPCOLD");
    QDir(*BookCacheLocation::bookFolder(code)).removeRecursively();
    writeBookFile(code, "pages.xml", manifest(kMapPages));
    if (warm)
        timePageMap(code); // leaves metadata.json behind
    std::vector<double> totals, stalls, closes, idle;
    for (auto _ : state) {
        if (!warm)
            QFile::remove(*BookCacheLocation::filePath(code, "metadata.json"));
        const PageMapRun run = timePageMap(code);
        totals.push_back(run.totalMs);
        stalls.push_back(run.stallMs);
        closes.push_back(run.closeMs);
        idle.push_back(idleStallMs());
        state.SetIterationTime(run.totalMs / 1000.0);
    }
    state.counters["total_ms"] = median(totals);
    state.counters["longest_stall_ms"] = median(stalls);
    state.counters["close_ms"] = median(closes);
    std::printf(
        "figure: page map of %d pages (%s): %.1f ms, longest UI stall %.1f ms (worst %.1f), closing the "
        "book %.2f ms; idle heartbeat's longest gap %.1f ms (median of %zu runs)\n",
        kMapPages, warm ? "warm" : "cold", median(totals), median(stalls),
        *std::max_element(stalls.begin(), stalls.end()), median(closes), median(idle), totals.size());
    std::fflush(stdout);
}
BENCHMARK(BM_PageMap5000)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

QByteArray pageJpeg() {
    QImage image(1200, 1696, QImage::Format_RGB32);
    image.fill(QColor(253, 250, 242));
    QPainter p(&image);
    p.setPen(Qt::darkBlue);
    for (int y = 100; y < 1600; y += 40)
        p.drawLine(80, y, 1100, y);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Runs a task to its end on a local loop (set-up only, never inside a measured round).
template <class T> void runToEnd(QCoro::Task<T> task) {
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        loop.quit();
    };
    auto running = run();
    if (!running.isReady())
        loop.exec();
}

double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A cached book as the whole-book download leaves it: every page image and page data file on
// disk, the page map and the manifest, and the book marked fully downloaded.
void writeCachedBook(const QString& code, const QByteArray& jpeg) {
    QDir(*BookCacheLocation::bookFolder(code)).removeRecursively();
    PageMap pages;
    const QByteArray data(512, 'd');
    for (int i = 0; i < kBookPages; ++i) {
        const QString fdata = QStringLiteral(".%1.fdata").arg(i + 1, 4, 10, QLatin1Char('0'));
        pages.insert(i, {{"fdata", fdata}});
        writeBookFile(code, fdata, data);
        writeBookFile(code, PageImageLocator::imageName(i), jpeg);
    }
    writeBookFile(code, "metadata.json", PageMapCodec::encodeMetadata(pages));
    writeBookFile(code, "pages.xml", manifest(kBookPages));
    CachedBookDatabase& books = *Registry::instance().find<CachedBookDatabase>();
    runToEnd(
        books.insertOrUpdateBook({{"id", code}, {"title", "Bench"}, {"sizeMB", 0.0}, {"last_accessed", 0}}));
    runToEnd(books.markAsFullyDownloaded(code, kBookPages));
}

// Notes when the first frame that holds the page is drawn: the paint pass that painted page 0's
// image at page size (not a thumbnail) is over once the next event that is no paint arrives.
struct FirstPageFrame : QObject {
    bool painted = false;
    std::optional<qint64> drawnNs;
    const QElapsedTimer* clock = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (drawnNs)
            return false;
        if (event->type() == QEvent::Paint) {
            auto* image = qobject_cast<BookPageImage*>(watched);
            if (image && image->pageIndex() == 0 && image->state() == BookPageImage::State::Ready &&
                image->width() > ThumbnailStrip::kItemWidth)
                painted = true;
        } else if (painted) {
            drawnNs = clock->nsecsElapsed();
        }
        return false;
    }
};

// Open to the first frame with the first page drawn, beside the floor (decode that page at its
// display width and paint it once), each round measuring both in turn; the median of the rounds is
// reported. Each round starts once the work the previous one left on the workers is over, and the
// book's files are on disk before the first: neither is charged to what is measured next.
void BM_OpenToFirstPage(benchmark::State& state) {
    registerServices();
    const QString code = QStringLiteral("OPEN1000");
    const QByteArray jpeg = pageJpeg();
    writeCachedBook(code, jpeg);
    const QString first = *BookCacheLocation::filePath(code, PageImageLocator::imageName(0));
    ::sync();

    ScopedOverride<NavigationService> navigation(std::make_unique<NavigationService>());
    QWidget root;
    root.resize(1280, 720);
    NavigationService::current().attach(&root);
    root.show();

    std::vector<double> openMs;
    std::vector<double> floorMs;
    int connections = 0;
    for (auto _ : state) {
        QThreadPool::globalInstance()->waitForDone();
        NetworkImageLoader::decodeThreads().waitForDone();
        QCoreApplication::processEvents();
        NetworkImageLoader::current().clearMemory();
        QElapsedTimer floor;
        floor.start();
        QImageReader reader(first);
        // As the page decodes it: at most its display width, never larger than the file.
        const QSize original = reader.size();
        const int width = std::min(BookPageImage::kCacheDecodeWidth, original.width());
        reader.setScaledSize(QSize(width, width * original.height() / original.width()));
        const QImage decoded = reader.read();
        QImage canvas(640, 720, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(canvas.rect()), decoded);
        painter.end();
        floorMs.push_back(floor.nsecsElapsed() / 1e6);

        NetworkImageLoader::current().clearMemory();
        const int before = counter().connections;
        QElapsedTimer open;
        FirstPageFrame frame;
        frame.clock = &open;
        qApp->installEventFilter(&frame);
        open.start();
        auto* page = new ZiduvarAzUveRodPage(BookRecord(QJsonObject{{"f10", code}, {"f04", "Bench"}}), false);
        NavigationService::current().push(page, QStringLiteral("/read"));
        // Sleeping between events as the app's loop does: a spinning loop would take a core from
        // the decoding workers.
        while (!frame.drawnNs && open.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        qApp->removeEventFilter(&frame);
        const double ms = frame.drawnNs ? *frame.drawnNs / 1e6 : open.nsecsElapsed() / 1e6;
        openMs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        if (!frame.drawnNs)
            state.SkipWithError("the first page was not drawn");
        // The rest of the opening (prefetch, media scan) settles before the page closes.
        QElapsedTimer settle;
        settle.start();
        while (!page->isOpeningFinished() && settle.elapsed() < 5'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        connections += counter().connections - before;
        NavigationService::current().offAllNamed(QStringLiteral("/none"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double open = medianOf(openMs);
    const double floor = medianOf(floorMs);
    state.counters["open_ms"] = open;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = floor > 0 ? open / floor : 0;
    state.counters["connections"] = connections;
    std::printf(
        "figure: open to first page drawn (cached %d-page book), median of %zu rounds: %.1f ms (min %.1f, "
        "max %.1f), floor %.1f ms, ratio %.2f, connections tried %d\n",
        kBookPages, openMs.size(), open, *std::min_element(openMs.begin(), openMs.end()),
        *std::max_element(openMs.begin(), openMs.end()), floor, floor > 0 ? open / floor : 0.0, connections);
}
BENCHMARK(BM_OpenToFirstPage)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

struct Opening {
    double firstPageMs = 0;
    double finishedMs = 0;
    bool drawn = false;
};

// Runs the event loop as the app's does (sleeping between events) for `ms`.
void idleFor(int ms) {
    QElapsedTimer idle;
    idle.start();
    QTimer wake;
    wake.start(5);
    while (idle.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Opens the book, times its first page drawn and the end of its opening sequence, and closes it.
Opening openAndClose(const QString& code) {
    Opening run;
    QElapsedTimer open;
    FirstPageFrame frame;
    frame.clock = &open;
    qApp->installEventFilter(&frame);
    open.start();
    auto* page = new ZiduvarAzUveRodPage(BookRecord(QJsonObject{{"f10", code}, {"f04", "Bench"}}), false);
    NavigationService::current().push(page, QStringLiteral("/read"));
    while ((!frame.drawnNs || !page->isOpeningFinished()) && open.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    qApp->removeEventFilter(&frame);
    run.drawn = frame.drawnNs.has_value();
    run.firstPageMs = frame.drawnNs ? *frame.drawnNs / 1e6 : open.nsecsElapsed() / 1e6;
    run.finishedMs = open.nsecsElapsed() / 1e6;
    NavigationService::current().offAllNamed(QStringLiteral("/none"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

// Waits until the heap release asked for by the last close has run (at most a few seconds).
void untilReleased(int releasesBefore) {
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(5);
    while (ImageBufferReuse::releasesDone() == releasesBefore && waited.elapsed() < 5'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Each round: book A opened and closed, then book B opened 100 ms later; and book A opened and
// closed, then book B opened once the release of that close had run (which case comes first
// alternates). Every round starts after the release of the previous close has run.
void BM_OpenSoonAfterAClose(benchmark::State& state) {
    registerServices();
    const QByteArray jpeg = pageJpeg();
    const QString first = QStringLiteral("CLOSEA1000");
    const QString next = QStringLiteral("OPENB1000");
    writeCachedBook(first, jpeg);
    writeCachedBook(next, jpeg);
    ::sync();

    ScopedOverride<NavigationService> navigation(std::make_unique<NavigationService>());
    QWidget root;
    root.resize(1280, 720);
    NavigationService::current().attach(&root);
    root.show();
    // A first opening of each warms what every later one shares (fonts, plug-ins, file cache).
    for (const QString& code : {first, next}) {
        const int releases = ImageBufferReuse::releasesDone();
        openAndClose(code);
        untilReleased(releases);
    }

    std::vector<double> soonFirst, soonFinished, releasedFirst, releasedFinished;
    bool allDrawn = true;
    bool soonCaseFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool soon = (turn == 0) == soonCaseFirst;
            QThreadPool::globalInstance()->waitForDone();
            NetworkImageLoader::decodeThreads().waitForDone();
            int releases = ImageBufferReuse::releasesDone();
            openAndClose(first);
            if (soon) {
                idleFor(100);
            } else {
                untilReleased(releases);
            }
            releases = ImageBufferReuse::releasesDone();
            const Opening opened = openAndClose(next);
            allDrawn = allDrawn && opened.drawn;
            (soon ? soonFirst : releasedFirst).push_back(opened.firstPageMs);
            (soon ? soonFinished : releasedFinished).push_back(opened.finishedMs);
            if (soon)
                state.SetIterationTime(opened.firstPageMs / 1000.0);
            untilReleased(releases);
        }
        soonCaseFirst = !soonCaseFirst;
    }
    if (!allDrawn)
        state.SkipWithError("a first page was not drawn");
    state.counters["soon_first_page_ms"] = medianOf(soonFirst);
    state.counters["released_first_page_ms"] = medianOf(releasedFirst);
    state.counters["soon_opening_ms"] = medianOf(soonFinished);
    state.counters["released_opening_ms"] = medianOf(releasedFinished);
    std::printf("figure: a cached %d-page book opened 100 ms after another closed: first page drawn %.1f ms, "
                "opening done %.1f ms; opened after the close's heap release ran: first page drawn %.1f ms, "
                "opening done %.1f ms (medians of %zu rounds; heap releases run %d)\n",
                kBookPages, medianOf(soonFirst), medianOf(soonFinished), medianOf(releasedFirst),
                medianOf(releasedFinished), soonFirst.size(), ImageBufferReuse::releasesDone());
    std::fflush(stdout);
}
BENCHMARK(BM_OpenSoonAfterAClose)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // As the host's main: before anything can start a thread.
    ImageBufferReuse::enable();
    qputenv("HOME", scratch().path().toUtf8());
    qputenv("XDG_DATA_HOME", scratch().filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", scratch().filePath("config").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Registry::instance().reset();
    return 0;
}
