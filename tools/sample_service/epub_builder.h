#pragma once

#include "catalogue_entry.h"

#include <QString>

namespace lumaret::sample {

// Writes a small but valid EPUB 3 edition of a free book (mimetype stored first, container,
// package document, navigation and one chapter per page).
class EpubBuilder {
public:
    static bool write(const CatalogueEntry& book, const QString& epubPath, const QString& workDir,
                      QString* error);
};

} // namespace lumaret::sample
