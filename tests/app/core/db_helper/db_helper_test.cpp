// The wishlist database over a file made with the sqlite3 tool in the app's schema.
#include "core/storage/db_helper.h"

#include "tests/app/modules/wishlist/wishlist_database.h"
#include "tests/support/await.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// WISHLIST_FIXTURES comes from the build and names the folder holding the SQL the fixture database
// is made from.
const QString kFixture = QStringLiteral(WISHLIST_FIXTURES "/interested_books.sql");

// Collects one column from each row in order; a row without that column gives an empty string.
QStringList column(const QList<QVariantMap>& rows, const char* name) {
    QStringList values;
    for (const QVariantMap& row : rows)
        values << row.value(QLatin1String(name)).toString();
    return values;
}

// A null id leaves the id to the database, as the id returned by the insert below shows.
QVariantMap newRow(const QString& bookId) {
    return {{"id", QVariant()},
            {"device_id", "d"},
            {"user_id", "1"},
            {"username", "u@example"},
            {"book_id", bookId},
            {"book_name", "Name"},
            {"create_date", "2026-04-01 08:00:00"}};
}

TEST(DbHelperTest, createsTheSchemaTheFixtureHas) {
    test::WishlistDatabase fixture(kFixture);
    ASSERT_TRUE(fixture.madeWithTool) << "sqlite3 is one of the build's packages";
    test::WishlistDatabase fresh;
    // A first query makes the fresh helper create its database, so its schema can then be read.
    test::await(fresh.helper->queryAllInterestedBooks());
    const auto schemaOf = [](DbHelper& helper) {
        auto db = test::await(helper.database());
        return db->rawQuery("SELECT sql FROM sqlite_master WHERE name = 'interested_books'")
            .value(0)
            .value("sql")
            .toString();
    };
    // simplified() collapses whitespace, so the two CREATE statements are compared by content, not
    // layout.
    EXPECT_EQ(schemaOf(*fresh.helper).simplified(), schemaOf(*fixture.helper).simplified());
    EXPECT_EQ(test::await(fresh.helper->database())->version(), 1);
}

TEST(DbHelperTest, rowsComeNewestFirstAndRowsOfOneSecondInReverseOrderOfAdding) {
    test::WishlistDatabase fixture(kFixture);
    ASSERT_TRUE(fixture.madeWithTool);
    const QList<QVariantMap> rows = test::await(fixture.helper->queryAllInterestedBooks());
    // The fixture's four rows, two of them for EB1001, newest first.
    EXPECT_EQ(column(rows, "book_id"), (QStringList{"EB1003", "EB1002", "EB1001", "EB1001"}));
    EXPECT_TRUE(rows.last().value("book_name").isNull()) << "a NULL column reads as NULL";
}

TEST(DbHelperTest, anExistingBookIsNotAddedAgain) {
    test::WishlistDatabase fixture(kFixture);
    ASSERT_TRUE(fixture.madeWithTool);
    EXPECT_EQ(test::await(fixture.helper->insertInterestedBook(newRow("EB1002"))), -1);
    const qint64 id = test::await(fixture.helper->insertInterestedBook(newRow("EB2000")));
    // With the fixture's four rows present, the new row gets id 5.
    EXPECT_EQ(id, 5);
    EXPECT_EQ(test::await(fixture.helper->insertInterestedBook(newRow("EB2000"))), -1);
    // A value that looks like SQL is only ever a bound value.
    EXPECT_GT(
        test::await(fixture.helper->insertInterestedBook(newRow("x'); DROP TABLE interested_books; --"))), 0);
    // Four fixture rows plus the two new ones: the table is still there after the SQL-looking id.
    EXPECT_EQ(test::await(fixture.helper->queryAllInterestedBooks()).size(), 6);
}

TEST(DbHelperTest, deletingACodeRemovesEveryRowOfIt) {
    test::WishlistDatabase fixture(kFixture);
    ASSERT_TRUE(fixture.madeWithTool);
    // The result is the count of deleted rows: both EB1001 rows go at once, and a second delete
    // finds none.
    EXPECT_EQ(test::await(fixture.helper->deleteInterestedBook("EB1001")), 2);
    EXPECT_EQ(test::await(fixture.helper->deleteInterestedBook("EB1001")), 0);
    EXPECT_EQ(column(test::await(fixture.helper->queryAllInterestedBooks()), "book_id"),
              (QStringList{"EB1003", "EB1002"}));
}

} // namespace
} // namespace lumaret
