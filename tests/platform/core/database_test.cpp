/*
 * Tests Database through DatabaseFactory. Opening a new file runs the create callback; opening an
 * older version runs the upgrade callback; a failing upgrade undoes both its schema change and the
 * version. Inserts, updates and queries bind their values, table and column names are checked, and
 * a throw rolls back nested transactions. Creation, upgrades and later writes run with SQLite's
 * full sync.
 */
#include "platform/sqlite/database_factory.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace lumaret {
namespace {

class DatabaseTest : public ::testing::Test {
protected:
    // Both callbacks log what ran, so tests can see which one an open chose. Upgrade adds the same
    // column whatever from and to are, so only single-step upgrades make sense here.
    std::shared_ptr<Database> open(int version, QStringList* log) {
        return factory.open(
            dir.filePath("t.db"), version,
            [log](Database& db, int v) {
                *log << QString("create %1").arg(v);
                db.execute("CREATE TABLE books (code TEXT PRIMARY KEY, title TEXT, size INTEGER)");
            },
            [log](Database& db, int from, int to) {
                *log << QString("upgrade %1->%2").arg(from).arg(to);
                db.execute("ALTER TABLE books ADD COLUMN extra TEXT");
            });
    }
    QTemporaryDir dir;
    DatabaseFactory factory;
};

TEST_F(DatabaseTest, createsThenUpgradesByVersion) {
    QStringList log;
    open(1, &log)->insert("books", {{"code", "A"}, {"title", "t"}});
    EXPECT_EQ(open(1, &log)->version(), 1);
    auto db = open(2, &log);
    // The second open at version 1 runs neither callback; the row written under version 1 gains a
    // NULL extra.
    EXPECT_EQ(log, (QStringList{"create 1", "upgrade 1->2"}));
    EXPECT_EQ(db->version(), 2);
    EXPECT_EQ(db->query("books").first().value("extra"), QVariant());
}

// A power cut must leave no store or a whole one: the creation waits for the disk, and so does
// every later write (a written row survives a crash) and an upgrade, which holds old rows.
TEST_F(DatabaseTest, theCreationAndEveryLaterWriteWaitForTheDisk) {
    auto synchronous = [](Database& db) { return db.firstIntValue("PRAGMA synchronous").value_or(-1); };
    constexpr qint64 kFull = 2;
    qint64 duringCreate = -1, duringUpgrade = -1;
    auto created = factory.open(dir.filePath("s.db"), 1, [&](Database& db, int) {
        duringCreate = synchronous(db);
        db.execute("CREATE TABLE books (code TEXT PRIMARY KEY)");
    });
    EXPECT_EQ(duringCreate, kFull);
    EXPECT_EQ(synchronous(*created), kFull) << "rows written after the creation are synced";
    created->insert("books", {{"code", "A"}});
    created.reset();

    // The file already exists at version 1, so only the upgrade callback is needed and create is
    // left empty.
    auto upgraded = factory.open(dir.filePath("s.db"), 2, {}, [&](Database& db, int, int) {
        duringUpgrade = synchronous(db);
        db.execute("ALTER TABLE books ADD COLUMN title TEXT");
    });
    EXPECT_EQ(duringUpgrade, kFull);
    EXPECT_EQ(synchronous(*upgraded), kFull);
    EXPECT_EQ(upgraded->query("books").size(), 1);
}

// The upgrade alters the table and then throws. Reopening at version 1 runs no callback and finds
// no half column, so the version and the schema change were rolled back together.
TEST_F(DatabaseTest, failedUpgradeRollsBackVersionAndSchema) {
    QStringList log;
    open(1, &log).reset();
    EXPECT_THROW(factory.open(dir.filePath("t.db"), 2, {},
                              [](Database& db, int, int) {
                                  db.execute("ALTER TABLE books ADD COLUMN half TEXT");
                                  throw DatabaseException("disk full");
                              }),
                 DatabaseException);
    auto db = open(1, &log);
    EXPECT_EQ(db->version(), 1);
    EXPECT_THROW(db->rawQuery("SELECT half FROM books"), DatabaseException);
}

TEST_F(DatabaseTest, crudWithBoundValuesAndConflictRules) {
    QStringList log;
    auto db = open(1, &log);
    // Stored as a bound value, this text stays plain data. A second plain insert with the same
    // code breaks the primary key and throws. Replace swaps in a whole new row, title "new" with
    // no size. Ignore returns 0 when nothing is inserted.
    const QString hostile = "x'); DROP TABLE books; --";
    db->insert("books", {{"code", hostile}, {"title", "ไทย"}, {"size", 5}});
    EXPECT_THROW(db->insert("books", {{"code", hostile}}), DatabaseException);
    db->insert("books", {{"code", hostile}, {"title", "new"}}, ConflictAlgorithm::Replace);
    EXPECT_EQ(db->insert("books", {{"code", hostile}}, ConflictAlgorithm::Ignore), 0);
    db->insert("books", {{"code", "B"}, {"size", 9}});
    EXPECT_EQ(db->update("books", {{"size", 1}}, "code = ?", {hostile}), 1);
    EXPECT_EQ(db->firstIntValue("SELECT COUNT(*) FROM books"), 2);
    EXPECT_EQ(db->firstIntValue("SELECT size FROM books WHERE code = ?", {"none"}), std::nullopt);
    // Ordered descending, "x" (0x78) sorts before "B" (0x42), so the hostile row is the one the
    // limit keeps.
    QueryOptions byCode{.columns = {"code", "title"}, .orderBy = "code DESC", .limit = 1};
    const auto rows = db->query("books", byCode);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("code").toString(), hostile);
    EXPECT_EQ(rows.first().value("title").toString(), "new");
    EXPECT_EQ(db->remove("books", "code = ?", {"B"}), 1);
}

// Table names, column names and orderBy text are refused rather than quoted, and a placeholder
// with no bound argument throws.
TEST_F(DatabaseTest, identifiersAndOrderFromOutsideAreRefused) {
    QStringList log;
    auto db = open(1, &log);
    EXPECT_THROW(db->insert("books; DROP", {{"code", "A"}}), DatabaseException);
    EXPECT_THROW(db->insert("books", {{"code) VALUES (1); --", "A"}}), DatabaseException);
    EXPECT_THROW(db->query("books", {.orderBy = "code; DROP TABLE books"}), DatabaseException);
    EXPECT_THROW(db->rawQuery("SELECT * FROM books WHERE code = ?"), DatabaseException) << "missing argument";
}

// A throw in the outer transaction also undoes the inner one's row, so both inserts vanish.
TEST_F(DatabaseTest, transactionRollsBackOnThrow) {
    QStringList log;
    auto db = open(1, &log);
    EXPECT_THROW(db->transaction([](Database& d) {
        d.insert("books", {{"code", "A"}});
        d.transaction([](Database& inner) { inner.insert("books", {{"code", "B"}}); });
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(db->firstIntValue("SELECT COUNT(*) FROM books"), 0);
}

} // namespace
} // namespace lumaret
