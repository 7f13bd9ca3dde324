// The reader's opening figures.
// - Page map of 5,000 pages, cold (from pages.xml) and warm (from metadata.json): total time, the
//   longest stall of the UI thread seen by a 1 ms heartbeat timer (aim: at most 16 ms) beside the
//   same heartbeat on an idle loop, and the book's close (its page map freed), each the median
//   of five runs; what a run leaves for later turns of the loop is charged to its own close.
// - Open to first page drawn for a cached 1,000-page book (aim: at most 150 ms), beside the floor
//   measured in the same run (decoding that page image at its display width and painting it
//   once), as a ratio (aim: at most 2×).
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
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace lumaret;

constexpr int kMapPages = 5'000;
constexpr int kBookPages = 1'000;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// The databases and the download service as start-up registers them, over a dead loopback port.
void registerServices() {
    Registry& registry = Registry::instance();
    if (registry.isRegistered<BookDownloadService>())
        return;
    QFile settings(scratch().filePath("settings.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(R"({"fileServerUrl": "http://127.0.0.1:9", "pageImageServerUrl": "http://127.0.0.1:9",
                       "archiveServerUrl": "http://127.0.0.1:9"})");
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

void BM_OpenToFirstPage(benchmark::State& state) {
    registerServices();
    const QString code = QStringLiteral("OPEN1000");
    QDir(*BookCacheLocation::bookFolder(code)).removeRecursively();
    PageMap pages;
    for (int i = 0; i < kBookPages; ++i)
        pages.insert(i, {{"fdata", QStringLiteral(".%1.fdata").arg(i + 1, 4, 10, QLatin1Char('0'))}});
    writeBookFile(code, "metadata.json", PageMapCodec::encodeMetadata(pages));
    writeBookFile(code, "pages.xml", manifest(kBookPages));
    const QByteArray jpeg = pageJpeg();
    writeBookFile(code, PageImageLocator::imageName(0), jpeg);
    writeBookFile(code, PageImageLocator::imageName(1), jpeg);
    const QString first = *BookCacheLocation::filePath(code, PageImageLocator::imageName(0));

    ScopedOverride<NavigationService> navigation(std::make_unique<NavigationService>());
    QWidget root;
    root.resize(1280, 720);
    NavigationService::current().attach(&root);
    root.show();

    double openMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        NetworkImageLoader::current().clearMemory();
        // The floor: decode the first page at its display width, paint it once.
        QElapsedTimer floor;
        floor.start();
        QImageReader reader(first);
        reader.setScaledSize(
            QSize(BookPageImage::kCacheDecodeWidth,
                  BookPageImage::kCacheDecodeWidth * reader.size().height() / reader.size().width()));
        const QImage decoded = reader.read();
        QImage canvas(640, 720, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(canvas.rect()), decoded);
        painter.end();
        floorMs = floor.nsecsElapsed() / 1e6;

        NetworkImageLoader::current().clearMemory();
        QElapsedTimer open;
        open.start();
        auto* page = new ZiduvarAzUveRodPage(BookRecord(QJsonObject{{"f10", code}, {"f04", "Bench"}}), false);
        NavigationService::current().push(page, QStringLiteral("/read"));
        BookPageImage* shown = nullptr;
        while (open.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            for (BookPageImage* image : page->findChildren<BookPageImage*>()) {
                if (image->pageIndex() == 0 && image->state() == BookPageImage::State::Ready)
                    shown = image;
            }
            if (shown)
                break;
        }
        if (shown)
            shown->repaint(); // drawn on screen once
        openMs = open.nsecsElapsed() / 1e6;
        state.SetIterationTime(openMs / 1000.0);
        if (!shown)
            state.SkipWithError("the first page was not shown");
        NavigationService::current().offAllNamed(QStringLiteral("/none"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["open_ms"] = openMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0 ? openMs / floorMs : 0;
    std::printf("open to first page (cached %d-page book): %.1f ms, floor %.1f ms, ratio %.2f\n", kBookPages,
                openMs, floorMs, floorMs > 0 ? openMs / floorMs : 0.0);
}
BENCHMARK(BM_OpenToFirstPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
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
