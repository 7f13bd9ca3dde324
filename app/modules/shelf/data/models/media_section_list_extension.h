#pragma once

#include "modules/shelf/data/models/media_section.h"

#include <QList>

namespace lumaret {

// Orderings over the areas of one page.
class MediaSectionListExtension {
public:
    // The areas whose mode is exactly "AUTOPLAY", in the order of the number that the digits of
    // their name form ("a" before "a2" before "a10"); equal numbers keep their list order.
    static QList<MediaSection> getAutoplaySequence(const QList<MediaSection>& sections);

private:
    // Every non-digit removed, the rest read as a whole number; 0 when nothing is left.
    static qint64 _extractDigits(const QString& name);
};

} // namespace lumaret
