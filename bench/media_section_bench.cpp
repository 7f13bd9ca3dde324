// Parsing a media-section file of 10,000 lines (aim: at most 10 ms per file).
#include "modules/shelf/data/models/media_section_parser.h"

#include <benchmark/benchmark.h>

namespace {

// The 10,000 lines are built once, before the timed loop, so each iteration times only the parser
// on the same request.
void BM_MediaSections10000Lines(benchmark::State& state) {
    lumaret::OCRRequest request;
    for (int i = 0; i < 10'000; ++i) {
        // x runs through 100 to 799. For i = 5 the line is
        // "5:area|5:SOUND:105,115#255,115#255,195#105,195", four corners of a 150 by 80 rectangle.
        // Every third line (i % 3 == 0) is AUTOPLAY instead of SOUND.
        const int x = 100 + i % 700;
        request.lines << QStringLiteral("%1:area|%2:%3:%4,%5#%6,%5#%6,%7#%4,%7")
                             .arg(i % 97)
                             .arg(i)
                             .arg(i % 3 ? QStringLiteral("SOUND") : QStringLiteral("AUTOPLAY"))
                             .arg(x)
                             .arg(x + 10)
                             .arg(x + 150)
                             .arg(x + 90);
    }
    for (auto _ : state) {
        const QList<lumaret::MediaSection> sections =
            lumaret::MediaSectionParser::parseMediaSectionsInIsolate(request);
        benchmark::DoNotOptimize(sections.data());
        // One section is expected per line, so any other count means the parser dropped or merged
        // lines.
        if (sections.size() != 10'000)
            state.SkipWithError("lines were lost");
    }
    state.counters["lines"] = 10'000;
}
BENCHMARK(BM_MediaSections10000Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
