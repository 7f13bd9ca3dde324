// The page-map cache reader refuses or reads any bytes without harm; what it reads is written
// back in one canonical form that reads back unchanged, and it never reads what a standard JSON
// reader refuses.
#include "modules/shelf/presentation/managers/page_map_codec.h"

#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace lumaret;

namespace {

std::optional<PageMap> readOrRefuse(const QByteArray& json) {
    try {
        return PageMapCodec::decodeMetadata(json);
    } catch (const PageMapError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<PageMap> pages = readOrRefuse(json);
    if (!pages)
        return 0;
    int index = 0;
    for (auto it = pages->begin(); it != pages->end(); ++it, ++index)
        FUZZ_CHECK(it.key() == index, "the cache reader answers pages other than 0 to n-1");

    QJsonParseError error;
    const QJsonDocument standard = QJsonDocument::fromJson(json, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && standard.isObject(),
               "the cache reader reads what is not a JSON object");
    FUZZ_CHECK(standard.object().size() == pages->size(), "the cache reader counts other members than JSON");

    const QByteArray written = PageMapCodec::encodeMetadata(*pages);
    const std::optional<PageMap> back = readOrRefuse(written);
    FUZZ_CHECK(back.has_value(), "the cache reader refuses what the cache wrote");
    FUZZ_CHECK(*back == *pages, "a page map changes on its way through the cache");
    FUZZ_CHECK(PageMapCodec::encodeMetadata(*back) == written, "a page map has two cache forms");
    return 0;
}
