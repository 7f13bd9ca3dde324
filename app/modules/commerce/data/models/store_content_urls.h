#pragma once

#include <QString>

namespace lumaret {

// The store's and the free list's addresses beyond the main API: the store-search service's book
// list, and the covers and free EPUB files on the page-image server (setting
// "pageImageServerUrl", under AppConfig::serverBaseUrl's rule). Book codes go in percent-encoded
// as one path segment.
class StoreContentUrls {
public:
    // The store-search service's origin followed by the book-list path.
    static QString storeSearchUrl();
    // "/book_cover/cover_" + code + ".jpg"; the placeholder image for an empty code.
    static QString coverUrl(const QString& bookCode);
    // "/epub_files/" + code + "_" + language + ".epub".
    static QString epubUrl(const QString& bookCode, const QString& languageCode);
};

} // namespace lumaret
