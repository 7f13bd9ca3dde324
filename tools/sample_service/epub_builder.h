#pragma once

#include "book_spec.h"

#include <QString>

namespace lumaret::sample {

// Writes a small but valid EPUB 3 edition of a free book (mimetype stored first, container,
// package document, navigation and one chapter per page).
class EpubBuilder {
public:
    static bool write(const BookSpec& book, const QString& epubPath, const QString& workDir, QString* error);
};

} // namespace lumaret::sample
