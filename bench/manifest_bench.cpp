// Reading the page count of a 10,000-page manifest (aim: at most 20 ms per parse).
#include "modules/shelf/data/services/book_manifest_service.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray bigManifest(int pages) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet><fcover>tconfig.fcover</fcover>";
    for (int i = 1; i <= pages; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<Table2><fpage>" + n + "</fpage><fdata>page" + n + ".fdata</fdata><fmini>mini" + n +
               ".jpg</fmini><fsections>page" + n + ".fsections</fsections></Table2>\n";
    }
    return xml + "</NewDataSet>";
}

void BM_Manifest10000Pages(benchmark::State& state) {
    const QByteArray xml = bigManifest(10'000);
    for (auto _ : state) {
        const lumaret::ParseXmlResult result = lumaret::BookManifestService::parseXmlInIsolate(xml);
        benchmark::DoNotOptimize(result.totalPages);
        if (result.totalPages != 10'000)
            state.SkipWithError("wrong page count");
    }
    state.counters["pages"] = 10'000;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * xml.size());
}
BENCHMARK(BM_Manifest10000Pages)->Unit(benchmark::kMillisecond);

// The full XML reader on the same document: what a manifest in an unusual form costs.
void BM_Manifest10000PagesFullReader(benchmark::State& state) {
    const QByteArray xml = bigManifest(10'000);
    for (auto _ : state) {
        const lumaret::ParseXmlResult result = lumaret::BookManifestService::parseXmlWithReader(xml);
        benchmark::DoNotOptimize(result.totalPages);
        if (result.totalPages != 10'000)
            state.SkipWithError("wrong page count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * xml.size());
}
BENCHMARK(BM_Manifest10000PagesFullReader)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
