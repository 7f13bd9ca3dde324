// The writer of an account's cached-book rows: every row takes the user it is written for, none
// is written without one, a newer list of the same user takes the place of the rest of an older
// one, and a failing transaction ends only its own list.
#include "modules/shelf/data/services/cached_book_row_writer.h"

#include "core/auth_manager/auth_manager.h"
#include "platform/registry/registry.h"
#include "tests/support/await.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace lumaret {
namespace {

QList<CachedBookRow> rowsOf(const QString& prefix, int count) {
    QList<CachedBookRow> rows;
    for (int i = 0; i < count; ++i)
        rows << CachedBookRow{{"id", prefix + QString::number(i)},
                              {"title", "Book"},
                              {"sizeMB", 0.0},
                              {"last_accessed", i},
                              {"user_id", "someone else"}};
    return rows;
}

class CachedBookRowWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        database = Registry::instance().put(
            std::make_unique<CachedBookDatabase>(dir.filePath(QStringLiteral("books.db"))), true);
    }
    void TearDown() override { Registry::instance().remove<CachedBookDatabase>(true); }

    // User id by book code.
    QMap<QString, QString> owners() {
        QMap<QString, QString> byId;
        for (const CachedBookRow& row : test::await(database->getAllBooks()))
            byId.insert(row.value("id").toString(), row.value("user_id").toString());
        return byId;
    }

    QTemporaryDir dir;
    CachedBookDatabase* database = nullptr;
    CachedBookRowWriter writer;
};

TEST_F(CachedBookRowWriterTest, everyRowTakesItsUserAndWithoutOneNothingIsWritten) {
    test::await(writer.write(QString(), rowsOf("N", 3)));
    EXPECT_TRUE(owners().isEmpty());
    test::await(writer.write(QStringLiteral("u-1"), rowsOf("A", 60)));
    const QMap<QString, QString> written = owners();
    EXPECT_EQ(written.size(), 60);
    for (const QString& user : written)
        EXPECT_EQ(user, "u-1");
    EXPECT_EQ(writer.pendingRows(), 0);
}

TEST_F(CachedBookRowWriterTest, aNewerListOfTheSameUserTakesThePlaceOfTheRestOfAnOlderOne) {
    QList<int> batches;
    QObject::connect(&writer, &CachedBookRowWriter::batchWritten, &writer,
                     [&batches](int rows) { batches << rows; });
    auto older = writer.write(QStringLiteral("u-1"), rowsOf("OLD", 100));
    auto other = writer.write(QStringLiteral("u-2"), rowsOf("OTHER", 30));
    auto newer = writer.write(QStringLiteral("u-1"), rowsOf("NEW", 30));
    test::await(std::move(older));
    test::await(std::move(other));
    test::await(std::move(newer));
    const QStringList codes = owners().keys();
    EXPECT_FALSE(std::any_of(codes.begin(), codes.end(), [](const QString& c) {
        return c.startsWith("OLD");
    })) << "the older list was replaced before its first turn";
    EXPECT_EQ(codes.size(), 60);
    EXPECT_EQ(owners().value("OTHER29"), "u-2") << "another user's list is not replaced";
    EXPECT_EQ(owners().value("NEW29"), "u-1");
    EXPECT_EQ(batches, (QList<int>{25, 5, 25, 5}));
}

TEST_F(CachedBookRowWriterTest, aFailingTransactionEndsItsOwnListOnly) {
    QList<CachedBookRow> broken = rowsOf("BAD", 30);
    broken[27].insert(QStringLiteral("no_such_column"), 1);
    auto failing = writer.write(QStringLiteral("u-1"), broken);
    auto next = writer.write(QStringLiteral("u-2"), rowsOf("GOOD", 3));
    test::await(std::move(failing));
    test::await(std::move(next));
    const QMap<QString, QString> written = owners();
    EXPECT_EQ(written.size(), 25 + 3) << "the failing transaction is rolled back, the one before stays";
    EXPECT_TRUE(written.contains("BAD24"));
    EXPECT_FALSE(written.contains("BAD25"));
    EXPECT_TRUE(written.contains("GOOD2"));
}

// Each list waited for the writer's one "job ended" signal in a loop: two emissions before the
// first was delivered resumed a waiter whose coroutine had ended (SIGSEGV, 3 runs of 3, with two
// 10-row lists of one user handed over in one turn). Each list now has a completion of its own.
TEST_F(CachedBookRowWriterTest, listsEndedInOneTurnEachFinishTheirOwnWaitOnce) {
    struct Case {
        const char* what;
        QStringList users; // the lists handed over in one turn, one per entry, 10 rows each
        bool signOutInTheSameTurn;
        QStringList written; // the lists whose rows go in, by their index
    };
    const Case cases[] = {
        {"a newer list of the same user replaces the older one", {"u-1", "u-1"}, false, {"L1"}},
        {"three lists of one user", {"u-1", "u-1", "u-1"}, false, {"L2"}},
        {"a replacement and a sign-out", {"u-1", "u-1"}, true, {}},
        {"a sign-out drops two users' lists", {"u-1", "u-2"}, true, {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round's codes begin with a mark of their own: "R<round>L<list>-<row>".
        const QString mark = "R" + QString::number(round++);
        auto* auth = Registry::instance().put(std::make_unique<AuthManager>(), true);
        auth->isLoggedState.set(true);
        // A writer of its own: it watches this round's session.
        CachedBookRowWriter local;
        std::vector<QCoro::Task<>> lists;
        for (qsizetype i = 0; i < c.users.size(); ++i)
            lists.push_back(local.write(c.users[i], rowsOf(mark + "L" + QString::number(i) + "-", 10)));
        if (c.signOutInTheSameTurn)
            auth->isLoggedState.set(false);
        for (QCoro::Task<>& list : lists)
            test::await(std::move(list));
        // Whatever was still posted for the lists is delivered: nothing resumes twice.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QStringList written;
        int rows = 0;
        for (const QString& code : owners().keys()) {
            if (!code.startsWith(mark + "L"))
                continue;
            ++rows;
            const QString list = code.mid(mark.size()).section('-', 0, 0);
            if (!written.contains(list))
                written << list;
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(rows, c.written.isEmpty() ? 0 : 10);
        EXPECT_EQ(local.pendingRows(), 0);
        Registry::instance().remove<AuthManager>(true);
    }
}

} // namespace
} // namespace lumaret
