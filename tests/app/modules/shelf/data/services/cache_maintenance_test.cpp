#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_cache_pins.h"
#include "modules/shelf/data/services/book_cover_service.h"
#include "modules/shelf/data/services/cache_maintenance.h"
#include "modules/shelf/data/services/file_verifier.h"
#include "platform/sqlite/database_factory.h"

#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

namespace lumaret {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray jpegWithEndAt(int length, int endMarkerAt) {
    QByteArray bytes(length, 'x');
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    if (endMarkerAt >= 0) {
        bytes[endMarkerAt] = char(0xFF);
        bytes[endMarkerAt + 1] = char(0xD9);
    }
    return bytes;
}

TEST(FileVerifierTest, JudgesEachFileByItsNameAndContent) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray body;
        FileVerifier::Verdict verdict;
    };
    using V = FileVerifier::Verdict;
    const QList<Case> cases = {
        {"a.jpg", jpegWithEndAt(1000, 968), V::Good},
        {"b.jpg", jpegWithEndAt(1000, 960), V::Corrupted}, // end marker 40 bytes before the end
        {"c.JPG", jpegWithEndAt(99, 97), V::Corrupted},    // under 100 bytes
        {"d.jpg", jpegWithEndAt(32, 2), V::Corrupted},     // short files are below the size limit first
        {"e.jpeg", QByteArray("abcde"), V::Good},          // only the 5-byte limit
        {"f.xml", QByteArray("abcd"), V::Corrupted},
        {"g.fdata", QByteArray(99, 'x'), V::Corrupted},
        {"h.fdata", QByteArray("<!DOCTYPE html><html>") + QByteArray(40, ' '), V::HtmlErrorPage},
        {"i.fdata", QByteArray("  <HTML><body>x</body></html>"), V::HtmlErrorPage},
        {"pages.xml", QByteArray("<!html>oops</html>"), V::HtmlErrorPage},
        {"j.fsections", QByteArray("1,0.1,0.2,0.3,0.4,SOUND,bell.wav"), V::Good},
        {"k.jpg", QByteArray("<html>") + jpegWithEndAt(200, 190), V::Corrupted}, // a JPEG is judged as a JPEG
        // A manifest is whole only when its root element is closed: a body cut short is not.
        {"pages.xml",
         QByteArray("<?xml version=\"1.0\" standalone=\"yes\"?>\n<NewDataSet><Table2><fpage>1</fpage>"
                    "</Table2></NewDataSet>\n"),
         V::Good},
        {"pages.xml", QByteArray("<?xml version=\"1.0\"?>\n<NewDataSet><Table2><fpage>1</fpage></Table2>"),
         V::Corrupted},
        {"pages.xml", QByteArray("<NewDataSet><Table2><fpage>1</fpage></Table2></Table2>"), V::Corrupted},
        {"pages.xml", QByteArray("<NewDataSet><Table2><fp"), V::Corrupted},
        {"EB1001.XML", QByteArray("<NewDataSet />"), V::Good},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.body);
        EXPECT_EQ(FileVerifier::verify(path, QString::fromLatin1(c.name)), c.verdict) << c.name;
        // The same judgement from the ends a transfer saw, without the file.
        EXPECT_EQ(FileVerifier::verify(c.body.left(64), c.body.right(64), c.body.size(),
                                       QString::fromLatin1(c.name)),
                  c.verdict)
            << c.name;
    }
    EXPECT_FALSE(FileVerifier::isJpegValid(QByteArray("\xFF\xD8", 2), QByteArray(8, 'x'),
                                           1000)); // the tail is too short to tell
    EXPECT_TRUE(FileVerifier::isJpegValid(QByteArray("\xFF\xD8\xFF\xD9", 4)));
    EXPECT_FALSE(FileVerifier::isJpegValid(QByteArray("\xFF\xD8\xFF", 3)));
    EXPECT_FALSE(FileVerifier::isJpegValid(dir.filePath("missing.jpg")));
}

class CacheMaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache = BookCacheLocation::directory();
        QDir(cache).removeRecursively();
        QDir().mkpath(cache);
    }

    // A book folder of `mb` MiB held in a sparse file, so the test costs no disk space.
    void makeBook(const QString& code, qint64 mb) {
        const QString folder = cache + "/" + code;
        QDir().mkpath(folder);
        QFile file(folder + "/.0001.fdata");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(mb * 1024 * 1024));
        writeFile(folder + "/tconfig.fcover", "cover");
        BookCoverService::markCached(code);
    }

    bool exists(const QString& code) const { return QFileInfo(cache + "/" + code).isDir(); }

    QString cache;
};

TEST_F(CacheMaintenanceTest, TrimsTheOldestRecordedBooksButNeverPinnedOnes) {
    struct Case {
        const char* what;
        QStringList pinned;
        QStringList kept;
        QStringList gone;
    };
    const QList<Case> cases = {
        {"oldest goes first and the trim stops at 720 MB", {}, {"T300", "T200", "OWN"}, {"T500"}},
        {"the open book stays; younger books go instead", {"T500"}, {"T500", "OWN"}, {"T300", "T200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        makeBook("T500", 500);
        makeBook("T300", 300);
        makeBook("T200", 200);
        makeBook("OWN", 100); // no row: counts, never deleted
        for (const QString& code : c.pinned)
            BookCachePins::pin(code);
        test::await(CacheMaintenance::maintainCacheSize(cache, []() -> QCoro::Task<QStringList> {
            co_return QStringList{"T500", "T300", "T200", "NOFOLDER"};
        }));
        for (const QString& code : c.pinned)
            BookCachePins::unpin(code);
        for (const QString& code : c.kept) {
            EXPECT_TRUE(exists(code)) << code.toStdString();
            EXPECT_TRUE(BookCoverService::isCached(code)) << code.toStdString();
        }
        for (const QString& code : c.gone) {
            EXPECT_FALSE(exists(code)) << code.toStdString();
            EXPECT_FALSE(BookCoverService::isCached(code))
                << "an evicted cover leaves the set: " << code.toStdString();
        }
    }
}

// Leftovers of interrupted work (an unpack's staging folder, an archive beside the books) were
// counted but never deleted, so the limit evicted books instead and the leftovers stayed; an
// archive still downloading was not counted at all.
TEST_F(CacheMaintenanceTest, SizeLimitCountsEverythingAndReclaimsWhatNoBookOwnsFirst) {
    struct Leftover {
        const char* path;
        qint64 mb;
    };
    struct Case {
        const char* what;
        QList<Leftover> leftovers;
        QStringList pinned;
        QStringList keptPaths;
        QStringList gonePaths;
    };
    const QList<Case> cases = {
        {"leftovers go, so no book needs to",
         {{".T9.unpack-aB3dE5/.0001_B.jpg", 440}, {"T8.zip", 10}, {".scratch/T500/0123456789abcdef.part", 5}},
         {},
         {"T500", "T300"},
         {".T9.unpack-aB3dE5", "T8.zip", ".scratch/T500"}},
        {"a running download's scratch file counts but stays; the oldest book goes",
         {{".scratch/T6/0123456789abcdef.part", 150}},
         {"T6"},
         {".scratch/T6/0123456789abcdef.part", "T300"},
         {"T500"}},
        {"a running archive download counts but stays; the oldest book goes",
         {{"T6.~ab12.zip", 150}},
         {"T6"},
         {"T6.~ab12.zip", "T300"},
         {"T500"}},
        {"a running unpack's staging folder counts but stays",
         {{".T7.unpack-Qw3rTy/.0001_B.jpg", 150}},
         {"T7"},
         {".T7.unpack-Qw3rTy", "T300"},
         {"T500"}},
        {"a folder an older layout left goes, so no book needs to",
         {{".thumbnails/large/EB1.png", 150}},
         {},
         {"T500", "T300"},
         {".thumbnails"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        makeBook("T500", 500);
        makeBook("T300", 300);
        for (const Leftover& l : c.leftovers) {
            const QString path = cache + "/" + QString::fromLatin1(l.path);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(l.mb * 1024 * 1024));
        }
        for (const QString& code : c.pinned)
            BookCachePins::pin(code);
        test::await(CacheMaintenance::maintainCacheSize(cache, []() -> QCoro::Task<QStringList> {
            co_return QStringList{"T500", "T300"};
        }));
        for (const QString& code : c.pinned)
            BookCachePins::unpin(code);
        for (const QString& path : c.keptPaths)
            EXPECT_TRUE(QFileInfo::exists(cache + "/" + path)) << path.toStdString();
        for (const QString& path : c.gonePaths)
            EXPECT_FALSE(QFileInfo::exists(cache + "/" + path)) << path.toStdString();
    }
}

// On a one-core machine the shared worker pool has one thread. The upkeep runs on it, and the
// folders it measures and deletes side by side must not wait for that same thread.
TEST_F(CacheMaintenanceTest, UpkeepFinishesWhenTheWorkerPoolHasOneThread) {
    QThreadPool& workers = *QThreadPool::globalInstance();
    const int threads = workers.maxThreadCount();
    workers.setMaxThreadCount(1);
    makeBook("T500", 500);
    makeBook("T300", 300);
    makeBook("T200", 200);
    bool done = false;
    // A named lambda: a coroutine keeps only a pointer to its lambda, so the lambda must outlive it.
    auto run = [&]() -> QCoro::Task<> {
        co_await CacheMaintenance::maintainCacheSize(cache, []() -> QCoro::Task<QStringList> {
            co_return QStringList{"T500", "T300", "T200"};
        });
        done = true;
    };
    auto upkeep = run();
    const bool finished = test::spinUntil([&done] { return done; }, 10000);
    workers.setMaxThreadCount(threads);
    ASSERT_TRUE(finished) << "the upkeep waits for the worker thread it runs on";
    EXPECT_FALSE(exists("T500"));
    EXPECT_TRUE(exists("T300"));
}

TEST_F(CacheMaintenanceTest, UnderTheLimitNothingIsDeletedAndTheDatabaseIsNotAsked) {
    makeBook("SMALL", 800);
    bool asked = false;
    test::await(CacheMaintenance::maintainCacheSize(cache, [&asked]() -> QCoro::Task<QStringList> {
        asked = true;
        co_return QStringList{"SMALL"};
    }));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(exists("SMALL"));
    EXPECT_EQ(CacheMaintenance::directorySize(cache + "/SMALL"), 800LL * 1024 * 1024 + 5);
    EXPECT_EQ(CacheMaintenance::directorySize(cache + "/none"), 0);
}

TEST_F(CacheMaintenanceTest, ReadsEvictionOrderFromTheCachedBooksDatabase) {
    CachedBookDatabase db;
    int n = 0;
    for (const QString& code : {QStringLiteral("DB500"), QStringLiteral("DB300"), QStringLiteral("DB200")}) {
        test::await(db.insertOrUpdateBook(
            {{"id", code}, {"title", code}, {"sizeMB", 1.0}, {"last_accessed", 1000 + n++}}));
        makeBook(code, code.mid(2).toLongLong());
    }
    const QList<CachedBookRow> rows = test::await(db.getOldestAccessedBooks());
    ASSERT_EQ(rows.value(0).value("id").toString(), QStringLiteral("DB500"));
    test::await(CacheMaintenance::maintainCacheSize(cache, [&db]() -> QCoro::Task<QStringList> {
        QStringList codes;
        const QList<CachedBookRow> all = co_await db.getOldestAccessedBooks();
        for (const auto& row : all)
            codes.append(row.value("id").toString());
        co_return codes;
    }));
    EXPECT_FALSE(exists("DB500"));
    EXPECT_TRUE(exists("DB300"));
    EXPECT_TRUE(exists("DB200"));
}

TEST(BookCacheLocationTest, CacheFilesBelongToTheBookTheirNameStartsWith) {
    const struct {
        const char* file;
        const char* book;
    } cases[] = {
        {"EB1001.zip", "EB1001"},
        {"EB1001.~1a2b3c4d.zip", "EB1001"},
        {"EB1001.zip.part", "EB1001"},
        {"EB1001.~1a2b3c4d.zip.part", "EB1001"},
        {"EB1001.zip.~ff.part", "EB1001"},
        {"A.B.zip", "A.B"},
        {"EB1001.~notascratchmark.zip", "EB1001.~notascratchmark"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookCacheLocation::bookOfCacheFile(QString::fromUtf8(c.file)), QString::fromUtf8(c.book))
            << c.file;
}

// The archive of a book that is downloading lives under the HTTP client's scratch name; the sweep
// of leftovers took "EB1001.~1a2b3c4d" for its book code and deleted it under the running transfer.
TEST_F(CacheMaintenanceTest, SweepKeepsThePinnedBooksScratchArchive) {
    const QStringList files = {"EB1001.~1a2b3c4d.zip", "EB1002.~deadbeef.zip", "EB1003.zip", "EB1004.zip"};
    for (const QString& name : files)
        writeFile(cache + "/" + name, "partial archive");
    BookCachePins::pin("EB1001");
    BookCachePins::pin("EB1003");
    const int removed = test::await(CacheMaintenance::sweepLeftovers(cache));
    BookCachePins::unpin("EB1001");
    BookCachePins::unpin("EB1003");
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(QDir(cache).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"EB1001.~1a2b3c4d.zip", "EB1003.zip"}));
}

// The sweep took names ending in ".part" or holding ".~" and a hexadecimal number for scratch and
// deleted them from book folders, though a book's manifest may give its files any such name. A
// book folder is the book's: neither the sweep nor the size limit deletes a file from it.
TEST_F(CacheMaintenanceTest, ABooksOwnFilesAreNeverSweptWhateverTheirNames) {
    const QStringList bookFiles = {
        "T1/tcontents.~1.fdata",
        "T1/tcontents.~cafe.mp3",
        "T1/intro.part",
        "T1/.0002.fdata.part",
        "T1/tconfig.~1a2b3c4d.fcover",
        "T1/.0003_B.jpg.~ff01.part",
        "T1/folder/bell.~ab.wav",
        "T1/pages.xml",
    };
    for (const QString& path : bookFiles)
        writeFile(cache + "/" + path, "a file of the book");
    writeFile(cache + "/.scratch/T1/0123456789abcdef.part", "scratch");
    const int removed = test::await(CacheMaintenance::sweepLeftovers(cache));
    EXPECT_EQ(removed, 2) << "the scratch file and its emptied folder";
    test::await(CacheMaintenance::maintainCacheSize(
        cache, []() -> QCoro::Task<QStringList> { co_return QStringList{}; }));
    for (const QString& path : bookFiles)
        EXPECT_TRUE(QFileInfo(cache + "/" + path).isFile()) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(cache + "/.scratch/T1"));
}

// Scratch files live in the cache's scratch folder, one folder per book; the sweep deletes those
// of books with no running work, files first, then the emptied folder, and keeps the rest.
TEST_F(CacheMaintenanceTest, SweepReclaimsTheScratchOfBooksWithoutRunningWork) {
    const struct {
        const char* path;
        bool kept;
    } cases[] = {
        {".scratch/EB1001/0123456789abcdef.part", false},
        {".scratch/EB1001/0123456789abcdef.~1a2b.part", false},
        {".scratch/EB1002/fedcba9876543210.part", true}, // EB1002 is downloading now
        {".scratch/stray", false},                       // no book's, so no running work's
        {".notours/notes.txt", false},                   // the cache is ours: an older layout's
        {"EB1001/pages.xml", true},
    };
    for (const auto& c : cases)
        writeFile(cache + "/" + QString::fromLatin1(c.path), "bytes");
    BookCachePins::pin("EB1002");
    test::await(CacheMaintenance::sweepLeftovers(cache));
    BookCachePins::unpin("EB1002");
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(cache + "/" + QString::fromLatin1(c.path)), c.kept) << c.path;
    EXPECT_FALSE(QFileInfo::exists(cache + "/.scratch/EB1001"));
    EXPECT_TRUE(QFileInfo(cache + "/.scratch/EB1002").isDir());
}

// A folder beginning with a dot at the top of the cache, other than the scratch folder and an
// unpack's staging folder, was counted in the cache's size but never deleted: a 1 MiB one stayed
// through every sweep, and the size limit evicted books for bytes it could never free. The cache
// folder is ours alone, so such a folder is what an older layout left, and the sweep reclaims it.
TEST_F(CacheMaintenanceTest, FoldersAnOlderLayoutLeftAtTheTopAreReclaimed) {
    writeFile(cache + "/.thumbnails/large/EB1.png", QByteArray(1024 * 1024, 'x'));
    writeFile(cache + "/.trash/EB2/pages.xml", "old");
    writeFile(cache + "/EB3/pages.xml", "a book");
    const int removed = test::await(CacheMaintenance::sweepLeftovers(cache));
    EXPECT_EQ(removed, 2);
    EXPECT_FALSE(QFileInfo::exists(cache + "/.thumbnails"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/.trash"));
    EXPECT_TRUE(QFileInfo(cache + "/EB3/pages.xml").isFile());
    const CacheMaintenance::Survey after = CacheMaintenance::survey(cache, true);
    EXPECT_EQ(after.totalBytes, 6) << "only the book is left to count";
    EXPECT_TRUE(after.leftovers.isEmpty());
}

// No book code starts with a dot: names beginning with one at the top of the cache are the
// cache's own (its scratch folder, an unpack's staging folder), so a code from the service or a
// row of the cached-books database can never name them.
TEST_F(CacheMaintenanceTest, ACodeStartingWithADotNamesNoBookFolder) {
    for (const QString& code :
         {QStringLiteral(".scratch"), QStringLiteral(".EB1.unpack-aB3dE5"), QStringLiteral(".hidden")}) {
        EXPECT_FALSE(BookCacheLocation::bookFolder(code)) << code.toStdString();
        EXPECT_FALSE(BookCacheLocation::filePath(code, "pages.xml")) << code.toStdString();
    }
    EXPECT_TRUE(BookCacheLocation::bookFolder("EB1001"));
    EXPECT_TRUE(BookCacheLocation::filePath("EB1001", ".0001_B.jpg")) << "file names may start with one";

    makeBook("T500", 500);
    makeBook("T300", 300);
    QDir().mkpath(cache + "/.scratch/T7");
    QFile running(cache + "/.scratch/T7/0123456789abcdef.part");
    ASSERT_TRUE(running.open(QIODevice::WriteOnly));
    ASSERT_TRUE(running.resize(150LL * 1024 * 1024));
    running.close();
    BookCachePins::pin("T7");
    test::await(CacheMaintenance::maintainCacheSize(cache, []() -> QCoro::Task<QStringList> {
        co_return QStringList{".scratch", "T500", "T300"};
    }));
    BookCachePins::unpin("T7");
    EXPECT_TRUE(QFileInfo(running.fileName()).isFile())
        << "a row named like the scratch folder evicts nothing";
    EXPECT_FALSE(exists("T500"));
    EXPECT_TRUE(exists("T300"));
}

TEST_F(CacheMaintenanceTest, IntegrityCheckAcceptsPageElementsWithAttributesAndEitherManifestName) {
    const QByteArray padding(120, ' ');
    struct Case {
        const char* what;
        QString manifestName;
        QByteArray manifest;
        bool extraFile;
        bool valid;
    };
    const QList<Case> cases = {
        {"plain Table2", "pages.xml", "<NewDataSet><Table2><fpage>1</fpage></Table2></NewDataSet>" + padding,
         true, true},
        {"Table2 with attributes", "pages.xml",
         "<NewDataSet><Table2 id=\"1\"><fpage>1</fpage></Table2>" + padding, true, true},
        {"page element", "pages.xml", "<book><page n=\"1\"/></book>" + padding, true, true},
        {"code.xml manifest", "IC.xml", "<NewDataSet><Table2>" + padding, true, true},
        {"only the manifest", "pages.xml", "<NewDataSet><Table2>" + padding, false, false},
        {"99-byte manifest", "pages.xml", QByteArray("<Table2>") + QByteArray(91, ' '), true, false},
        {"no page element", "pages.xml", "<NewDataSet><Table1><pages/></Table1>" + padding, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(cache + "/IC").removeRecursively();
        writeFile(cache + "/IC/" + c.manifestName, c.manifest);
        if (c.extraFile)
            writeFile(cache + "/IC/.0001_B.jpg", "x");
        EXPECT_EQ(test::await(CacheMaintenance::isBookIntegrityValid("IC")), c.valid);
    }
    EXPECT_FALSE(test::await(CacheMaintenance::isBookIntegrityValid("..")));
    EXPECT_FALSE(test::await(CacheMaintenance::isBookIntegrityValid("NOBOOK")));
}

} // namespace
} // namespace lumaret
