/*
 * Tests which page files SlidingPrefetchManager downloads, in what order and at what priority: for
 * the first page, for a sliding window of pages ahead, when re-asking short files, when reading a
 * sections file, and during a whole-book download run in batches that ends with a completion mark.
 * The fixture replaces the download with a fetch that writes files from a table into book folder
 * P1 and records each request. FakeClock advances itself, so the manager's pauses return at once
 * and stay countable through sleeps(). The active flag is what the manager's is-the-page-open
 * callback returns.
 */
#include "modules/shelf/presentation/managers/sliding_prefetch_manager.h"

#include "modules/shelf/data/services/book_cache_location.h"

#include "platform/async/fake_clock.h"

#include "tests/support/await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

namespace lumaret {
namespace {

struct Asked {
    QString name;
    DownloadPriority priority;
    // The defaulted comparison lets whole vectors of requests be compared in EXPECT_EQ.
    bool operator==(const Asked&) const = default;
};

// Lets gtest print a request as name@priority when an expectation fails.
std::ostream& operator<<(std::ostream& out, const Asked& a) {
    return out << a.name.toStdString() << "@" << downloadPriorityName(a.priority).toStdString();
}

// A download queue that answers at once from a table of file contents; names missing from the
// table fail. Records every request with its priority.
class PrefetchManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without auto-advance, every pause in the manager would wait on a clock that never moves.
        clock.setAutoAdvance(true);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }
    // Dereferences the optional without checking it, assuming that "P1" always has a folder.
    static QString folder() { return *BookCacheLocation::bookFolder("P1"); }

    SlidingPrefetchManager::Dependencies dependencies() {
        SlidingPrefetchManager::Dependencies d;
        // Records the request before checking it, so failed requests are counted too. A name
        // missing from files or listed in failing fails. Otherwise the file is written, and a
        // second request for a name in repaired writes the repaired bytes instead.
        d.fetch = [this](QString, QString name, DownloadPriority priority) -> QCoro::Task<DownloadResult> {
            asked.push_back({name, priority});
            auto found = files.find(name);
            if (found == files.end() || failing.contains(name))
                co_return DownloadResult::failure();
            const QString path = folder() + "/" + name;
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // A second request of a file brings the real one (it was short on disk before).
            file.write(served.contains(name) && repaired.contains(name) ? repaired[name] : found->second);
            file.close();
            served.insert(name);
            co_return DownloadResult{path, false};
        };
        // Records each completion mark so tests can check that it came once, or never.
        d.markFullyDownloaded = [this](QString bookId, int total) -> QCoro::Task<> {
            marks.push_back({bookId, total});
            co_return;
        };
        return d;
    }
    // The callback reads active at each call, so setting active to false stops a manager that is
    // already running; lowEnd shortens the window.
    std::unique_ptr<SlidingPrefetchManager> make(bool lowEnd = false) {
        return std::make_unique<SlidingPrefetchManager>(
            "P1", pages, [this] { return active; }, dependencies(), lowEnd);
    }
    // Pages 0..count-1, each with an image and a data file; the named pages also a sections file.
    void book(int count, QSet<int> withSections = {}) {
        for (int p = 0; p < count; ++p) {
            // Page p gets file number p + 1, padded to four digits: p = 0 gives ".0001".
            const QString n = QString::number(p + 1).rightJustified(4, '0');
            PageEntry entry{{"fdata", "." + n + ".fdata"}};
            // 150 bytes is above the 100-byte threshold that makes an image count as short.
            files["." + n + "_B.jpg"] = QByteArray(150, 'j');
            files["." + n + ".fdata"] = QByteArray(150, 'd');
            if (withSections.contains(p)) {
                entry.insert("fsections", "." + n + ".fsections");
                // The one sections line names bell.wav, so each page with sections also queues
                // tcontents.bell.wav.fdata.
                files["." + n + ".fsections"] = "1:bell.wav:SOUND:100,100#200,100#200,200#100,200\n";
                files["tcontents.bell.wav.fdata"] = QByteArray(500, 'm');
            }
            pages.insert(p, entry);
        }
    }
    QList<QString> namesAsked() const {
        QList<QString> names;
        for (const Asked& a : asked)
            names.append(a.name);
        return names;
    }

    FakeClock clock;
    ScopedOverride<Clock> clockOverride{clock};
    PageMap pages;
    std::map<QString, QByteArray> files;
    // Bytes a second fetch of a name serves in place of the first, short copy.
    QMap<QString, QByteArray> repaired;
    // Names already served once, which is how fetch tells a first request from a repeat.
    QSet<QString> served;
    QSet<QString> failing;
    std::vector<Asked> asked;
    std::vector<std::pair<QString, int>> marks;
    bool active = true;
};

// Page 0 asks for its data, then its sections, then the sections' media at low priority, and its
// image last. A second call asks for nothing.
TEST_F(PrefetchManagerTest, firstPageAsksItsThreeFilesAtHighPriorityAndQueuesItsMedia) {
    book(3, {0});
    auto manager = make();
    test::await(manager->prefetchPage());
    const std::vector<Asked> expected{{".0001.fdata", DownloadPriority::high},
                                      {".0001.fsections", DownloadPriority::high},
                                      {"tcontents.bell.wav.fdata", DownloadPriority::low},
                                      {".0001_B.jpg", DownloadPriority::high}};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(manager->prefetchedPages(), QSet<int>{0});
    asked.clear();
    test::await(manager->prefetchPage());
    EXPECT_TRUE(asked.empty()) << "page 0 is fetched once per opening";
}

// From page 2 the window covers pages 2 to 12, which is 11 pages and 22 requests. Only page 2 is
// high, and each of the 10 following pages is followed by a 50 pause.
TEST_F(PrefetchManagerTest, windowFetchesTheCurrentPageHighThenTheNextTenLowOneAfterAnother) {
    book(15);
    auto manager = make();
    test::await(manager->prefetchSlidingWindow(2));
    ASSERT_EQ(asked.size(), 22u) << "pages 2 to 12, image then data";
    EXPECT_EQ(asked[0], (Asked{".0003_B.jpg", DownloadPriority::high}));
    EXPECT_EQ(asked[1], (Asked{".0003.fdata", DownloadPriority::high}));
    EXPECT_EQ(asked[2], (Asked{".0004_B.jpg", DownloadPriority::low}));
    EXPECT_EQ(asked[21], (Asked{".0013.fdata", DownloadPriority::low}));
    EXPECT_EQ(clock.sleeps().count(50), 10) << "a pause after each page after the current one";
    EXPECT_EQ(manager->prefetchedPages().size(), 11);

    // A later window passes over pages already fetched, without pauses.
    asked.clear();
    // Pages 4 to 12 were fetched already, so only pages 13 and 14 (files .0014 and .0015) are
    // asked, and the book ends there.
    test::await(manager->prefetchSlidingWindow(4));
    EXPECT_EQ(namesAsked(), (QList<QString>{".0014_B.jpg", ".0014.fdata", ".0015_B.jpg", ".0015.fdata"}));

    // The last page's window is that page only; low-end devices look three pages ahead.
    asked.clear();
    auto last = make();
    test::await(last->prefetchSlidingWindow(14));
    EXPECT_EQ(namesAsked(), (QList<QString>{".0015_B.jpg", ".0015.fdata"}));
    asked.clear();
    auto lowEnd = make(true);
    test::await(lowEnd->prefetchSlidingWindow(0));
    // A low-end window from page 0 covers pages 0 to 3.
    EXPECT_EQ(lowEnd->prefetchedPages(), (QSet<int>{0, 1, 2, 3}));
}

// Page 2 has no entry, so nothing is asked for it; with active false the window asks for nothing
// at all.
TEST_F(PrefetchManagerTest, windowSkipsPagesWithoutAnEntryAndStopsWhenThePageCloses) {
    book(6);
    pages.remove(2);
    auto manager = make();
    test::await(manager->prefetchSlidingWindow(1));
    EXPECT_FALSE(namesAsked().contains(".0003_B.jpg"));
    EXPECT_FALSE(manager->prefetchedPages().contains(2));

    asked.clear();
    auto closing = make();
    active = false;
    test::await(closing->prefetchSlidingWindow(0));
    EXPECT_TRUE(asked.empty());
}

// An image of 99 bytes is re-asked but one of 100 is not; a sections file of 5 bytes is re-asked
// but one of 10 is not. The last request for the name is always high priority.
TEST_F(PrefetchManagerTest, filesTooShortAreDeletedAndAskedOnceMoreAtHighPriority) {
    struct Case {
        const char* name;
        QByteArray first;
        bool askedAgain;
    };
    const Case cases[] = {
        {".0001_B.jpg", QByteArray(99, 'j'), true},
        {".0001_B.jpg", QByteArray(100, 'j'), false},
        {".0001.fsections", QByteArray(5, 's'), true},
        {".0001.fsections", QByteArray(10, 's'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.first.size()) + " bytes");
        // Each case resets every piece of state that fetch reads, so that served from one case
        // cannot trigger repaired bytes in the next.
        pages = {{0, {{"fsections", ".0001.fsections"}}}};
        files = {{".0001_B.jpg", QByteArray(150, 'j')}, {".0001.fsections", "\n"}};
        files[c.name] = c.first;
        repaired = {{c.name, QByteArray(200, '\n')}};
        served.clear();
        asked.clear();
        auto manager = make();
        test::await(manager->prefetchPage());
        const long requests =
            std::count_if(asked.begin(), asked.end(), [&](const Asked& a) { return a.name == c.name; });
        EXPECT_EQ(requests, c.askedAgain ? 2 : 1);
        auto last =
            std::find_if(asked.rbegin(), asked.rend(), [&](const Asked& a) { return a.name == c.name; });
        EXPECT_EQ(last->priority, DownloadPriority::high);
    }
}

TEST_F(PrefetchManagerTest, aRejectedMediaLineDeletesTheSectionsFileAfterQueuingTheLinesBeforeIt) {
    pages = {{0, {{"fsections", ".0001.fsections"}}}};
    files = {
        {".0001_B.jpg", QByteArray(150, 'j')},
        {".0001.fsections", "1:bell.wav:SOUND:1,1#2,1#2,2#1,2\nbroken line\n2:chime.wav:SOUND:1,1#2,2\n"}};
    auto manager = make();
    test::await(manager->prefetchPage());
    EXPECT_TRUE(namesAsked().contains("tcontents.bell.wav.fdata"));
    EXPECT_FALSE(namesAsked().contains("tcontents.chime.wav.fdata"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/.0001.fsections"));
}

// 25 pages in batches of 10 end at pages 10, 20 and 25, giving progress 0.4, 0.8 and 1.0 and three
// pauses of 300. Every request is low priority, and the book is marked once, with a total of 25.
TEST_F(PrefetchManagerTest, wholeBookRunsInBatchesOfTenAndMarksTheBookAtTheEnd) {
    book(25, {3});
    auto manager = make();
    QList<double> progress;
    manager->fullDownloadProgress.subscribe(manager.get(), [&](double v) { progress.append(v); });
    manager->startFullBookDownload(25);
    EXPECT_TRUE(manager->isFullDownloading.value());
    manager->startFullBookDownload(25); // ignored while running
    ASSERT_TRUE(test::spinUntil([&] { return !manager->isFullDownloading.value(); }));
    EXPECT_EQ(progress, (QList<double>{0.4, 0.8, 1.0}));
    EXPECT_EQ(marks, (std::vector<std::pair<QString, int>>{{"P1", 25}}));
    EXPECT_EQ(clock.sleeps().count(300), 3);
    for (const Asked& a : asked)
        EXPECT_EQ(a.priority, DownloadPriority::low) << a;
    EXPECT_EQ(namesAsked().count(".0025_B.jpg"), 1);
    EXPECT_TRUE(namesAsked().contains("tcontents.bell.wav.fdata"));

    // After it ended, a new start begins again from page 0.
    asked.clear();
    // This restart is accepted only because the earlier run has ended; its first image being asked
    // again shows it started over from page 0.
    manager->startFullBookDownload(25);
    ASSERT_TRUE(test::spinUntil([&] { return !manager->isFullDownloading.value(); }));
    EXPECT_EQ(namesAsked().count(".0001_B.jpg"), 1);
}

// A single failed file, whether image, data or media, withholds the mark, yet progress still
// reaches 1.0.
TEST_F(PrefetchManagerTest, wholeBookWithOneMissingFileIsNotMarked) {
    struct Case {
        const char* name;
        QString failing;
    };
    const Case cases[] = {{"a page image", ".0007_B.jpg"},
                          {"a page data file", ".0012.fdata"},
                          {"a media file", "tcontents.bell.wav.fdata"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.clear();
        files.clear();
        marks.clear();
        book(12, {3});
        failing = {c.failing};
        auto manager = make();
        manager->startFullBookDownload(12);
        ASSERT_TRUE(test::spinUntil([&] { return !manager->isFullDownloading.value(); }));
        EXPECT_TRUE(marks.empty());
        EXPECT_EQ(manager->fullDownloadProgress.value(), 1.0);
    }
}

// With zero pages the download never starts running and progress is 1.0 at once.
TEST_F(PrefetchManagerTest, wholeBookEndsWithoutMarkForNoPagesOrAClosedPage) {
    book(30);
    auto empty = make();
    empty->startFullBookDownload(0);
    EXPECT_FALSE(empty->isFullDownloading.value());
    EXPECT_EQ(empty->fullDownloadProgress.value(), 1.0);

    auto closing = make();
    closing->startFullBookDownload(30);
    // The reading page closes after the first batch.
    ASSERT_TRUE(test::spinUntil([&] { return closing->fullDownloadProgress.value() > 0; }));
    active = false;
    ASSERT_TRUE(test::spinUntil([&] { return !closing->isFullDownloading.value(); }));
    EXPECT_TRUE(marks.empty());
    // A full run asks for at least 60 files (30 pages with an image and a data file each), so
    // fewer shows the run stopped early.
    EXPECT_LT(namesAsked().count(), 60);
}

} // namespace
} // namespace lumaret
