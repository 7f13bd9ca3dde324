/*
 * Builds a page image's file name and server address, and searches the book cache for a usable
 * local copy. `findCachedImage` tries each folder from `folderNames` in turn and, within each
 * folder, each name from `candidateNames`. It returns the first file that passes the checks and
 * deletes any JPEG whose markers fail. `isLocalJpegValid` reads only the bytes that the marker
 * test needs.
 */
#include "modules/shelf/presentation/managers/page_image_locator.h"

#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_content_urls.h"
#include "modules/shelf/data/services/file_verifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace lumaret {

QString PageImageLocator::imageName(int pageIndex) {
    return QStringLiteral(".%1_B.jpg").arg(pageIndex + 1, 4, 10, QLatin1Char('0'));
}

QString PageImageLocator::urlForPage(const QString& bookCode, int pageIndex) {
    return BookContentUrls::pageImageUrl(bookCode, imageName(pageIndex));
}

QStringList PageImageLocator::candidateNames(int pageIndex, const QString& url) {
    QString second;
    // A quick text test decides whether the address carries the page name as a query parameter.
    // The value is fully decoded, so percent-escapes in it become plain characters.
    if (url.contains(QLatin1String("pBookPage="))) {
        second = QUrlQuery(QUrl(url).query()).queryItemValue(QStringLiteral("pBookPage"), QUrl::FullyDecoded);
    } else {
        const QString path = QUrl(url).path(QUrl::FullyDecoded);
        // `section(-1)` yields the text after the last '/'. An address ending in '/' therefore
        // gives an empty name, which `findCachedImage` skips.
        second = path.section(QLatin1Char('/'), -1);
    }
    return {imageName(pageIndex), second};
}

QStringList PageImageLocator::folderNames(const QString& bookId) {
    return {bookId, bookId + QStringLiteral(".bmk")};
}

std::optional<QString> PageImageLocator::findCachedImage(const QString& basePath, const QString& bookId,
                                                         int pageIndex, const QString& url) {
    if (basePath.isEmpty())
        return std::nullopt;
    const QStringList names = candidateNames(pageIndex, url);
    for (const QString& folder : folderNames(bookId)) {
        // Folder names that `BookCacheLocation` does not accept as book codes are never joined
        // into a path.
        if (!BookCacheLocation::isBookCode(folder))
            continue;
        for (const QString& name : names) {
            const QString lower = name.toLower();
            // Names are skipped when they are empty, end in ".fdata" (in any letter case), or are
            // rejected by `isSafeComponent`, so every remaining name can be joined under the
            // folder.
            if (name.isEmpty() || lower.endsWith(QLatin1String(".fdata")) ||
                !BookCacheLocation::isSafeComponent(name))
                continue;
            const QString path = QDir(basePath).filePath(folder + QLatin1Char('/') + name);
            const QFileInfo info(path);
            // Missing files, directories and files below 101 bytes are passed over without being
            // deleted.
            if (!info.isFile() || info.size() < kMinimumImageBytes)
                continue;
            // Only names ending in ".jpg" get the marker test. Other names are returned on size
            // alone.
            if (lower.endsWith(QLatin1String(".jpg")) && !isLocalJpegValid(path)) {
                QFile::remove(path); // a broken copy would be shown broken at every opening
                continue;
            }
            return path;
        }
    }
    return std::nullopt;
}

bool PageImageLocator::isLocalJpegValid(const QString& path) {
    // Only the first two and the last 32 bytes decide, so only they are read: the page, its
    // thumbnail and the size meter each look at the file while a book opens.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const QByteArray head = file.read(2);
    // The seek goes to max(0, size − 32): a 20-byte file is read from offset 0, so its tail
    // overlaps its head.
    if (!file.seek(std::max<qint64>(0, size - kJpegEndWindow)))
        return false;
    const QByteArray tail = file.read(kJpegEndWindow);
    return FileVerifier::isJpegValid(head, tail, size);
}

} // namespace lumaret
