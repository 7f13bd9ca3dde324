#pragma once

#include "modules/shelf/data/models/media_section.h"

#include <QList>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace lumaret {

// The lines of one media-section file, handed to a worker by value.
struct OCRRequest {
    QStringList lines;
};

// Reads a whole media-section file into its areas.
class MediaSectionParser {
public:
    // Blank lines, lines that fail MediaSection::fromText and lines with an empty name are
    // dropped; the rest come back sorted by id (equal ids keep their line order). Pure: safe on
    // any thread.
    static QList<MediaSection> parseMediaSectionsInIsolate(const OCRRequest& request);

    // The same parse on a short-lived worker; resumes on the caller's thread.
    static QCoro::Task<QList<MediaSection>> parseInWorker(OCRRequest request);
};

} // namespace lumaret
