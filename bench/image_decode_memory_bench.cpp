// Peak memory of decoding eight page images at once, as the reader does when a book opens: each
// round runs every side as a fresh process (this program again, with --decode) and reads that
// process's peak resident size; the figures are medians of the rounds.
//
// Sides, all 6000 × 6000 pages (36 megapixels, inside the page budget) decoded at the reader's
// width of 1600 through the image loader, all loads started together:
//   baseline      plain baseline JPEGs: the floor (no coefficient memory to speak of)
//   cmyk          progressive CMYK JPEGs of a few hundred bytes (about 300 MB each to decode)
//   ycc420        progressive YCbCr 4:2:0 JPEGs (about 140 MB each, within one decode's ceiling)
// and, for comparison in the same run, the two progressive kinds decoded the way the loader did
// before the byte budgets, straight through QImageReader on four threads ("unbounded").
// The loader's heap settings (ImageBufferReuse) keep freed blocks of up to 32 MiB in each decode
// thread's heap, so decodes that ran one after another on different threads still add up in the
// resident size; the "default heap" sides put glibc's own thresholds back after the loader set
// its, to show what the decode budgets alone hold.
#include "bench/process_status.h"
#include "platform/images/network_image_loader.h"

#include "tests/support/crafted_jpeg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 3;
constexpr int kPages = 8;
constexpr int kPageSide = 6000;
constexpr int kDecodeWidth = 1600;
constexpr qint64 kPageBudget = 36LL * 1024 * 1024;

QByteArray pageOf(const QByteArray& kind) {
    using lumaret::test::JpegRecipe;
    if (kind == "cmyk")
        return lumaret::test::craftedJpeg({.declared = {kPageSide, kPageSide}, .components = 4});
    if (kind == "ycc420")
        return lumaret::test::craftedJpeg(
            {.declared = {kPageSide, kPageSide}, .components = 3, .subsampled = true});
    return lumaret::test::craftedJpeg(
        {.declared = {kPageSide, kPageSide}, .components = 3, .progressive = false, .subsampled = true});
}

struct Figures {
    double peakMib = 0;
    double seconds = 0;
    int decoded = 0;
    int refused = 0;
};

// One side, in this process: writes the pages, decodes them all at once, prints its figures.
int decodeOnce(const QByteArray& kind, bool unbounded, bool defaultHeap) {
    QTemporaryDir dir;
    std::vector<QString> paths;
    const QByteArray page = pageOf(kind);
    for (int i = 0; i < kPages; ++i) {
        const QString path = dir.filePath(QStringLiteral(".%1_B.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
            return 2;
        paths.push_back(path);
    }
    QElapsedTimer timer;
    timer.start();
    Figures f;
    if (unbounded) {
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        std::vector<QFuture<QImage>> decodes;
        for (const QString& path : paths)
            decodes.push_back(QtConcurrent::run(&pool, [path] {
                QImageReader reader(path);
                const QSize size = reader.size();
                reader.setScaledSize(QSize(kDecodeWidth, kDecodeWidth * size.height() / size.width()));
                return reader.read();
            }));
        for (QFuture<QImage>& d : decodes)
            (d.result().isNull() ? f.refused : f.decoded) += 1;
    } else {
        lumaret::NetworkImageLoader& loader = lumaret::NetworkImageLoader::current();
        if (defaultHeap) {
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        }
        int pending = kPages;
        auto one = [&](QString path) -> QCoro::Task<> {
            try {
                QCoro::Task<QImage> loading =
                    loader.load(QUrl::fromLocalFile(path), QSize(kDecodeWidth, 0),
                                lumaret::NetworkImageLoader::DiskCache::Skip, kPageBudget);
                co_await std::move(loading);
                ++f.decoded;
            } catch (...) {
                ++f.refused;
            }
            if (--pending == 0)
                QCoreApplication::quit();
        };
        std::vector<QCoro::Task<>> loads;
        for (const QString& path : paths)
            loads.push_back(one(path));
        if (pending > 0)
            QCoreApplication::exec();
    }
    std::printf("%lld %.3f %d %d\n", lumaret::bench::statusKb("VmHWM:"), timer.nsecsElapsed() / 1e9,
                f.decoded, f.refused);
    return 0;
}

Figures runSide(const QByteArray& kind, bool unbounded, bool defaultHeap) {
    QProcess child;
    QStringList args = {"--decode", QString::fromLatin1(kind)};
    if (unbounded)
        args << "--unbounded";
    if (defaultHeap)
        args << "--default-heap";
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(600'000);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    Figures f;
    f.peakMib = parts.value(0).toDouble() / 1024;
    f.seconds = parts.value(1).toDouble();
    f.decoded = parts.value(2).toInt();
    f.refused = parts.value(3).toInt();
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio.jpeg=false");
    QGuiApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--decode") == 0) {
        const QByteArrayList flags = {argc >= 4 ? argv[3] : "", argc >= 5 ? argv[4] : ""};
        return decodeOnce(argv[2], flags.contains("--unbounded"), flags.contains("--default-heap"));
    }
    struct Side {
        QByteArray kind;
        bool unbounded;
        bool defaultHeap;
    };
    const std::vector<Side> sides = {{"baseline", false, false}, {"cmyk", false, false},
                                     {"ycc420", false, false},   {"baseline", false, true},
                                     {"ycc420", false, true},    {"cmyk", true, false},
                                     {"ycc420", true, false}};
    std::vector<std::vector<Figures>> rounds(sides.size());
    for (int r = 0; r < kRounds; ++r) {
        // A rotating order, so that no side always runs first.
        for (size_t i = 0; i < sides.size(); ++i) {
            const size_t s = (i + size_t(r)) % sides.size();
            rounds[s].push_back(runSide(sides[s].kind, sides[s].unbounded, sides[s].defaultHeap));
        }
    }
    std::printf("%d pages of %d×%d decoded at width %d, all at once; medians of %d rounds\n", kPages,
                kPageSide, kPageSide, kDecodeWidth, kRounds);
    std::printf("%-24s %12s %10s %8s %8s\n", "side", "peak RSS MiB", "seconds", "decoded", "refused");
    for (size_t s = 0; s < sides.size(); ++s) {
        std::vector<double> peaks;
        std::vector<double> seconds;
        for (const Figures& f : rounds[s]) {
            peaks.push_back(f.peakMib);
            seconds.push_back(f.seconds);
        }
        const QByteArray name = sides[s].kind + (sides[s].unbounded     ? " (unbounded)"
                                                 : sides[s].defaultHeap ? " (default heap)"
                                                                        : "");
        std::printf("%-24s %12.1f %10.2f %8d %8d\n", name.constData(), median(peaks), median(seconds),
                    rounds[s].back().decoded, rounds[s].back().refused);
    }
    return 0;
}
