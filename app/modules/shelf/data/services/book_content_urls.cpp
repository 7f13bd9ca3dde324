#include "modules/shelf/data/services/book_content_urls.h"

#include "core/constants/app_config.h"
#include "core/constants/app_settings.h"

#include <QUrl>

namespace lumaret {

namespace {

QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString withoutTrailingSlash(QString url) {
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

QString BookContentUrls::fileServerBase() {
    return withoutTrailingSlash(
        AppSettings::text(QStringLiteral("fileServerUrl"), QStringLiteral("http://files.lumaret.example")));
}

QString BookContentUrls::pageImageServerBase() {
    return withoutTrailingSlash(AppSettings::text(QStringLiteral("pageImageServerUrl"),
                                                  QStringLiteral("http://images.lumaret.example")));
}

QString BookContentUrls::fileUrl(const QString& bookId, const QString& fileName, const QString& deviceId) {
    if (fileName.toLower().endsWith(QLatin1String(".jpg")))
        return pageImageUrl(bookId, fileName);
    return fileServerUrl(bookId, fileName, deviceId);
}

QString BookContentUrls::fileServerUrl(const QString& bookId, const QString& fileName,
                                       const QString& deviceId) {
    return fileServerBase() + QStringLiteral("/wDrowload.aspx?pBook=") + encoded(bookId) +
           QStringLiteral("&pBookPage=") + encoded(fileName) + QStringLiteral("&pUser=") +
           QLatin1String(kUserParameter) + QStringLiteral("&pDevice=") + encoded(deviceId);
}

QString BookContentUrls::pageImageUrl(const QString& bookId, const QString& fileName) {
    return pageImageServerBase() + QStringLiteral("/bmo/") + encoded(bookId) + QStringLiteral(".bmk/") +
           encoded(fileName);
}

QString BookContentUrls::coverUrl(const QString& bookId, const QString& deviceId) {
    return fileServerUrl(bookId, QStringLiteral("tconfig.fcover"), deviceId);
}

QString BookContentUrls::preparedArchiveUrl(const QString& bookId) {
    return AppConfig::archiveServerUrl() + QStringLiteral("/cache/") + encoded(bookId) +
           QStringLiteral(".zip");
}

QString BookContentUrls::onDemandArchiveUrl(const QString& bookId, const QString& userId,
                                            const QString& deviceId) {
    return AppConfig::archiveServerUrl() + QStringLiteral("/api/download?bookId=") + encoded(bookId) +
           QStringLiteral("&userId=") + encoded(userId) + QStringLiteral("&deviceId=") + encoded(deviceId);
}

} // namespace lumaret
