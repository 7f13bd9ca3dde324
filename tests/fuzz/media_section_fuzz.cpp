// Every media area that comes out of a line has the box its header promises: finite, at least
// 0.01 wide and high, outline points within 0..1 of it; the file parser keeps only named areas and
// sorts them by id.
#include "modules/shelf/data/models/media_section.h"
#include "modules/shelf/data/models/media_section_parser.h"

#include "tests/fuzz/fuzz_check.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace lumaret;

namespace {

void checkArea(const MediaSection& s) {
    FUZZ_CHECK(std::isfinite(s.left) && std::isfinite(s.top), "an area's corner is not finite");
    FUZZ_CHECK(std::isfinite(s.width) && std::isfinite(s.height), "an area's size is not finite");
    FUZZ_CHECK(s.width >= 0.01 && s.height >= 0.01, "an area is thinner than the smallest size");
    FUZZ_CHECK(!s.points.isEmpty(), "an area has no outline");
    for (const QPointF& p : s.points) {
        FUZZ_CHECK(p.x() >= 0 && p.x() <= 1 && p.y() >= 0 && p.y() <= 1, "an outline point leaves its box");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        try {
            checkArea(MediaSection::fromText(line));
        } catch (const MediaSectionFormatError&) {
        }
    }
    const QList<MediaSection> sections = MediaSectionParser::parseMediaSectionsInIsolate(OCRRequest{lines});
    for (qsizetype i = 0; i < sections.size(); ++i) {
        checkArea(sections[i]);
        FUZZ_CHECK(!sections[i].name.isEmpty(), "the file parser keeps an area without a name");
        FUZZ_CHECK(i == 0 || sections[i - 1].id <= sections[i].id,
                   "the file parser's areas are out of order");
    }
    return 0;
}
