#pragma once

// The long-lived services the reader uses, as start-up registers them: the cached-books and notes
// databases in the test's temporary HOME and the download service over the given servers, with
// a fixed device id and free space that never blocks. Each object starts from an empty book
// cache; everything it registered is dropped with it.
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/providers/note_database.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_download_service.h"

#include "platform/async/fake_clock.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <memory>

namespace lumaret::test {

class ReaderServices {
public:
    // Every content server at baseUrl (a dead port makes an offline book service).
    explicit ReaderServices(const QString& baseUrl)
        : settings(QJsonObject{{"fileServerUrl", baseUrl + "/files"},
                               {"pageImageServerUrl", baseUrl + "/images"},
                               {"archiveServerUrl", baseUrl + "/archive"},
                               {"baseUrlLumaret", baseUrl}}),
          clockOverride(clock) {
        clock.setAutoAdvance(true);
        QDir(BookCacheLocation::directory()).removeRecursively();
        QDir().mkpath(BookCacheLocation::directory());
        Registry& registry = Registry::instance();
        cachedBooks =
            registry.put(std::make_unique<CachedBookDatabase>(databaseDir.filePath("cached_books.db")), true);
        notes = registry.put(std::make_unique<NoteDatabase>(databaseDir.filePath("lumaret_notes.db")), true);
        downloads = registry.put(
            std::make_unique<BookDownloadService>(BookDownloadService::Sources{
                []() -> QCoro::Task<qint64> { co_return 0; },
                []() -> QCoro::Task<QString> { co_return QStringLiteral("reader-test-device"); }}),
            true);
    }
    ~ReaderServices() { Registry::instance().reset(); }
    ReaderServices(const ReaderServices&) = delete;
    ReaderServices& operator=(const ReaderServices&) = delete;

    static QString bookFile(const QString& book, const QString& name) {
        return *BookCacheLocation::filePath(book, name);
    }
    static void writeBookFile(const QString& book, const QString& name, const QByteArray& bytes) {
        QDir().mkpath(*BookCacheLocation::bookFolder(book));
        QFile file(bookFile(book, name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    TestSettings settings;
    FakeClock clock;
    ScopedOverride<Clock> clockOverride;
    QTemporaryDir databaseDir;
    CachedBookDatabase* cachedBooks = nullptr;
    NoteDatabase* notes = nullptr;
    BookDownloadService* downloads = nullptr;
};

} // namespace lumaret::test
