#include "modules/shelf/data/models/media_section_parser.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace lumaret {

QList<MediaSection> MediaSectionParser::parseMediaSectionsInIsolate(const OCRRequest& request) {
    QList<MediaSection> sections;
    sections.reserve(request.lines.size());
    for (const QString& line : request.lines) {
        const QStringView text(line);
        if (text.trimmed().isEmpty())
            continue;
        try {
            MediaSection section = MediaSection::fromText(text);
            if (!section.name.isEmpty())
                sections.append(std::move(section));
        } catch (const MediaSectionFormatError&) {
            // One bad line costs only its own area.
        }
    }
    if (std::is_sorted(sections.cbegin(), sections.cend(),
                       [](const MediaSection& a, const MediaSection& b) { return a.id < b.id; }))
        return sections;
    // Sort small (id, line) keys, then put each section in its place by following the cycles of
    // that permutation: no second list of whole sections.
    std::vector<std::pair<int, qsizetype>> order;
    order.reserve(static_cast<size_t>(sections.size()));
    for (qsizetype i = 0; i < sections.size(); ++i)
        order.emplace_back(sections[i].id, i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    MediaSection* const data = sections.data();
    for (qsizetype start = 0; start < sections.size(); ++start) {
        // order[i].second is the old position of the section that belongs at i; -1 marks done.
        if (order[size_t(start)].second < 0 || order[size_t(start)].second == start)
            continue;
        MediaSection held = std::move(data[start]);
        qsizetype at = start;
        while (true) {
            const qsizetype from = order[size_t(at)].second;
            order[size_t(at)].second = -1;
            if (from == start) {
                data[at] = std::move(held);
                break;
            }
            data[at] = std::move(data[from]);
            at = from;
        }
    }
    return sections;
}

QCoro::Task<QList<MediaSection>> MediaSectionParser::parseInWorker(OCRRequest request) {
    // The parser cannot throw, so no exception needs carrying across.
    QFuture<QList<MediaSection>> parsed =
        QtConcurrent::run([request = std::move(request)] { return parseMediaSectionsInIsolate(request); });
    co_return co_await parsed;
}

} // namespace lumaret
