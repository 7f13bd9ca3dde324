/*
 * Orders a page's autoplay areas by the number in their names. Each area's key is worked out once,
 * and the key and area pairs are then sorted stably, so the comparator never reads a name.
 */
#include "modules/shelf/data/models/media_section_list_extension.h"

#include <algorithm>

namespace lumaret {

qint64 MediaSectionListExtension::_extractDigits(const QString& name) {
    QString digits;
    for (QChar c : name) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    bool ok = false;
    // "p1a2" keeps "12" and gives 12. A name with no digits, or with more digits than a qint64 can
    // hold, fails the read and gives 0.
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : 0;
}

QList<MediaSection> MediaSectionListExtension::getAutoplaySequence(const QList<MediaSection>& sections) {
    QList<std::pair<qint64, MediaSection>> keyed;
    for (const MediaSection& s : sections) {
        if (s.mode == QLatin1String("AUTOPLAY"))
            keyed.append({_extractDigits(s.name), s});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<MediaSection> ordered;
    ordered.reserve(keyed.size());
    for (auto& [key, section] : keyed)
        ordered.append(std::move(section));
    return ordered;
}

} // namespace lumaret
