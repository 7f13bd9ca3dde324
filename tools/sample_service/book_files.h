#pragma once

#include "catalogue_entry.h"

#include <QByteArray>
#include <QString>

namespace lumaret::sample {

// Names and texts of one book's files: the manifest, page data and media-section files.
class BookFiles {
public:
    static QString pageImageName(int page) {
        return QStringLiteral(".%1_B.jpg").arg(page, 4, 10, QLatin1Char('0'));
    }
    static QString miniImageName(int page) {
        return QStringLiteral(".%1_S.jpg").arg(page, 4, 10, QLatin1Char('0'));
    }
    static QString dataName(int page) {
        return QStringLiteral(".%1.fdata").arg(page, 4, 10, QLatin1Char('0'));
    }
    static QString sectionsName(int page) {
        return QStringLiteral(".%1.fsections").arg(page, 4, 10, QLatin1Char('0'));
    }
    // "tcontents." + the area's media name ("|" becomes "_") + ".fdata"
    static QString mediaFileName(const CatalogueMediaArea& area);

    static QByteArray manifestXml(const CatalogueEntry& book);
    static QByteArray pageData(const CatalogueEntry& book, const CataloguePage& page);
    static QByteArray sectionsText(const CataloguePage& page);
};

} // namespace lumaret::sample
