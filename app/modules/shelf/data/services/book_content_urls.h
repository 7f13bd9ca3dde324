#pragma once

#include <QString>

namespace lumaret {

// The addresses of a book's content on the file, page-image and archive servers (settings
// "fileServerUrl", "pageImageServerUrl" and "archiveServerUrl", under AppConfig::serverBaseUrl's
// rule). Every value from the service is percent-encoded (plain alphanumeric values read as they
// are).
class BookContentUrls {
public:
    static constexpr const char* kUserParameter = "9";

    // The page-image server for names ending in ".jpg" (any case), else the file server.
    static QString fileUrl(const QString& bookId, const QString& fileName, const QString& deviceId);
    static QString fileServerUrl(const QString& bookId, const QString& fileName, const QString& deviceId);
    static QString pageImageUrl(const QString& bookId, const QString& fileName);
    static QString coverUrl(const QString& bookId, const QString& deviceId);
    static QString preparedArchiveUrl(const QString& bookId);
    static QString onDemandArchiveUrl(const QString& bookId, const QString& userId, const QString& deviceId);
};

} // namespace lumaret
