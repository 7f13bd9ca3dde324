#include "modules/shelf/data/models/media_section_parser.h"

#include "platform/workers/worker.h"

#include <algorithm>

namespace lumaret {

QList<MediaSection> MediaSectionParser::parseMediaSectionsInIsolate(const OCRRequest& request) {
    QList<MediaSection> sections;
    sections.reserve(request.lines.size());
    for (const QString& line : request.lines) {
        if (line.trimmed().isEmpty())
            continue;
        try {
            MediaSection section = MediaSection::fromText(line);
            if (!section.name.isEmpty())
                sections.append(std::move(section));
        } catch (const MediaSectionFormatError&) {
            // One bad line costs only its own area.
        }
    }
    std::stable_sort(sections.begin(), sections.end(),
                     [](const MediaSection& a, const MediaSection& b) { return a.id < b.id; });
    return sections;
}

QCoro::Task<QList<MediaSection>> MediaSectionParser::parseInWorker(OCRRequest request) {
    co_return co_await runInWorker([request = std::move(request)] { return parseMediaSectionsInIsolate(request); });
}

} // namespace lumaret
