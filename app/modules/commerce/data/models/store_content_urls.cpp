/*
 * Builds the store's addresses from configuration. The search URL comes from the store-search
 * origin. Cover and EPUB URLs use the page-image server, whose base comes from the
 * "pageImageServerUrl" setting and falls back to a default. Every book code passes through
 * segment, so it always stays a single path segment.
 */
#include "modules/commerce/data/models/store_content_urls.h"

#include "core/api/endpoints.h"
#include "core/constants/app_config.h"

#include <QUrl>

namespace lumaret {

namespace {

// Percent-encodes everything outside the unreserved characters, slashes included, so a code "a/b"
// becomes "a%2Fb" rather than a nested path.
QString segment(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString pageImageServer() {
    return AppConfig::serverBaseUrl(QStringLiteral("pageImageServerUrl"),
                                    QStringLiteral("https://images.lumaret.example"));
}

} // namespace

QString StoreContentUrls::storeSearchUrl() {
    return AppConfig::storeSearchUrl() + Endpoints::storeSearch();
}

QString StoreContentUrls::coverUrl(const QString& bookCode) {
    // An empty code can name no cover, so the configured placeholder image is shown instead.
    if (bookCode.isEmpty())
        return AppConfig::placeholderImageUrl();
    return pageImageServer() + QStringLiteral("/book_cover/cover_") + segment(bookCode) +
           QStringLiteral(".jpg");
}

// The underscore joins code and language before encoding and is itself unreserved, so "B12" and
// "th" give "/epub_files/B12_th.epub".
QString StoreContentUrls::epubUrl(const QString& bookCode, const QString& languageCode) {
    return pageImageServer() + QStringLiteral("/epub_files/") +
           segment(bookCode + QLatin1Char('_') + languageCode) + QStringLiteral(".epub");
}

} // namespace lumaret
