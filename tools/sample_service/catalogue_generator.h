#pragma once

#include "catalogue_entry.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace lumaret::sample {

// Makes the catalogue folder on first start: the book records, and per book its cover, manifest,
// page images, page data, media-section and media files, a prepared ZIP archive and, for free
// books, an EPUB. It builds in a sibling folder and renames it into place, so a reader (or a
// second service starting at the same moment) never sees half a catalogue.
class CatalogueGenerator {
public:
    // True when the folder holds a catalogue of this generator's version, made now or before.
    static bool ensure(const QString& catalogueDir, QString* error);

    static QJsonObject bookRecord(const CatalogueEntry& book);

private:
    static bool generate(const QString& dir, QString* error);
    static bool writeMedia(const QString& mediaDir, bool* withVideo, QString* error);
    static bool writeBench(const QString& dir, QString* error);
    static bool writeBook(const QString& dir, const CatalogueEntry& book, const QString& mediaDir,
                          QString* error);
    // The reader's books of 1, 2, 3, 300 and 1,000 pages (codes RB…): the short ones drawn like the
    // others, the long ones as light numbered pages so that the catalogue stays quick to make.
    static std::vector<CatalogueEntry> readerEntries();
    static bool writeLongBook(const QString& dir, const CatalogueEntry& book, QString* error);
};

} // namespace lumaret::sample
