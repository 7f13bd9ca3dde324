#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lumaret {

// Where a page's image is: its file name, its address on the page-image server and the search of
// the book cache for a usable copy. Reads the cache and deletes broken JPEGs; never writes.
class PageImageLocator {
public:
    // Below this many bytes a cached file is not taken for an image.
    static constexpr qint64 kMinimumImageBytes = 101;

    // "." + page index + 1 padded to 4 digits + "_B.jpg": index 0 is ".0001_B.jpg", 9999 is
    // ".10000_B.jpg".
    static QString imageName(int pageIndex);
    // The page-image server's "/bmo/<code>.bmk/<name>" for the page.
    static QString urlForPage(const QString& bookCode, int pageIndex);
    // The page's own name, then the name the address carries (its "pBookPage" parameter, else its
    // last path segment).
    static QStringList candidateNames(int pageIndex, const QString& url);
    // The folders searched under the cache's base path, in order: the book's, then "<book>.bmk".
    static QStringList folderNames(const QString& bookId);

    // The first candidate in the first folder that exists, is at least kMinimumImageBytes long
    // and, for a ".jpg", has valid JPEG markers; a ".jpg" that fails the marker check is deleted
    // on the way. nullopt when no copy is usable (the server image is shown instead).
    static std::optional<QString> findCachedImage(const QString& basePath, const QString& bookId,
                                                  int pageIndex, const QString& url);

    // The download queue's own test: FF D8 first, FF D9 within the last 32 bytes.
    static bool isLocalJpegValid(const QString& path);

private:
    static constexpr qint64 kJpegEndWindow = 32;
};

} // namespace lumaret
