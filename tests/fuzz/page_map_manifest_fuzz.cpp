// The reader's two manifest readings agree on every input: expat's and QXmlStreamReader's give
// the same page entries or both refuse the document, and whatever they read comes back from the
// page-map cache unchanged.
#include "modules/shelf/presentation/managers/page_map_codec.h"

#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace lumaret;

namespace {

template <class F> std::optional<QList<PageEntry>> readOrRefuse(F read) {
    try {
        return read();
    } catch (const PageMapError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QList<PageEntry>> ours =
        readOrRefuse([&] { return PageMapCodec::parseManifest(xml); });
    const std::optional<QList<PageEntry>> full =
        readOrRefuse([&] { return PageMapCodec::parseManifestWithReader(xml); });
    FUZZ_CHECK(ours.has_value() == full.has_value(), "one manifest reader refuses what the other reads");
    if (!ours)
        return 0;
    FUZZ_CHECK(*ours == *full, "the manifest readers read different page entries");
    PageMap pages;
    for (qsizetype i = 0; i < ours->size(); ++i)
        pages.insert(int(i), ours->at(i));
    const QByteArray cached = PageMapCodec::encodeMetadata(pages);
    PageMap back;
    try {
        back = PageMapCodec::decodeMetadata(cached);
    } catch (const PageMapError&) {
        FUZZ_CHECK(false, "the page-map cache cannot read what it wrote");
    }
    FUZZ_CHECK(back == pages, "the page-map cache gives back other entries than the manifest's");
    return 0;
}
