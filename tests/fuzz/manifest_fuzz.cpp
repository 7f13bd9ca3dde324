// The fast manifest reader, the expat reader and the full XML reader agree on every input:
// whenever the fast or the expat one answers, the full one accepts the same bytes with the same
// page count and cover name, and the public entry point answers what the full reader answers.
#include "modules/shelf/data/services/book_manifest_service.h"
#include "modules/shelf/data/services/manifest_event_reader.h"
#include "modules/shelf/data/services/manifest_fast_scanner.h"

#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace lumaret;

namespace {

std::optional<ParseXmlResult> readFully(const QByteArray& xml) {
    try {
        return BookManifestService::parseXmlWithReader(xml);
    } catch (const ManifestParseError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<ParseXmlResult> fast = ManifestFastScanner::scan(xml);
    const std::optional<ParseXmlResult> full = readFully(xml);
    if (fast) {
        FUZZ_CHECK(full.has_value(), "the fast reader accepts a document the full reader refuses");
        FUZZ_CHECK(fast->totalPages == full->totalPages, "the readers count different pages");
        FUZZ_CHECK(fast->coverFileName == full->coverFileName, "the readers name different covers");
    }
    const std::optional<ParseXmlResult> events = ManifestEventReader::read(xml);
    if (events) {
        FUZZ_CHECK(full.has_value(), "the expat reader accepts a document the full reader refuses");
        FUZZ_CHECK(events->totalPages == full->totalPages, "the expat reader counts other pages");
        FUZZ_CHECK(events->coverFileName == full->coverFileName, "the expat reader names another cover");
    }
    std::optional<ParseXmlResult> chosen;
    try {
        chosen = BookManifestService::parseXmlInIsolate(xml);
    } catch (const ManifestParseError&) {
    }
    FUZZ_CHECK(chosen == full, "the manifest entry point answers other than the full reader");
    return 0;
}
