/*
 * Tests NoteDatabase against real SQLite files: the version-2 schema, note, bookmark and highlight
 * rows per book, badge counts, parameter binding, the upgrade from a version-1 file, and the
 * default file location. Each fixture test opens its own file named after the test. Every
 * asynchronous call is driven to completion with test::await before the next one starts, so the
 * checks run in a fixed order. Creation times come from a FakeClock installed through
 * ScopedOverride, so stored timestamps are exact.
 */
#include "modules/shelf/data/providers/note_database.h"

#include "platform/async/fake_clock.h"
#include "platform/sqlite/database_factory.h"
#include "tests/support/await.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

using namespace lumaret;

namespace {

QStringList columnsOf(Database& db, const QString& table) {
    QStringList names;
    for (const QVariantMap& row : db.rawQuery("SELECT name FROM pragma_table_info(?)", {table}))
        names << row.value("name").toString();
    return names;
}

class NoteDatabaseTest : public ::testing::Test {
protected:
    // One file per test, so tests never see each other's rows.
    QString fileName() const {
        return QStringLiteral("notes_%1.db")
            .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Built from the per-test name during fixture construction. The last test shows that a
    // NoteDatabase reports not open until database() is first awaited.
    NoteDatabase notes{fileName()};
};

TEST_F(NoteDatabaseTest, FreshFileHasTheThreeTables) {
    // Version 2 is the current schema; the upgrade test below expects the same number.
    auto db = test::await(notes.database());
    EXPECT_EQ(db->version(), 2);
    EXPECT_EQ(columnsOf(*db, "notes"), (QStringList{"id", "book_id", "page_index", "content", "created_at"}));
    EXPECT_EQ(columnsOf(*db, "bookmarks"), (QStringList{"id", "book_id", "page_index"}));
    EXPECT_EQ(columnsOf(*db, "highlights"), (QStringList{"id", "book_id", "page_index", "content"}));
    // A second database() call must hand back the very same pointer rather than open another
    // connection.
    EXPECT_EQ(test::await(notes.database()), db) << "one connection per run";
}

TEST_F(NoteDatabaseTest, NotesComeBackByPageWithTheirLocalCreationTime) {
    // The fixed local instant includes milliseconds, so created_at can be checked to the
    // millisecond. It comes back as an ISO string with no zone offset.
    FakeClock clock(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 120)).toMSecsSinceEpoch());
    // The override is held in an optional so it can be dropped before the reads. The created_at
    // read afterwards must therefore be the value stored at insert time.
    std::optional<ScopedOverride<Clock>> clockOverride(std::in_place, clock);
    // insertNote yields the new row's id, which is kept for the update and delete calls below.
    const qint64 late = test::await(notes.insertNote("B1", 9, "last"));
    test::await(notes.insertNote("B1", 2, "first"));
    test::await(notes.insertNote("B2", 0, "other book"));
    clockOverride.reset();

    // B1's rows come back ordered by page (2 before 9), although page 9 was inserted first. The B2
    // note is excluded.
    const QList<NoteRow> rows = test::await(notes.getNotesForBook("B1"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("content").toString(), "first");
    EXPECT_EQ(rows[1].value("page_index").toInt(), 9);
    EXPECT_EQ(rows[1].value("created_at").toString(), "2026-03-01T14:05:09.120");

    // updateNote and deleteNote return the number of rows changed: 1 for the first delete and 0
    // once the id is gone.
    EXPECT_EQ(test::await(notes.updateNote(late, "edited")), 1);
    EXPECT_EQ(test::await(notes.getNotesForBook("B1"))[1].value("content").toString(), "edited");
    EXPECT_EQ(test::await(notes.deleteNote(late)), 1);
    EXPECT_EQ(test::await(notes.deleteNote(late)), 0);
    EXPECT_EQ(test::await(notes.getNotesForBook("B1")).size(), 1);
}

TEST_F(NoteDatabaseTest, ABookmarkAddedTwiceIsStoredTwiceAndRemovedTogether) {
    test::await(notes.addBookmark("B1", 4));
    test::await(notes.addBookmark("B1", 1));
    test::await(notes.addBookmark("B1", 4));
    test::await(notes.addBookmark("B2", 4));
    // Each addBookmark adds a row even for a page already marked. Rows come back as inserted (4,
    // 1, 4), not sorted by page.
    EXPECT_EQ(test::await(notes.getBookmarksForBook("B1")), (QList<int>{4, 1, 4}));
    // Removing a page deletes every row for that book and page, 2 here, and leaves the same page
    // of book B2 alone.
    EXPECT_EQ(test::await(notes.removeBookmark("B1", 4)), 2);
    EXPECT_EQ(test::await(notes.getBookmarksForBook("B1")), QList<int>{1});
    EXPECT_EQ(test::await(notes.getBookmarksForBook("B2")), QList<int>{4});
}

TEST_F(NoteDatabaseTest, HighlightsAreOneRowPerStrokeAndDeletedByPage) {
    // The stroke JSON is opaque text in the content column and must come back unchanged.
    const QString stroke = R"([{"points":[[0.1,0.2]],"color":4294901760,"strokeWidth":3}])";
    test::await(notes.insertHighlight("B1", 3, stroke));
    test::await(notes.insertHighlight("B1", 3, stroke));
    test::await(notes.insertHighlight("B1", 5, stroke));
    QList<HighlightRow> rows = test::await(notes.getHighlightsForBook("B1"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("content").toString(), stroke);
    // Both strokes on page 3 go in one call, and the call returns their count.
    EXPECT_EQ(test::await(notes.deleteHighlightsByPage("B1", 3)), 2);
    rows = test::await(notes.getHighlightsForBook("B1"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("page_index").toInt(), 5);
}

TEST_F(NoteDatabaseTest, BadgeCountsCountEachTable) {
    // The whole map is compared, including a "sound" key that stays 0 here. An unknown book gets
    // zeros for every key, not missing keys.
    const BadgeCounts none{{"notes", 0}, {"bookmarks", 0}, {"highlights", 0}, {"sound", 0}};
    EXPECT_EQ(test::await(notes.getBadgeCounts("nobody")), none);
    test::await(notes.insertNote("B1", 0, "a"));
    test::await(notes.addBookmark("B1", 0));
    test::await(notes.addBookmark("B1", 1));
    test::await(notes.insertHighlight("B1", 0, "[]"));
    test::await(notes.insertHighlight("B1", 0, "[]"));
    test::await(notes.insertHighlight("B1", 2, "[]"));
    // The counts are rows, not distinct pages: two of the three highlights share page 0.
    const BadgeCounts expected{{"notes", 1}, {"bookmarks", 2}, {"highlights", 3}, {"sound", 0}};
    EXPECT_EQ(test::await(notes.getBadgeCounts("B1")), expected);
}

TEST_F(NoteDatabaseTest, BookCodesAreBoundNotSpliced) {
    test::await(notes.insertNote("B1", 0, "mine"));
    // The book code contains quotes and an always-true comparison. It matches nothing only if it
    // is bound as a value; spliced into the SQL text, it would return B1's note.
    EXPECT_TRUE(test::await(notes.getNotesForBook("x' OR '1'='1")).isEmpty());
    EXPECT_EQ(test::await(notes.removeBookmark("x' OR '1'='1", 0)), 0);
}

// A version-1 file: its highlight strokes had another shape and are dropped; notes and
// bookmarks survive.
TEST_F(NoteDatabaseTest, UpgradeFromVersionOneDropsOnlyHighlights) {
    // The library must be loaded before DatabaseFactory::current() is used directly, outside
    // NoteDatabase.
    DatabaseFactory::loadLibrary();
    const QString file = QStringLiteral("notes_v1.db");
    {
        // Opening at version 1 runs the callback, which creates the old schema, where highlights
        // had points and color instead of content. The enclosing block closes this handle before
        // NoteDatabase opens the same file.
        auto old = DatabaseFactory::current().open(file, 1, [](Database& db, int) {
            db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id TEXT NOT NULL, "
                       "page_index INTEGER NOT NULL, content TEXT NOT NULL, created_at TEXT NOT NULL)");
            db.execute("CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id TEXT NOT NULL, "
                       "page_index INTEGER NOT NULL)");
            db.execute(
                "CREATE TABLE highlights (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id TEXT NOT NULL, "
                "page_index INTEGER NOT NULL, points TEXT NOT NULL, color INTEGER)");
        });
        old->insert("notes", {{"book_id", "B1"},
                              {"page_index", 3},
                              {"content", "kept"},
                              {"created_at", "2025-01-01T00:00:00.000"}});
        old->insert("bookmarks", {{"book_id", "B1"}, {"page_index", 7}});
        old->insert("highlights", {{"book_id", "B1"}, {"page_index", 3}, {"points", "[]"}, {"color", 1}});
    }
    // Opening the version-1 file runs the upgrade: the highlights table is recreated with the new
    // columns and without its old row, while the note and bookmark rows are kept.
    NoteDatabase upgraded(file);
    auto db = test::await(upgraded.database());
    EXPECT_EQ(db->version(), 2);
    EXPECT_EQ(columnsOf(*db, "highlights"), (QStringList{"id", "book_id", "page_index", "content"}));
    EXPECT_TRUE(test::await(upgraded.getHighlightsForBook("B1")).isEmpty());
    EXPECT_EQ(test::await(upgraded.getBookmarksForBook("B1")), QList<int>{7});
    const QList<NoteRow> kept = test::await(upgraded.getNotesForBook("B1"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].value("content").toString(), "kept");
}

TEST(NoteDatabaseFile, OpensTheNotesFileOnFirstUse) {
    // The default constructor uses the shared notes file in the factory's databases folder, not a
    // per-test file. The file exists once database() has been awaited.
    NoteDatabase a;
    EXPECT_FALSE(a.isOpen());
    auto db = test::await(a.database());
    EXPECT_EQ(db->path(), DatabaseFactory::current().databasesPath() + "/lumaret_notes.db");
    EXPECT_TRUE(QFile::exists(db->path()));
}

} // namespace
