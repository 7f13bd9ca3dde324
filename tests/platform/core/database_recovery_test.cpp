// A database file SQLite cannot read is kept beside a fresh store that carries over what still
// reads; a new store appears at its name only whole.
#include "platform/sqlite/database_factory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace lumaret {
namespace {

constexpr int kBooks = 400;
constexpr int kNotes = 5;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString payloadOf(int id) {
    return QStringLiteral("book %1 ").arg(id).repeated(20);
}

void createSchema(Database& db, int) {
    db.execute("CREATE TABLE books (id INTEGER PRIMARY KEY, code TEXT NOT NULL, payload TEXT)");
    db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, book TEXT NOT NULL, body TEXT)");
}

QString integrity(Database& db) {
    const auto rows = db.rawQuery("PRAGMA integrity_check");
    return rows.size() == 1 ? rows.first().values().value(0).toString()
                            : QStringLiteral("%1 problems").arg(rows.size());
}

class DatabaseRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        DatabaseFactory::setDamageReporter(
            [this](const DatabaseDamage& damage) { reports.push_back(damage); });
    }
    void TearDown() override { DatabaseFactory::setDamageReporter({}); }

    QString path() const { return dir.filePath("t.db"); }
    std::shared_ptr<Database> open() { return factory.open(path(), 1, &createSchema); }

    // A store whose books span many pages; the notes table is small and comes first on disk.
    QByteArray makeFullStore() {
        auto db = open();
        db->transaction([](Database& d) {
            for (int n = 1; n <= kNotes; ++n)
                d.insert("notes", {{"book", QStringLiteral("B%1").arg(n)}, {"body", "a note"}});
            for (int id = 1; id <= kBooks; ++id)
                d.insert("books",
                         {{"id", id}, {"code", QStringLiteral("B%1").arg(id)}, {"payload", payloadOf(id)}});
        });
        db.reset();
        reports.clear();
        return readAll(path());
    }

    QTemporaryDir dir;
    DatabaseFactory factory;
    std::vector<DatabaseDamage> reports;
};

enum class Damage { Half, PageBoundary, HundredBytes, Random, Zeros };

struct DamageCase {
    const char* name;
    Damage kind;
    bool someRowsRead;
};

QByteArray damaged(const QByteArray& whole, Damage kind) {
    switch (kind) {
    case Damage::Half:
        return whole.left(whole.size() / 2 + 123);
    case Damage::PageBoundary:
        return whole.left((whole.size() / 4096 / 2) * 4096);
    case Damage::HundredBytes:
        return whole.left(100);
    case Damage::Random: {
        QByteArray bytes(whole.size(), Qt::Uninitialized);
        QRandomGenerator random(38);
        for (char& c : bytes)
            c = static_cast<char>(random.bounded(256));
        return bytes;
    }
    case Damage::Zeros:
        return QByteArray(whole.size(), '\0');
    }
    return {};
}

TEST_F(DatabaseRecoveryTest, aDamagedFileIsKeptAndAFreshStoreCarriesWhatStillReads) {
    const DamageCase cases[] = {
        {"half", Damage::Half, true},
        {"page boundary", Damage::PageBoundary, true},
        {"100 bytes", Damage::HundredBytes, false},
        {"random", Damage::Random, false},
        {"zeros", Damage::Zeros, false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        const QByteArray whole = makeFullStore();
        ASSERT_GT(whole.size(), 16 * 4096) << "the books span many pages";
        const QByteArray bytes = damaged(whole, c.kind);
        writeAll(path(), bytes);

        std::shared_ptr<Database> db;
        ASSERT_NO_THROW(db = open());
        EXPECT_EQ(integrity(*db), "ok");
        EXPECT_EQ(db->version(), 1);

        ASSERT_EQ(reports.size(), 1u) << "reported once";
        const QString kept = dir.filePath("t.db.damaged");
        EXPECT_EQ(reports.front().path, path());
        EXPECT_EQ(reports.front().keptAs, kept);
        EXPECT_FALSE(reports.front().reason.isEmpty());
        EXPECT_EQ(readAll(kept), bytes) << "the damaged file is kept with its bytes";

        const qint64 books = db->firstIntValue("SELECT COUNT(*) FROM books").value_or(-1);
        const qint64 notes = db->firstIntValue("SELECT COUNT(*) FROM notes").value_or(-1);
        EXPECT_EQ(reports.front().rowsCarried, books + notes);
        if (c.someRowsRead) {
            EXPECT_EQ(notes, kNotes) << "a table whose pages are whole comes over whole";
            EXPECT_GT(books, 0);
            EXPECT_LT(books, kBooks);
            for (const QVariantMap& row : db->query("books"))
                EXPECT_EQ(row.value("payload").toString(), payloadOf(row.value("id").toInt()));
        } else {
            EXPECT_EQ(books, 0);
            EXPECT_EQ(notes, 0);
        }
        // The fresh store works, and its numbering goes on after the carried rows.
        const qint64 note = db->insert("notes", {{"book", "new"}});
        EXPECT_GT(note, notes);
        db.reset();

        // A sound store is opened as it is: no second report, nothing more set aside.
        EXPECT_EQ(open()->firstIntValue("SELECT COUNT(*) FROM notes"), notes + 1);
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("t.db.damaged-2")));
    }
}

TEST_F(DatabaseRecoveryTest, aSecondDamagedFileNeverReplacesTheFirstOneKept) {
    writeAll(path(), QByteArray(8192, '\0'));
    open().reset();
    writeAll(path(), QByteArray(8192, 'x'));
    open().reset();
    writeAll(path(), QByteArray(4096, 'y'));
    auto db = open();
    EXPECT_EQ(integrity(*db), "ok");
    EXPECT_EQ(readAll(dir.filePath("t.db.damaged")), QByteArray(8192, '\0'));
    EXPECT_EQ(readAll(dir.filePath("t.db.damaged-2")), QByteArray(8192, 'x'));
    EXPECT_EQ(readAll(dir.filePath("t.db.damaged-3")), QByteArray(4096, 'y'));
    EXPECT_EQ(reports.size(), 3u);
}

// What SQLite keeps beside a database belongs to it: it goes with the damaged file, never stays
// to be played into the fresh one. (A journal that is not hot starts with a zero byte; SQLite
// itself plays or discards a hot one when the file is first read.)
TEST_F(DatabaseRecoveryTest, sideFilesGoWithTheDamagedFile) {
    const QByteArray journal = QByteArray(1, '\0') + QByteArray("journal of the damaged store");
    writeAll(path(), QByteArray(8192, '\0'));
    writeAll(path() + "-journal", journal);
    auto db = open();
    EXPECT_EQ(integrity(*db), "ok");
    EXPECT_EQ(readAll(dir.filePath("t.db.damaged-journal")), journal);
    EXPECT_EQ(readAll(dir.filePath("t.db.damaged")), QByteArray(8192, '\0'));
    EXPECT_FALSE(QFileInfo::exists(path() + "-journal"));
    db.reset();
    // The next damaged file takes a name whose side names are free too.
    writeAll(path(), QByteArray(8192, 'z'));
    open().reset();
    EXPECT_EQ(readAll(dir.filePath("t.db.damaged-2")), QByteArray(8192, 'z'));
    EXPECT_EQ(readAll(dir.filePath("t.db.damaged-journal")), journal);
}

// The folder refuses the rename (here the kept name would be longer than a name may be, which no
// permission overrides): the file stays as it is and the caller hears why.
TEST_F(DatabaseRecoveryTest, aDamagedFileThatCannotBeSetAsideIsLeftAsItIsAndTheOpeningFails) {
    const QString longName = dir.filePath(QString(250, 'd'));
    writeAll(longName, QByteArray(8192, '\0'));
    EXPECT_THROW(factory.open(longName, 1, &createSchema), DatabaseException);
    EXPECT_EQ(readAll(longName), QByteArray(8192, '\0'));
    EXPECT_TRUE(reports.empty());
}

// A new store is made under another name in the same folder and appears at its own name only
// whole: a cut in the middle leaves no file there.
TEST_F(DatabaseRecoveryTest, aNewStoreAppearsAtItsNameOnlyWhole) {
    bool finalNameSeen = true;
    QString madeAt;
    qint64 synchronous = -1;
    auto db = factory.open(path(), 1, [&](Database& d, int v) {
        finalNameSeen = QFileInfo::exists(path());
        madeAt = d.path();
        synchronous = d.firstIntValue("PRAGMA synchronous").value_or(-1);
        createSchema(d, v);
    });
    EXPECT_FALSE(finalNameSeen);
    EXPECT_NE(madeAt, path());
    EXPECT_EQ(QFileInfo(madeAt).absolutePath(), QFileInfo(path()).absolutePath()) << "a rename, never a copy";
    EXPECT_EQ(synchronous, 2) << "the creation waits for the disk";
    EXPECT_EQ(db->path(), path());
    EXPECT_EQ(integrity(*db), "ok");
    EXPECT_EQ(db->version(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.db"}) << "nothing else is left";

    // A creation that fails leaves no file at the name either.
    const QString other = dir.filePath("u.db");
    EXPECT_THROW(factory.open(other, 1,
                              [](Database& d, int) {
                                  d.execute("CREATE TABLE half (x)");
                                  throw DatabaseException("power cut");
                              }),
                 DatabaseException);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.db"});
}

// What a cut creation left — its scratch store and journal, or an empty file at the name — holds
// nothing of the user's: it goes, and a good store is made.
TEST_F(DatabaseRecoveryTest, whatACutCreationLeftIsReplacedByAGoodStore) {
    struct Leftover {
        const char* name;
        QByteArray bytes;
    };
    const Leftover cases[][2] = {
        {{"t.db.creating-4242", QByteArray(4096, '\0')},
         {"t.db.creating-4242-journal", QByteArray(512, 'j')}},
        {{"t.db", QByteArray()}, {"t.db-journal", QByteArray(512, '\0')}},
    };
    for (const auto& leftovers : cases) {
        SCOPED_TRACE(leftovers[0].name);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        for (const Leftover& l : leftovers)
            writeAll(dir.filePath(l.name), l.bytes);
        auto db = open();
        EXPECT_EQ(integrity(*db), "ok");
        db->insert("books", {{"id", 1}, {"code", "A"}});
        EXPECT_EQ(db->firstIntValue("SELECT COUNT(*) FROM books"), 1);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.db"});
        EXPECT_TRUE(reports.empty()) << "an empty file held nothing to keep";
    }
}

} // namespace
} // namespace lumaret
