// The page map's own reading and writing, off the reader's screen.
// - Writing the cache ("metadata.json") of 100,000 and 200,000 pages: ours beside the floor of
//   writing the same bytes to disk, and beside QJsonDocument encoding the same map (aim: linear,
//   the 200,000-page figure about twice the 100,000-page one).
// - Reading a manifest at the 16 MiB download ceiling: time and peak memory beside the document's
//   own size (aim: peak at most a small multiple of the document), and a plain copy of the bytes
//   as the floor of time.
// - A crafted manifest whose one page has 50,000 / 100,000 / 200,000 distinct child elements
//   beside a manifest of the usual shape of the same size (aim: linear, each reading in the time
//   of the usual one; every field used to cost a scan of the fields before it).
// Every figure is the median of three rounds, ours and the comparison alternating.
#include "modules/shelf/data/services/download_limits.h"
#include "modules/shelf/presentation/managers/page_map_codec.h"

#include "bench/process_status.h"

#include <benchmark/benchmark.h>

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace lumaret;

constexpr int kRounds = 3;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Freed memory goes back to the system first, so the next peak counts what is really taken.
void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

PageMap bookOf(int pages) {
    PageMap map;
    for (int i = 0; i < pages; ++i) {
        const QString n = QString::number(i + 1).rightJustified(6, u'0');
        map.insert(map.cend(), i,
                   PageEntry{{"fpage", QString::number(i + 1)},
                             {"fdata", "." + n + ".fdata"},
                             {"fmini", "." + n + "_S.jpg"},
                             {"fsections", i % 7 == 0 ? "." + n + ".fsections" : QString()}});
    }
    return map;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.commit();
}

// What the cache was written with before: a QJsonObject grown one member at a time.
QByteArray encodeWithQJsonDocument(const PageMap& pages) {
    QJsonObject root;
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        QJsonObject fields;
        for (const PageEntry::Field& field : it->fields())
            fields.insert(field.key, field.value);
        root.insert(QString::number(it.key()), fields);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void BM_WritePageMapCache(benchmark::State& state) {
    const int pages = int(state.range(0));
    const bool withQt = state.range(1) == 1;
    QTemporaryDir dir;
    const QString path = dir.filePath("metadata.json");
    const PageMap map = bookOf(pages);
    std::vector<double> ours, floor, qt;
    qsizetype bytes = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            QByteArray written;
            ours.push_back(timeMs([&] {
                written = PageMapCodec::encodeMetadata(map);
                writeFile(path, written);
            }));
            bytes = written.size();
            floor.push_back(timeMs([&] { writeFile(dir.filePath("copy.json"), written); }));
            if (withQt)
                qt.push_back(
                    timeMs([&] { writeFile(dir.filePath("qt.json"), encodeWithQJsonDocument(map)); }));
            if (PageMapCodec::decodeMetadata(written).size() != pages)
                state.SkipWithError("the cache does not read back");
        }
    }
    std::printf(
        "figure: page-map cache of %d pages (%.1f MiB): write %.1f ms, floor (writing the bytes) %.1f "
        "ms = %.2fx",
        pages, bytes / 1048576.0, median(ours), median(floor), median(ours) / median(floor));
    if (withQt)
        std::printf("; QJsonDocument encoder %.1f ms", median(qt));
    std::printf(" (median of %d)\n", kRounds);
    std::fflush(stdout);
}
BENCHMARK(BM_WritePageMapCache)
    ->Args({100'000, 1})
    ->Args({200'000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ReadPageMapCache(benchmark::State& state) {
    const int pages = int(state.range(0));
    const QByteArray json = PageMapCodec::encodeMetadata(bookOf(pages));
    std::vector<double> ours, qt;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(
                timeMs([&] { benchmark::DoNotOptimize(PageMapCodec::decodeMetadata(json).size()); }));
            qt.push_back(
                timeMs([&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(json).object().size()); }));
        }
    }
    std::printf(
        "figure: page-map cache of %d pages read: %.1f ms, QJsonDocument parse alone %.1f ms (median of "
        "%d)\n",
        pages, median(ours), median(qt), kRounds);
    std::fflush(stdout);
}
BENCHMARK(BM_ReadPageMapCache)->Arg(200'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A manifest of the usual shape, as many pages as fit under the download ceiling.
QByteArray ceilingManifest() {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet><Table1><fcover>c</fcover></Table1>";
    xml.reserve(DownloadLimits::kManifest);
    for (int i = 1;; ++i) {
        const QByteArray n = QByteArray::number(i).rightJustified(6, '0');
        const QByteArray page = "<Table2><fpage>" + QByteArray::number(i) + "</fpage><fdata>." + n +
                                ".fdata</fdata><fmini>." + n +
                                "_S.jpg</fmini><fsections></fsections></Table2>\n";
        if (xml.size() + page.size() + 16 > DownloadLimits::kManifest)
            break;
        xml += page;
    }
    return xml + "</NewDataSet>";
}

void BM_ManifestAtTheCeiling(benchmark::State& state) {
    const QByteArray xml = ceilingManifest();
    std::vector<double> ours, copy, peaks, domPeaks;
    qsizetype pages = 0;
    const auto peakOf = [](const std::function<void()>& work) {
        resetPeak();
        const double before = lumaret::bench::statusMiB("VmRSS:");
        work();
        return lumaret::bench::statusMiB("VmHWM:") - before;
    };
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double ms = 0;
            peaks.push_back(
                peakOf([&] { ms = timeMs([&] { pages = PageMapCodec::parseManifest(xml).size(); }); }));
            ours.push_back(ms);
            copy.push_back(timeMs([&] {
                QByteArray duplicate(xml.constData(), xml.size());
                benchmark::DoNotOptimize(duplicate.data());
            }));
            // The comparison: the document tree the page map was read through before.
            domPeaks.push_back(peakOf([&] {
                QDomDocument document;
                document.setContent(xml);
                benchmark::DoNotOptimize(document.documentElement().childNodes().count());
            }));
        }
    }
    const double document = xml.size() / 1048576.0;
    std::printf(
        "figure: manifest at the ceiling (%.1f MiB, %lld pages): read %.1f ms, floor (a copy) %.1f ms; "
        "peak memory above the document %.1f MiB = %.2fx the document, a QDomDocument of it alone %.1f "
        "MiB = %.2fx (median of %d)\n",
        document, static_cast<long long>(pages), median(ours), median(copy), median(peaks),
        median(peaks) / document, median(domPeaks), median(domPeaks) / document, kRounds);
    std::fflush(stdout);
}
BENCHMARK(BM_ManifestAtTheCeiling)->Iterations(1)->Unit(benchmark::kMillisecond);

// One page whose children all have names of their own, as a crafted manifest has them.
QByteArray manyChildren(int children) {
    QByteArray xml = "<r><page>";
    for (int i = 0; i < children; ++i)
        xml += "<c" + QByteArray::number(i) + "/>";
    return xml + "</page></r>";
}

// Pages of the usual shape up to `bytes`.
QByteArray usualOfSize(qsizetype bytes) {
    QByteArray xml = "<NewDataSet>";
    for (int i = 1; xml.size() < bytes; ++i)
        xml += "<Table2><fpage>" + QByteArray::number(i) + "</fpage><fdata>." + QByteArray::number(i) +
               ".fdata</fdata></Table2>";
    return xml + "</NewDataSet>";
}

void BM_ManifestWithManyDistinctChildren(benchmark::State& state) {
    const int children = int(state.range(0));
    const QByteArray crafted = manyChildren(children);
    const QByteArray usual = usualOfSize(crafted.size());
    std::vector<double> ours, floor;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(timeMs([&] {
                if (PageMapCodec::parseManifest(crafted).value(0).size() != children)
                    state.SkipWithError("the page lost fields");
            }));
            floor.push_back(
                timeMs([&] { benchmark::DoNotOptimize(PageMapCodec::parseManifest(usual).size()); }));
        }
    }
    std::printf(
        "figure: one page of %d distinct children (%.1f MiB): read %.1f ms = %.0f ns a child; a usual "
        "manifest of the same size %.1f ms = %.2fx (median of %d)\n",
        children, crafted.size() / 1048576.0, median(ours), median(ours) * 1e6 / children, median(floor),
        median(ours) / median(floor), kRounds);
    std::fflush(stdout);
}
BENCHMARK(BM_ManifestWithManyDistinctChildren)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
