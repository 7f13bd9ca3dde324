/*
 * Keeps a reader's notes, bookmarks and highlights for each book, in three tables keyed by book_id
 * and page_index. Each method opens the database and runs its statements before it returns.
 * Inserts answer the new row id, and updates and removals answer the number of rows touched.
 * Version 2 rebuilt only the highlights table, and replaceHighlightsOfPage swaps a page's
 * highlights inside one transaction.
 */
#include "modules/shelf/data/providers/note_database.h"

#include "platform/async/clock.h"

namespace lumaret {

namespace {

const QString kNotes = QStringLiteral("notes");
const QString kBookmarks = QStringLiteral("bookmarks");
const QString kHighlights = QStringLiteral("highlights");
// Shared WHERE clauses. Arguments bind in order: the book id first, then the page index.
const QString kByBook = QStringLiteral("book_id = ?");
const QString kByPage = QStringLiteral("book_id = ? AND page_index = ?");

// Both onCreate and the version 2 upgrade build highlights here, so a new file and an upgraded one
// end up with the same table.
void createHighlights(Database& db) {
    db.execute(QStringLiteral("CREATE TABLE highlights (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "book_id TEXT NOT NULL, page_index INTEGER NOT NULL, content TEXT NOT NULL)"));
}

// Local time, ISO-8601 extended with milliseconds and no zone suffix: 2026-03-01T14:05:09.120.
QString localTimestamp() {
    // Stored as text in created_at. The fixed-width pattern makes text order follow time order
    // while the zone offset stays the same.
    return Clock::current().now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

NoteDatabase::NoteDatabase(QString fileName)
    : LocalDatabase({std::move(fileName), kVersion, &NoteDatabase::onCreate, &NoteDatabase::onUpgrade}) {}

void NoteDatabase::onCreate(Database& db, int) {
    db.execute(
        QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id TEXT NOT NULL, "
                       "page_index INTEGER NOT NULL, content TEXT NOT NULL, created_at TEXT NOT NULL)"));
    db.execute(
        QStringLiteral("CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id TEXT NOT NULL, "
                       "page_index INTEGER NOT NULL)"));
    createHighlights(db);
}

void NoteDatabase::onUpgrade(Database& db, int oldVersion, int) {
    if (oldVersion < 2) {
        // Strokes of the first version had another shape; notes and bookmarks stay.
        db.execute(QStringLiteral("DROP TABLE IF EXISTS highlights"));
        createHighlights(db);
    }
}

QCoro::Task<qint64> NoteDatabase::insertNote(QString bookId, int pageIndex, QString content) {
    co_return open()->insert(kNotes, {{QStringLiteral("book_id"), bookId},
                                      {QStringLiteral("page_index"), pageIndex},
                                      {QStringLiteral("content"), content},
                                      {QStringLiteral("created_at"), localTimestamp()}});
}

QCoro::Task<QList<NoteRow>> NoteDatabase::getNotesForBook(QString bookId) {
    QueryOptions options;
    options.where = kByBook;
    options.whereArgs = {bookId};
    // Only page order is asked for, so notes on the same page come back in no set order.
    options.orderBy = QStringLiteral("page_index ASC");
    co_return open()->query(kNotes, options);
}

// Answers the number of rows changed, which is 0 for an unknown id.
QCoro::Task<int> NoteDatabase::updateNote(qint64 id, QString content) {
    co_return open()->update(kNotes, {{QStringLiteral("content"), content}}, QStringLiteral("id = ?"), {id});
}

// Answers the number of rows removed, which is 0 for an unknown id.
QCoro::Task<int> NoteDatabase::deleteNote(qint64 id) {
    co_return open()->remove(kNotes, QStringLiteral("id = ?"), {id});
}

QCoro::Task<qint64> NoteDatabase::addBookmark(QString bookId, int pageIndex) {
    // Nothing stops a second bookmark on the same page; removeBookmark then drops all of that
    // page's rows.
    co_return open()->insert(
        kBookmarks, {{QStringLiteral("book_id"), bookId}, {QStringLiteral("page_index"), pageIndex}});
}

QCoro::Task<int> NoteDatabase::removeBookmark(QString bookId, int pageIndex) {
    co_return open()->remove(kBookmarks, kByPage, {bookId, pageIndex});
}

// No orderBy is given, so pages come back in no set order, once per bookmark row.
QCoro::Task<QList<int>> NoteDatabase::getBookmarksForBook(QString bookId) {
    QueryOptions options;
    options.columns = {QStringLiteral("page_index")};
    options.where = kByBook;
    options.whereArgs = {bookId};
    QList<int> pages;
    for (const QVariantMap& row : open()->query(kBookmarks, options))
        pages.append(row.value(QStringLiteral("page_index")).toInt());
    co_return pages;
}

QCoro::Task<qint64> NoteDatabase::insertHighlight(QString bookId, int pageIndex, QString content) {
    co_return open()->insert(kHighlights, {{QStringLiteral("book_id"), bookId},
                                           {QStringLiteral("page_index"), pageIndex},
                                           {QStringLiteral("content"), content}});
}

QCoro::Task<int> NoteDatabase::deleteHighlightsByPage(QString bookId, int pageIndex) {
    co_return open()->remove(kHighlights, kByPage, {bookId, pageIndex});
}

QCoro::Task<QList<HighlightRow>> NoteDatabase::getHighlightsForBook(QString bookId) {
    QueryOptions options;
    options.where = kByBook;
    options.whereArgs = {bookId};
    co_return open()->query(kHighlights, options);
}

QCoro::Task<> NoteDatabase::replaceHighlightsOfPage(QString bookId, int pageIndex, QStringList contents) {
    // The removal and the inserts commit together, so a failing insert leaves the page's old
    // highlights in place. An empty contents list just clears the page.
    open()->transaction([&](Database& db) {
        db.remove(kHighlights, kByPage, {bookId, pageIndex});
        for (const QString& content : contents)
            db.insert(kHighlights, {{QStringLiteral("book_id"), bookId},
                                    {QStringLiteral("page_index"), pageIndex},
                                    {QStringLiteral("content"), content}});
    });
    co_return;
}

QCoro::Task<BadgeCounts> NoteDatabase::getBadgeCounts(QString bookId) {
    // One open database serves all three counts.
    const std::shared_ptr<Database> db = open();
    const auto count = [&](const char* sql) {
        // A query that yields no value counts as 0.
        return static_cast<int>(db->firstIntValue(QString::fromLatin1(sql), {bookId}).value_or(0));
    };
    BadgeCounts counts;
    counts.insert(QStringLiteral("notes"), count("SELECT COUNT(*) as count FROM notes WHERE book_id = ?"));
    counts.insert(QStringLiteral("bookmarks"),
                  count("SELECT COUNT(*) as count FROM bookmarks WHERE book_id = ?"));
    counts.insert(QStringLiteral("highlights"),
                  count("SELECT COUNT(*) as count FROM highlights WHERE book_id = ?"));
    // None of the three tables holds sound, so its count is always 0.
    counts.insert(QStringLiteral("sound"), 0);
    co_return counts;
}

} // namespace lumaret
