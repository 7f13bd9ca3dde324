#pragma once

#include "platform/sqlite/database.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

// A note row: id, book_id, page_index, content, created_at.
using NoteRow = QVariantMap;
// A highlight row: id, book_id, page_index, content (the JSON text of one stroke).
using HighlightRow = QVariantMap;
// notes, bookmarks, highlights and sound (always 0).
using BadgeCounts = QMap<QString, int>;

// The reader's notes, bookmarks and highlight strokes per book and page ("lumaret_notes.db").
// UI thread only; errors reach the caller.
class NoteDatabase {
public:
    static constexpr int kVersion = 2;
    static constexpr const char* kFileName = "lumaret_notes.db";

    // The process-wide database, opened on first use.
    static NoteDatabase& instance();

    // `fileName` inside the databases folder, or an absolute path.
    explicit NoteDatabase(QString fileName = QString::fromLatin1(kFileName));

    // The one connection. The first call loads SQLite, selects the default database factory when
    // start-up has not selected one, and opens (creates or upgrades) the file.
    QCoro::Task<std::shared_ptr<Database>> database();

    QCoro::Task<qint64> insertNote(QString bookId, int pageIndex, QString content);
    // Sorted by page index.
    QCoro::Task<QList<NoteRow>> getNotesForBook(QString bookId);
    QCoro::Task<int> updateNote(qint64 id, QString content);
    QCoro::Task<int> deleteNote(qint64 id);

    QCoro::Task<qint64> addBookmark(QString bookId, int pageIndex);
    // Removes every bookmark row of that page.
    QCoro::Task<int> removeBookmark(QString bookId, int pageIndex);
    // Page indexes in storage order; a page bookmarked twice is listed twice.
    QCoro::Task<QList<int>> getBookmarksForBook(QString bookId);

    QCoro::Task<qint64> insertHighlight(QString bookId, int pageIndex, QString content);
    QCoro::Task<int> deleteHighlightsByPage(QString bookId, int pageIndex);
    QCoro::Task<QList<HighlightRow>> getHighlightsForBook(QString bookId);

    QCoro::Task<BadgeCounts> getBadgeCounts(QString bookId);

    static void onCreate(Database& db, int version);
    static void onUpgrade(Database& db, int oldVersion, int newVersion);

private:
    std::shared_ptr<Database> open();

    QString _fileName;
    std::shared_ptr<Database> _database;
};

} // namespace lumaret
