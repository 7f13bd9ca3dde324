/*
 * Tests for the cached-book SQLite store: the table it creates, the upgrade of older files to
 * version six, and its row writes and queries. The fixture gives each test its own file, named
 * after the test, and swaps in a fake clock, so times taken from the clock can be compared
 * exactly. Older files are built here at a lower version with that version's table, then reopened
 * through the store so its upgrade runs. Rows are read back through the queries to check their
 * ordering, their filters and which columns survive each kind of write.
 */
#include "modules/shelf/data/providers/cached_book_database.h"

#include "platform/async/fake_clock.h"
#include "platform/sqlite/database_factory.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <optional>

using namespace lumaret;

namespace {

// Version 1 columns in table order; upgraded files keep these first and append the rest after
// them.
const QStringList kVersion1 = {"id", "title", "sizeMB", "coverUrl", "last_accessed"};
// The columns each upgrade step adds, in its order: step n brings a file from version n to n + 1.
const QList<QStringList> kAdded = {
    {},
    {"is_shelved"},
    {"is_fully_downloaded", "total_pages", "downloaded_at"},
    {"progress", "reading_time_seconds"},
    {"device_id", "user_id"},
    {"product_id"},
};
// A newly created file puts product_id right after id, while an upgrade appends it last, so the
// two column orders differ.
const QStringList kFresh = {"id",          "product_id",    "title",      "sizeMB",
                            "coverUrl",    "last_accessed", "is_shelved", "is_fully_downloaded",
                            "total_pages", "downloaded_at", "progress",   "reading_time_seconds",
                            "device_id",   "user_id"};

QStringList columnsOf(Database& db) {
    QStringList names;
    for (const QVariantMap& row : db.rawQuery("SELECT name FROM pragma_table_info('cached_books')"))
        names << row.value("name").toString();
    return names;
}

// The test name plus a tag gives each test, and each version within one test, its own file, so
// tests in one run never open the same file.
QString uniqueFile(const char* tag) {
    return QStringLiteral("cached_%1_%2.db")
        .arg(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()), tag);
}

class CachedBookDatabaseTest : public ::testing::Test {
protected:
    // Members are built before SetUp, so the fake clock covers only what the test body calls; the
    // store opens on first use, so its queries see the override.
    void SetUp() override { _clockOverride.emplace(clock); }
    void TearDown() override { _clockOverride.reset(); }

    // Holds the four columns a new row needs; insert() adds or overwrites entries from more, so a
    // caller can also replace id or last_accessed.
    CachedBookRow row(const QString& id, qint64 lastAccessed, const QVariantMap& more = {}) {
        CachedBookRow r{
            {"id", id}, {"title", "Title " + id}, {"sizeMB", 0.0}, {"last_accessed", lastAccessed}};
        r.insert(more);
        return r;
    }
    QStringList ids(const QList<CachedBookRow>& rows) {
        QStringList out;
        for (const CachedBookRow& r : rows)
            out << r.value("id").toString();
        return out;
    }

    // Fixed millisecond time that nowMs returns, compared exactly with the stored last_accessed
    // and downloaded_at.
    FakeClock clock{1'750'000'000'000};

    std::optional<ScopedOverride<Clock>> _clockOverride;
    CachedBookDatabase books{uniqueFile("db")};
};

TEST_F(CachedBookDatabaseTest, FreshFileIsVersionSixWithEveryColumnInOrder) {
    auto db = test::await(books.database());
    EXPECT_EQ(db->version(), 6);
    EXPECT_EQ(columnsOf(*db), kFresh);
    // database() keeps its connection: awaiting it again returns the same pointer.
    EXPECT_EQ(test::await(books.database()), db);
}

// Files of every older version, made here with that version's table, upgrade step by step and
// keep their rows.
TEST_F(CachedBookDatabaseTest, EveryOlderVersionUpgradesAndKeepsItsRows) {
    for (int version = 1; version <= 5; ++version) {
        SCOPED_TRACE(version);
        const QString file = uniqueFile(QByteArray::number(version).constData());
        QStringList expected = kVersion1;
        {
            // The callback builds this version's table. The enclosing block ends before the store
            // reopens the file, so this handle goes out of scope first.
            auto old = DatabaseFactory::current().open(file, version, [&](Database& db, int) {
                db.execute("CREATE TABLE cached_books (id TEXT PRIMARY KEY, title TEXT NOT NULL, sizeMB REAL "
                           "NOT NULL, "
                           "coverUrl TEXT, last_accessed INTEGER NOT NULL)");
                // Types for each column added by steps 1 to 4, in step order, with t walking
                // through them. Version 3 runs steps 1 and 2, adding is_shelved,
                // is_fully_downloaded, total_pages and downloaded_at with types[1] to types[4].
                // Index 0 is unused, and product_id (step 5) is never added here because version
                // stops at 5.
                const QStringList types = {"",
                                           "INTEGER DEFAULT 0",
                                           "INTEGER DEFAULT 0",
                                           "INTEGER DEFAULT 0",
                                           "INTEGER DEFAULT 0",
                                           "REAL DEFAULT 0",
                                           "INTEGER DEFAULT 0",
                                           "TEXT",
                                           "TEXT"};
                int t = 1;
                for (int step = 1; step < version; ++step)
                    for (const QString& column : kAdded[step])
                        db.execute("ALTER TABLE cached_books ADD COLUMN " + column + " " + types[t++]);
            });
            for (int step = 1; step < version; ++step)
                expected += kAdded[step];
            // Checks the hand-built table before any upgrade, so a later mismatch can only come
            // from the store.
            ASSERT_EQ(columnsOf(*old), expected);
            old->insert("cached_books",
                        {{"id", "OLD1"}, {"title", "Kept"}, {"sizeMB", 0.0}, {"last_accessed", 5}});
        }
        // The upgrade appends the missing steps' columns after the old ones. For version 2, steps
        // 2 to 5 follow is_shelved, ending in product_id.
        for (int step = version; step <= 5; ++step)
            expected += kAdded[step];

        CachedBookDatabase upgraded(file);
        auto db = test::await(upgraded.database());
        EXPECT_EQ(db->version(), 6);
        EXPECT_EQ(columnsOf(*db), expected);
        const QList<CachedBookRow> rows = test::await(upgraded.getAllBooks());
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value("title").toString(), "Kept");
        // The added columns take their defaults on the kept row: 0 for the download flag and null
        // for product_id.
        EXPECT_EQ(rows[0].value("is_fully_downloaded").toInt(), 0);
        EXPECT_TRUE(rows[0].value("product_id").isNull());
        // The upgraded row still accepts writes that use the newer columns.
        test::await(upgraded.markAsFullyDownloaded("OLD1", 12));
        EXPECT_TRUE(test::await(upgraded.isBookFullyDownloaded("OLD1")));
    }
}

TEST_F(CachedBookDatabaseTest, VersionThreeGainsTheLaterColumnsInOrder) {
    const QString file = uniqueFile("v3");
    DatabaseFactory::current().open(file, 3, [](Database& db, int) {
        db.execute(
            "CREATE TABLE cached_books (id TEXT PRIMARY KEY, title TEXT NOT NULL, sizeMB REAL NOT NULL, "
            "coverUrl TEXT, last_accessed INTEGER NOT NULL, is_shelved INTEGER DEFAULT 0, "
            "is_fully_downloaded INTEGER DEFAULT 0, total_pages INTEGER DEFAULT 0, downloaded_at INTEGER "
            "DEFAULT 0)");
    });
    CachedBookDatabase upgraded(file);
    const QStringList columns = columnsOf(*test::await(upgraded.database()));
    // A version 3 file has nine columns, so mid(9) is exactly what steps 3 to 5 appended, in
    // order.
    EXPECT_EQ(columns.mid(9),
              (QStringList{"progress", "reading_time_seconds", "device_id", "user_id", "product_id"}));
}

// insertOrUpdateBook replaces the whole row. Columns the second write leaves out drop back to
// their defaults: numbers to 0, product_id and coverUrl to null.
TEST_F(CachedBookDatabaseTest, ReplacingARowResetsTheColumnsItDoesNotGive) {
    test::await(books.insertOrUpdateBook(row("B1", 1,
                                             {{"product_id", 77},
                                              {"coverUrl", "http://c/B1.jpg"},
                                              {"is_shelved", 1},
                                              {"total_pages", 30},
                                              {"downloaded_at", 9},
                                              {"progress", 0.5},
                                              {"reading_time_seconds", 60}})));
    test::await(books.insertOrUpdateBook(
        row("B1", 2, {{"is_fully_downloaded", 0}, {"device_id", "d"}, {"user_id", "u"}})));
    const QList<CachedBookRow> rows = test::await(books.getAllBooks());
    ASSERT_EQ(rows.size(), 1);
    const CachedBookRow& r = rows[0];
    for (const char* zero :
         {"is_shelved", "total_pages", "downloaded_at", "progress", "reading_time_seconds"})
        EXPECT_EQ(r.value(zero).toDouble(), 0.0) << zero;
    EXPECT_TRUE(r.value("product_id").isNull());
    EXPECT_TRUE(r.value("coverUrl").isNull());
    EXPECT_EQ(r.value("device_id").toString(), "d");
}

TEST_F(CachedBookDatabaseTest, GetAllBooksFiltersByDeviceAndUser) {
    test::await(books.insertOrUpdateBook(row("mine-old", 10, {{"device_id", "d1"}, {"user_id", "u1"}})));
    test::await(books.insertOrUpdateBook(row("mine-new", 30, {{"device_id", "d1"}, {"user_id", "u1"}})));
    test::await(books.insertOrUpdateBook(row("other-user", 20, {{"device_id", "d1"}, {"user_id", "u2"}})));
    test::await(books.insertOrUpdateBook(row("no-user", 40, {{"device_id", "d1"}})));
    test::await(books.insertOrUpdateBook(row("other-device", 50, {{"device_id", "d2"}, {"user_id", "u1"}})));

    // With no filter every row comes back, newest last access first: 50, 40, 30, 20, 10.
    EXPECT_EQ(ids(test::await(books.getAllBooks())),
              (QStringList{"other-device", "no-user", "mine-new", "other-user", "mine-old"}));
    EXPECT_EQ(ids(test::await(books.getAllBooks("d1", "u1"))), (QStringList{"mine-new", "mine-old"}));
    // Without a user id the rows that have none are the device's own.
    EXPECT_EQ(ids(test::await(books.getAllBooks("d1"))), QStringList{"no-user"});
    // The quote-laden device id is compared as a plain value and matches no row.
    EXPECT_TRUE(test::await(books.getAllBooks("d1' OR '1'='1", "u1")).isEmpty());
}

TEST_F(CachedBookDatabaseTest, OldestFirstAndLastAccessFromTheClock) {
    test::await(books.insertOrUpdateBook(row("A", 300)));
    test::await(books.insertOrUpdateBook(row("B", 100)));
    test::await(books.insertOrUpdateBook(row("C", 200)));
    // Oldest first means ascending last_accessed: B at 100, C at 200, A at 300.
    EXPECT_EQ(ids(test::await(books.getOldestAccessedBooks())), (QStringList{"B", "C", "A"}));
    test::await(books.updateLastAccessed("B"));
    const QList<CachedBookRow> rows = test::await(books.getOldestAccessedBooks());
    // updateLastAccessed stamps B with the clock's 1'750'000'000'000, far above 300, so B moves to
    // the end.
    EXPECT_EQ(ids(rows), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(rows[2].value("last_accessed").toLongLong(), clock.nowMs());
}

TEST_F(CachedBookDatabaseTest, FullyDownloadedMarkAndReset) {
    test::await(books.insertOrUpdateBook(row("B1", 1)));
    test::await(books.insertOrUpdateBook(row("B2", 2)));
    test::await(books.markAsFullyDownloaded("B1", 240));
    // Marking an unknown id writes nothing, as the row count below confirms.
    test::await(books.markAsFullyDownloaded("missing", 10));

    EXPECT_TRUE(test::await(books.isBookFullyDownloaded("B1")));
    EXPECT_FALSE(test::await(books.isBookFullyDownloaded("B2")));
    EXPECT_FALSE(test::await(books.isBookFullyDownloaded("missing")));
    EXPECT_FALSE(test::await(books.isBookFullyDownloaded("x' OR '1'='1")));
    EXPECT_EQ(test::await(books.getAllBooks()).size(), 2) << "marking a missing book adds no row";
    EXPECT_EQ(test::await(books.getFullyDownloadedBookIds()), QStringList{"B1"});
    // getAllBooks puts B2 (last access 2) before B1 (last access 1), so last() is B1.
    const CachedBookRow b1 = test::await(books.getAllBooks()).last();
    EXPECT_EQ(b1.value("total_pages").toInt(), 240);
    EXPECT_EQ(b1.value("downloaded_at").toLongLong(), clock.nowMs());

    // resetDownloadStatus clears the flag, so B1 also leaves the fully downloaded id list.
    test::await(books.resetDownloadStatus("B1"));
    EXPECT_FALSE(test::await(books.isBookFullyDownloaded("B1")));
    EXPECT_TRUE(test::await(books.getFullyDownloadedBookIds()).isEmpty());
}

TEST(CachedBookDatabaseFile, OpensCachedBooksInTheDatabasesFolderOnFirstUse) {
    CachedBookDatabase books;
    EXPECT_FALSE(books.isOpen());
    auto db = test::await(books.database());
    EXPECT_EQ(db->path(), DatabaseFactory::current().databasesPath() + "/cached_books.db");
    EXPECT_EQ(db->version(), 6);
    EXPECT_EQ(test::await(books.database()), db) << "one connection per run";
}

// A whole-book batch records its books with the columns it knows; what the shelf and the
// profile wrote before must survive it.
TEST_F(CachedBookDatabaseTest, upsertKeepsTheColumnsItDoesNotSet) {
    test::await(books.insertOrUpdateBook(row("EB1", 10,
                                             {{"is_shelved", 1},
                                              {"product_id", 1001},
                                              {"coverUrl", "https://x.test/covers/EB1.jpg"},
                                              {"is_fully_downloaded", 1}})));
    // upsertBookColumns changes only the columns it is given. is_shelved, product_id and coverUrl
    // set earlier stay, while is_fully_downloaded is overwritten with 0.
    test::await(books.upsertBookColumns({{"id", "EB1"},
                                         {"title", "New title"},
                                         {"sizeMB", 0.0},
                                         {"last_accessed", 20},
                                         {"is_fully_downloaded", 0},
                                         {"device_id", "dev"},
                                         {"user_id", "9"}}));
    // An id not yet stored creates a row whose unlisted columns take defaults, so EB2 has
    // is_shelved 0.
    test::await(
        books.upsertBookColumns({{"id", "EB2"}, {"title", "Fresh"}, {"sizeMB", 0.0}, {"last_accessed", 30}}));
    const QList<CachedBookRow> rows = test::await(books.getAllBooks());
    // EB2 comes first because its last access, 30, is newer than EB1's 20.
    ASSERT_EQ(ids(rows), (QStringList{"EB2", "EB1"}));
    const CachedBookRow& kept = rows[1];
    EXPECT_EQ(kept.value("title").toString(), "New title");
    EXPECT_EQ(kept.value("is_shelved").toInt(), 1);
    EXPECT_EQ(kept.value("product_id").toInt(), 1001);
    EXPECT_EQ(kept.value("coverUrl").toString(), "https://x.test/covers/EB1.jpg");
    EXPECT_EQ(kept.value("is_fully_downloaded").toInt(), 0);
    EXPECT_EQ(kept.value("user_id").toString(), "9");
    EXPECT_EQ(rows[0].value("is_shelved").toInt(), 0);
    // Column names are checked. A name that is no column, or a map without id, throws
    // invalid_argument, and neither call adds a row.
    EXPECT_THROW(
        test::await(books.upsertBookColumns({{"id", "EB3"}, {"title; DROP TABLE cached_books", "x"}})),
        std::invalid_argument);
    EXPECT_THROW(test::await(books.upsertBookColumns({{"title", "no id"}})), std::invalid_argument);
    EXPECT_EQ(test::await(books.getAllBooks()).size(), 2);
}

// The required columns are needed only to create a row: an existing one takes any subset.
TEST_F(CachedBookDatabaseTest, upsertOfAFewColumnsOnAnExistingRowNeedsNoRequiredOnes) {
    test::await(books.insertOrUpdateBook(row("EB1", 10, {{"is_fully_downloaded", 1}})));
    test::await(books.upsertBookColumns({{"id", "EB1"}, {"is_shelved", 1}}));
    // A map holding only the id leaves the row as it was, including last_accessed 10.
    test::await(books.upsertBookColumns({{"id", "EB1"}}));
    const QList<CachedBookRow> rows = test::await(books.getAllBooks());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("is_shelved").toInt(), 1);
    EXPECT_EQ(rows[0].value("is_fully_downloaded").toInt(), 1);
    EXPECT_EQ(rows[0].value("last_accessed").toLongLong(), 10);
    // A new row without its title, size and last access is refused and nothing is written.
    EXPECT_ANY_THROW(test::await(books.upsertBookColumns({{"id", "EB9"}, {"is_shelved", 1}})));
    EXPECT_EQ(test::await(books.getAllBooks()).size(), 1);
}

// Regression: the rows that carry no user id (written by earlier versions) were every account's.
TEST_F(CachedBookDatabaseTest, booksOfUserAreTheirOwnOnly) {
    test::await(books.insertOrUpdateBook(row("MINE", 3, {{"user_id", "9"}})));
    test::await(books.insertOrUpdateBook(row("OTHER", 4, {{"user_id", "12"}})));
    test::await(books.insertOrUpdateBook(row("NOBODY", 2)));
    test::await(books.insertOrUpdateBook(row("BLANK", 1, {{"user_id", ""}})));
    test::await(books.insertOrUpdateBook(row("MINE-OLD", 0, {{"user_id", "9"}})));
    // Only exact matches of the user id come back, newest first: MINE at 3, then MINE-OLD at 0.
    // NOBODY, with no user id, and BLANK, with an empty one, are left out.
    EXPECT_EQ(ids(test::await(books.getBooksOfUser("9"))), (QStringList{"MINE", "MINE-OLD"}));
    EXPECT_TRUE(test::await(books.getBooksOfUser("")).isEmpty()) << "no user, no rows";
    EXPECT_TRUE(test::await(books.getBooksOfUser("9' OR '1'='1")).isEmpty());
}

} // namespace
