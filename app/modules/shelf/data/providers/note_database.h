#pragma once

#include "platform/sqlite/local_database.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace lumaret {

// A note row: id, book_id, page_index, content, created_at.
using NoteRow = QVariantMap;
// A highlight row: id, book_id, page_index, content (the JSON text of one stroke).
using HighlightRow = QVariantMap;
// notes, bookmarks, highlights and sound (always 0).
using BadgeCounts = QMap<QString, int>;

// The reader's notes, bookmarks and highlight strokes per book and page ("lumaret_notes.db").
// Registered by start-up for the whole run and opened on first use. UI thread only; errors reach
// the caller.
class NoteDatabase : public LocalDatabase {
public:
    static constexpr int kVersion = 2;
    static constexpr const char* kFileName = "lumaret_notes.db";

    // `fileName` inside the databases folder, or an absolute path.
    explicit NoteDatabase(QString fileName = QString::fromLatin1(kFileName));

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
    // Deletes the page's strokes and inserts one row per content, in order, in one transaction:
    // a failure leaves the page's rows as they were.
    QCoro::Task<> replaceHighlightsOfPage(QString bookId, int pageIndex, QStringList contents);

    QCoro::Task<BadgeCounts> getBadgeCounts(QString bookId);

    static void onCreate(Database& db, int version);
    static void onUpgrade(Database& db, int oldVersion, int newVersion);
};

} // namespace lumaret
