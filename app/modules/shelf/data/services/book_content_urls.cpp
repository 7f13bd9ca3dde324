/*
 * Builds the content addresses for one book from three configured bases. fileUrl routes a file to
 * the page-image or file server by its extension, and coverUrl is a file-server request for the
 * cover file. The two archive addresses share the archive server base. Each service value passes
 * through encoded before it joins the address.
 */
#include "modules/shelf/data/services/book_content_urls.h"

#include "core/constants/app_config.h"

#include <QUrl>

namespace lumaret {

namespace {

// QUrl::toPercentEncoding leaves letters, digits and "-._~" as they are and encodes the rest as
// UTF-8: "EB 10/1" becomes "EB%2010%2F1".
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The device id and the book codes go to these servers: the same rule as the main API's.
QString fileServerBase() {
    return AppConfig::serverBaseUrl(QStringLiteral("fileServerUrl"),
                                    QStringLiteral("https://files.lumaret.example"));
}

QString pageImageServerBase() {
    return AppConfig::serverBaseUrl(QStringLiteral("pageImageServerUrl"),
                                    QStringLiteral("https://images.lumaret.example"));
}

} // namespace

QString BookContentUrls::fileUrl(const QString& bookId, const QString& fileName, const QString& deviceId) {
    // Lower-cased before the test, so "0001.JPG" also goes to the page-image server.
    if (fileName.toLower().endsWith(QLatin1String(".jpg")))
        return pageImageUrl(bookId, fileName);
    return fileServerUrl(bookId, fileName, deviceId);
}

QString BookContentUrls::fileServerUrl(const QString& bookId, const QString& fileName,
                                       const QString& deviceId) {
    // kUserParameter is inserted as it is, without encoding; every other value is encoded.
    return fileServerBase() + QStringLiteral("/wDrowload.aspx?pBook=") + encoded(bookId) +
           QStringLiteral("&pBookPage=") + encoded(fileName) + QStringLiteral("&pUser=") +
           QLatin1String(kUserParameter) + QStringLiteral("&pDevice=") + encoded(deviceId);
}

QString BookContentUrls::pageImageUrl(const QString& bookId, const QString& fileName) {
    // Worked: code "EB1001" and file "0001.jpg" give "<page-image base>/bmo/EB1001.bmk/0001.jpg".
    return pageImageServerBase() + QStringLiteral("/bmo/") + encoded(bookId) + QStringLiteral(".bmk/") +
           encoded(fileName);
}

QString BookContentUrls::coverUrl(const QString& bookId, const QString& deviceId) {
    // The cover comes from the file server under the fixed name "tconfig.fcover", whatever the
    // book.
    return fileServerUrl(bookId, QStringLiteral("tconfig.fcover"), deviceId);
}

QString BookContentUrls::preparedArchiveUrl(const QString& bookId) {
    // The prepared archive's address depends only on the book code.
    return AppConfig::archiveServerUrl() + QStringLiteral("/cache/") + encoded(bookId) +
           QStringLiteral(".zip");
}

QString BookContentUrls::onDemandArchiveUrl(const QString& bookId, const QString& userId,
                                            const QString& deviceId) {
    // userId and deviceId are encoded like the code; empty values still send their parameter
    // names.
    return AppConfig::archiveServerUrl() + QStringLiteral("/api/download?bookId=") + encoded(bookId) +
           QStringLiteral("&userId=") + encoded(userId) + QStringLiteral("&deviceId=") + encoded(deviceId);
}

} // namespace lumaret
