// Reading the page count of a 10,000-page manifest (aim: at most 20 ms per parse). Two documents:
// the plain form the file servers write, which the fast reader takes, and the same manifest with
// one comment in it, which the fast reader hands to the full XML reader after looking at it. Each
// is read by the entry point (ours) and by the full reader alone (the comparison); the two
// alternate, and the figures are medians of the pairs.
#include "modules/shelf/data/services/book_manifest_service.h"
#include "modules/shelf/data/services/manifest_fast_scanner.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPages = 10'000;
constexpr int kPairs = 9;

QByteArray bigManifest(int pages, const QByteArray& extra = {}) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet>" + extra +
                     "<fcover>tconfig.fcover</fcover>";
    for (int i = 1; i <= pages; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<Table2><fpage>" + n + "</fpage><fdata>page" + n + ".fdata</fdata><fmini>mini" + n +
               ".jpg</fmini><fsections>page" + n + ".fsections</fsections></Table2>\n";
    }
    return xml + "</NewDataSet>";
}

double timeMs(const std::function<lumaret::ParseXmlResult()>& parse, bool& right) {
    QElapsedTimer timer;
    timer.start();
    const lumaret::ParseXmlResult result = parse();
    const double ms = timer.nsecsElapsed() / 1e6;
    benchmark::DoNotOptimize(result.totalPages);
    right = right && result.totalPages == kPages;
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void oursVsFullReader(benchmark::State& state, const QByteArray& xml, const char* what) {
    std::vector<double> ours, full;
    bool right = true;
    const auto entry = [&xml] { return lumaret::BookManifestService::parseXmlInIsolate(xml); };
    const auto reader = [&xml] { return lumaret::BookManifestService::parseXmlWithReader(xml); };
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            if (pair % 2 == 0) {
                ours.push_back(timeMs(entry, right));
                full.push_back(timeMs(reader, right));
            } else {
                full.push_back(timeMs(reader, right));
                ours.push_back(timeMs(entry, right));
            }
        }
    }
    if (!right)
        state.SkipWithError("wrong page count");
    const double o = median(ours), f = median(full);
    std::printf(
        "figure: manifest of %d pages, %s (%.1f MiB): %.2f ms vs full XML reader %.2f ms = %.2fx (median "
        "of %d alternating pairs)\n",
        kPages, what, xml.size() / 1048576.0, o, f, o / f, kPairs);
    std::fflush(stdout);
}

void BM_Manifest10000PagesPlain(benchmark::State& state) {
    const QByteArray xml = bigManifest(kPages);
    if (!lumaret::ManifestFastScanner::scan(xml))
        state.SkipWithError("the plain manifest did not take the fast reader");
    oursVsFullReader(state, xml, "plain form (fast reader)");
}
BENCHMARK(BM_Manifest10000PagesPlain)->Iterations(1)->Unit(benchmark::kMillisecond);

// A comment sends the document to the full reader: the cost is the scan that gives up plus the
// full read.
void BM_Manifest10000PagesFullReaderForm(benchmark::State& state) {
    const QByteArray xml = bigManifest(kPages, "<!-- exported by the catalogue -->");
    if (lumaret::ManifestFastScanner::scan(xml))
        state.SkipWithError("the commented manifest took the fast reader");
    oursVsFullReader(state, xml, "with a comment (handed to the full reader)");
}
BENCHMARK(BM_Manifest10000PagesFullReaderForm)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same, with the comment at the end: the scanner reads the whole document before it gives up.
void BM_Manifest10000PagesLateHandOver(benchmark::State& state) {
    QByteArray xml = bigManifest(kPages);
    xml.insert(xml.lastIndexOf("</NewDataSet>"), "<!-- end -->");
    if (lumaret::ManifestFastScanner::scan(xml))
        state.SkipWithError("the commented manifest took the fast reader");
    oursVsFullReader(state, xml, "with a comment at the end (handed over late)");
}
BENCHMARK(BM_Manifest10000PagesLateHandOver)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
