/*
 * Exercises BookReaderController's page-map loading, book pinning, bookmarks and annotation
 * loading, first against book files written on disk and then once against a sample service. Each
 * test writes a manifest or cache file into the book's folder through ReaderServices. It then
 * opens a controller with a connectivity callback, awaits parseBookXml or a load method, and
 * checks the controller's reactive fields. The cache tests depend on call order: a first parse
 * writes metadata.json, the manifest is then deleted, and a second controller must rebuild the
 * same pageMetadata from the cache alone.
 */
#include "modules/shelf/presentation/controllers/book_reader_controller.h"

#include "modules/shelf/data/services/book_cache_pins.h"
#include "modules/shelf/presentation/managers/page_map_codec.h"

#include "tests/app/modules/shelf/presentation/reader_services.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// A manifest that mixes every form the first test checks. It has a Table2 that would be a page on
// its own, a page with both an fpage attribute and an fpage child, and a chapter nesting p2, whose
// fdata is split by a CDATA section. It also nests p3 inside p2. Only the three page elements
// count, in document order.
const QByteArray kManifest = R"(<?xml version="1.0"?>
<NewDataSet>
  <Table1><fcover>tconfig.fcover</fcover></Table1>
  <Table2 fpage="1"><fdata>.0001.fdata</fdata></Table2>
  <page fpage="attr" id="p1"><fpage>1</fpage><fdata>.0001.fdata</fdata><fsections>.0001.fsections</fsections></page>
  <chapter><page id="p2"><fdata>two<![CDATA[.fdata]]></fdata><page id="p3"/></page></chapter>
</NewDataSet>)";

// Builds the smallest record a controller needs. f10 carries the book code: the pin test shows an
// empty code stays empty as bookId and a missing f10 becomes unknown.
BookRecord record(const QString& code) {
    return BookRecord(QJsonObject{{"f10", code}, {"f04", "A book"}});
}

// The reader over a book service that does not answer: page maps come only from the cache.
class OfflineReaderTest : public ::testing::Test {
protected:
    // The connectivity callback answers at once with the given flag. False is what selects
    // kOfflineMessage in the broken-map table.
    std::unique_ptr<BookReaderController> open(const QString& code, bool online = true) {
        return std::make_unique<BookReaderController>(record(code),
                                                      [online]() -> QCoro::Task<bool> { co_return online; });
    }
    // Fetches through this base URL fail, so each test in this fixture writes what the reader
    // needs into the book folder itself.
    test::ReaderServices services{QStringLiteral("http://127.0.0.1:9")};
};

TEST_F(OfflineReaderTest, pageMapFromTheManifestKeepsPageElementsInDocumentOrderAndCachesIt) {
    test::ReaderServices::writeBookFile("B1", "pages.xml", kManifest);
    auto reader = open("B1");
    const std::optional<int> count = test::await(reader->parseBookXml());
    // The count is 3 because p1, p2 and p3 are page elements and Table1 and Table2 are not; p3
    // counts even though it sits inside p2.
    ASSERT_EQ(count, 3) << "nested page elements count, Table2 does not when page elements exist";
    EXPECT_EQ(reader->totalPages, 3);
    EXPECT_EQ(reader->manifestPageCount.value(), 3);
    EXPECT_EQ(reader->parsedPageCount.value(), 3);
    EXPECT_EQ(reader->pageMetadata[0].value("id"), "p1");
    EXPECT_EQ(reader->pageMetadata[0].value("fpage"), "1") << "the child element wins over the attribute";
    EXPECT_EQ(reader->pageMetadata[0].value("fsections"), ".0001.fsections");
    // The CDATA section joins the text around it, giving two.fdata.
    EXPECT_EQ(reader->pageMetadata[1].value("fdata"), "two.fdata");
    EXPECT_EQ(reader->pageMetadata[2].value("id"), "p3");

    // The next opening reads the cached map alone: no manifest, no network.
    ASSERT_TRUE(QFile::remove(test::ReaderServices::bookFile("B1", "pages.xml")));
    auto again = open("B1");
    ASSERT_EQ(test::await(again->parseBookXml()), 3);
    // Comparing the whole list checks that every key and value survives the cache round trip, not
    // only the count.
    EXPECT_EQ(again->pageMetadata, reader->pageMetadata);
}

// With no page element anywhere, each Table2 becomes one page in document order, here 2.
TEST_F(OfflineReaderTest, table2ElementsAreThePagesWhenThereIsNoPageElement) {
    test::ReaderServices::writeBookFile(
        "B2", "pages.xml",
        "<NewDataSet><Table2><fpage>1</fpage></Table2><Table2><fpage>2</fpage><fdata>.0002.fdata</fdata>"
        "</Table2></NewDataSet>");
    auto reader = open("B2");
    ASSERT_EQ(test::await(reader->parseBookXml()), 2);
    EXPECT_EQ(reader->pageMetadata[1].value("fdata"), ".0002.fdata");
}

TEST_F(OfflineReaderTest, aManifestWithoutPagesAnswersZeroAndIsNotCached) {
    test::ReaderServices::writeBookFile("B3", "pages.xml", "<NewDataSet><Table1/></NewDataSet>");
    auto reader = open("B3");
    // A manifest that parses but yields no pages answers 0 rather than nullopt.
    EXPECT_EQ(test::await(reader->parseBookXml()), 0);
    EXPECT_FALSE(QFileInfo::exists(test::ReaderServices::bookFile("B3", "metadata.json")));
}

// Each case seeds the folder with an optional metadata.json and pages.xml, then checks the
// returned count, loadError and the files left behind.
TEST_F(OfflineReaderTest, brokenPageMapsGiveAClearErrorAndAreFetchedAgainNextTime) {
    struct Case {
        const char* name;
        QByteArray metadata; // empty: no metadata.json
        QByteArray manifest; // empty: no pages.xml
        bool online;
        std::optional<int> pages;
        const char* loadError; // nullptr: none
    };
    // A broken cache with a good manifest must give 3 pages and no error. A case with no usable
    // manifest gives nullopt, with kServerMessage when the callback says online and
    // kOfflineMessage when it does not.
    const Case cases[] = {
        {"truncated metadata.json falls back to the manifest", R"({"0": {"fdata": ".00)", kManifest, true, 3,
         nullptr},
        {"member that is not a page index", R"({"zero": {}})", kManifest, true, 3, nullptr},
        {"entry that is not an object", R"({"0": 5})", kManifest, true, 3, nullptr},
        {"metadata that is not an object", "[1,2]", kManifest, true, 3, nullptr},
        // Page numbers other than 0..n-1 are a broken cache, not a book with missing pages.
        {"pages numbered from 1", R"({"1": {}, "2": {}, "3": {}})", kManifest, true, 3, nullptr},
        {"a page missing in the middle", R"({"0": {}, "1": {}, "3": {}})", kManifest, true, 3, nullptr},
        {"a page twice", R"({"0": {}, "1": {}, "1": {}})", kManifest, true, 3, nullptr},
        {"an index with a leading zero", R"({"0": {}, "01": {}})", kManifest, true, 3, nullptr},
        {"truncated manifest, server down",
         {},
         kManifest.left(kManifest.size() / 2),
         true,
         std::nullopt,
         BookReaderController::kServerMessage},
        {"html error page as manifest",
         {},
         "<html><body>Service Unavailable",
         true,
         std::nullopt,
         BookReaderController::kServerMessage},
        {"nothing cached, network present", {}, {}, true, std::nullopt, BookReaderController::kServerMessage},
        {"nothing cached, no network", {}, {}, false, std::nullopt, BookReaderController::kOfflineMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("BRK");
        // Every case shares the code BRK, so the folder is cleared to keep the previous case's
        // files from satisfying this one.
        QDir(*BookCacheLocation::bookFolder(code)).removeRecursively();
        if (!c.metadata.isEmpty())
            test::ReaderServices::writeBookFile(code, "metadata.json", c.metadata);
        if (!c.manifest.isEmpty())
            test::ReaderServices::writeBookFile(code, "pages.xml", c.manifest);
        auto reader = open(code, c.online);
        EXPECT_EQ(test::await(reader->parseBookXml()), c.pages);
        if (c.loadError)
            EXPECT_EQ(reader->loadError, QString::fromUtf8(c.loadError));
        else
            EXPECT_FALSE(reader->loadError.has_value());
        // A nullopt count is the failure branch: the manifest must be gone and pageMetadata empty.
        if (!c.pages) {
            EXPECT_FALSE(QFileInfo::exists(test::ReaderServices::bookFile(code, "pages.xml")))
                << "a broken manifest is deleted so the next opening fetches it again";
            EXPECT_TRUE(reader->pageMetadata.isEmpty());
        } else {
            // The broken cache file was replaced by a good one.
            const QByteArray rewritten = [&] {
                QFile f(test::ReaderServices::bookFile(code, "metadata.json"));
                f.open(QIODevice::ReadOnly);
                return f.readAll();
            }();
            // Decodes the file left on disk and compares its entry count with the case's page
            // count, 3 in every success case.
            EXPECT_EQ(PageMapCodec::decodeMetadata(rewritten).size(), *c.pages);
        }
    }
}

// What the manifest said comes back from the cache unchanged, U+FEFF leading a value included.
TEST_F(OfflineReaderTest, theCachedPageMapGivesBackExactlyWhatTheManifestSaid) {
    // The manifest packs hard cases: a leading U+FEFF in an attribute and in a child element,
    // quotes, a backslash, an escaped less-than, a tab, multi-byte UTF-8 text and a character
    // reference. The literal is split after each \xBF so the following a or 9 is not read as more
    // hex digits of the escape.
    test::ReaderServices::writeBookFile(
        "BOM", "pages.xml",
        "<r><page n=\"\xEF\xBB\xBF"
        "a\"><fpage>\xEF\xBB\xBF"
        "9</fpage><fdata>\"q\" \\ &lt;\t\xE0\xB8\x81</fdata>"
        "<fmini>\xF0\x9F\x93\x96</fmini></page><page><fsections>x&#xD;y</fsections></page></r>");
    auto reader = open("BOM");
    ASSERT_EQ(test::await(reader->parseBookXml()), 2);
    EXPECT_EQ(reader->pageMetadata[0].value("fpage"), QStringLiteral("\uFEFF"
                                                                     "9"));
    EXPECT_EQ(reader->pageMetadata[0].value("n"), QStringLiteral("\uFEFF"
                                                                 "a"));
    EXPECT_EQ(reader->pageMetadata[0].value("fdata"), QStringLiteral("\"q\" \\ <\tก"));
    // The &#xD; reference must come back as a real carriage return.
    EXPECT_EQ(reader->pageMetadata[1].value("fsections"), QStringLiteral("x\ry"));

    ASSERT_TRUE(QFile::remove(test::ReaderServices::bookFile("BOM", "pages.xml")));
    auto again = open("BOM");
    ASSERT_EQ(test::await(again->parseBookXml()), 2);
    EXPECT_EQ(again->pageMetadata, reader->pageMetadata);
    // The leading U+FEFF is still there after the cache round trip, not stripped as a byte order
    // mark.
    EXPECT_EQ(again->pageMetadata[0].value("fpage"), QStringLiteral("\uFEFF"
                                                                    "9"));
}

// The pin lasts exactly as long as the controller: leaving the inner scope destroys it, and the
// pin goes with it.
TEST_F(OfflineReaderTest, theOpenBookIsPinnedForTheControllersLife) {
    {
        auto reader = open("PIN1");
        EXPECT_TRUE(BookCachePins::isPinned("PIN1"));
    }
    EXPECT_FALSE(BookCachePins::isPinned("PIN1"));
    // open({}) passes an empty code; only a record with no f10 at all reports unknown.
    EXPECT_EQ(open({})->bookId(), "") << "an empty code stays empty";
    auto unknown = std::make_unique<BookReaderController>(BookRecord(QJsonObject{{"f04", "no code"}}));
    EXPECT_EQ(unknown->bookId(), "unknown");
}

TEST_F(OfflineReaderTest, bookmarkToggledTwiceLeavesNoRowAndTheCountWhereItWas) {
    auto reader = open("BM1");
    test::await(reader->refreshBadgeCounts());
    // Reads the badge first so the test holds for any bookmarks the store already counts.
    const int before = reader->badgeCounts.value().value("bookmarks");
    int changes = 0;
    // Counts changed signals; each of the two toggles must emit exactly one.
    QObject::connect(reader.get(), &BookReaderController::changed, [&] { ++changes; });

    test::await(reader->toggleBookmark(4));
    EXPECT_TRUE(reader->bookmarkedPages.value().contains(4));
    EXPECT_EQ(reader->badgeCounts.value().value("bookmarks"), before + 1);
    // A new opening of the book reads the stored bookmark.
    auto reopened = open("BM1");
    test::await(reopened->loadBookmarksFromDB());
    EXPECT_EQ(reopened->bookmarkedPages.value(), QSet<int>{4});

    test::await(reader->toggleBookmark(4));
    EXPECT_FALSE(reader->bookmarkedPages.value().contains(4));
    EXPECT_EQ(reader->badgeCounts.value().value("bookmarks"), before);
    // Checks the store directly: the second toggle deleted the row, not only the in-memory set.
    EXPECT_TRUE(test::await(services.notes->getBookmarksForBook("BM1")).isEmpty());
    EXPECT_EQ(changes, 2);
}

// Rows stored under a page the book does not have (a shorter edition, another device's rows) stay
// under their own index: moved onto the first or last page they would show on a page they were
// never made on, and a bookmark toggled there would miss the row it shows.
TEST_F(OfflineReaderTest, annotationsLoadPerPageSkippingBadRowsAndKeepingTheirStoredIndexes) {
    test::ReaderServices::writeBookFile("HL1", "pages.xml", kManifest);
    auto reader = open("HL1");
    ASSERT_EQ(test::await(reader->parseBookXml()), 3);
    // One valid stroke, serialised as a compact JSON array of HighlightLine objects, the form the
    // good rows take.
    const QByteArray stroke =
        QJsonDocument(
            QJsonArray{HighlightLine{{QPointF(0.1, 0.2), QPointF(0.3, 0.4)}, QColor(255, 235, 59, 128), 15}
                           .toJson()})
            .toJson(QJsonDocument::Compact);
    test::await(services.notes->insertHighlight("HL1", 1, QString::fromUtf8(stroke)));
    test::await(services.notes->insertHighlight("HL1", 1, QString::fromUtf8(stroke)));
    // Two more rows on page 1: one whose points field has the wrong type and one that is not JSON.
    // Both must be skipped without failing the load.
    test::await(services.notes->insertHighlight("HL1", 1, QStringLiteral("[{\"points\": 3}]")));
    test::await(services.notes->insertHighlight("HL1", 1, QStringLiteral("not json")));
    // Page 40, note page -3 and bookmark 17 all lie outside the 3-page book.
    test::await(services.notes->insertHighlight("HL1", 40, QString::fromUtf8(stroke)));
    test::await(services.notes->insertNote("HL1", 0, QStringLiteral("first")));
    test::await(services.notes->insertNote("HL1", -3, QStringLiteral("before the book")));
    test::await(services.notes->addBookmark("HL1", 2));
    test::await(services.notes->addBookmark("HL1", 17));

    test::await(reader->loadNotesFromDB());
    test::await(reader->loadBookmarksFromDB());
    test::await(reader->loadHighlightsFromDB());

    ASSERT_EQ(reader->pageHighlights.value(1).size(), 2)
        << "both good rows of the page, the bad ones skipped";
    EXPECT_EQ(reader->pageHighlights.value(1)[0].points[1], QPointF(0.3, 0.4));
    EXPECT_EQ(reader->pageHighlights.value(1)[0].color.alpha(), 128);
    // Page 2 is the last page; its empty list shows no out-of-range row was moved onto it.
    EXPECT_EQ(reader->pageHighlights.value(2).size(), 0) << "the last page has no strokes of its own";
    EXPECT_EQ(reader->pageHighlights.value(40).size(), 1) << "a row past the end keeps its page";
    EXPECT_EQ(reader->pageNotes.value().value(0).size(), 1);
    ASSERT_EQ(reader->pageNotes.value().value(-3).size(), 1) << "a row before the book keeps its page";
    EXPECT_EQ(reader->pageNotes.value().value(-3)[0].value("content"), "before the book");
    EXPECT_EQ(reader->bookmarkedPages.value(), (QSet<int>{2, 17}));

    // The last page's bookmark toggles its own row; the one past the end stays stored.
    test::await(reader->toggleBookmark(2));
    // Only page 2's row was removed; the row for 17 is untouched.
    EXPECT_EQ(test::await(services.notes->getBookmarksForBook("HL1")), QList<int>{17});
    // The badge counts stored rows: 5 highlights, the two good and two bad rows of page 1 plus the
    // one on page 40, and both notes.
    EXPECT_EQ(reader->badgeCounts.value().value("highlights"), 5);
    EXPECT_EQ(reader->badgeCounts.value().value("notes"), 2);
    EXPECT_EQ(reader->badgeCounts.value().value("sound"), 0);
}

// The reader against the sample service: the manifest comes over the network.
class OnlineReaderTest : public ::testing::Test {
protected:
    // Stops the test early with the service's own error text if the sample service could not
    // start.
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString(); }
    test::SampleService server;
    test::ReaderServices services{server.baseUrl()};
};

TEST_F(OnlineReaderTest, theBookCodeManifestServesWhenPagesXmlIsMissing) {
    // Answers 404 to the request for pages.xml, so the controller must fall back to the book-code
    // manifest.
    ASSERT_TRUE(server.setMisbehaviour(
        {.path = "/files", .mode = "status", .count = 0, .status = 404, .contains = "pBookPage=pages.xml"}));
    BookReaderController reader(record("EB1001"));
    EXPECT_EQ(test::await(reader.parseBookXml()), 8);
    EXPECT_EQ(reader.pageMetadata[7].value("fdata"), ".0008.fdata");
    // Two requests on /files: the failed pages.xml and then the book-code manifest.
    EXPECT_EQ(server.requests("/files").size(), 2);
    // A map fetched over the network is cached just as one from a local manifest is.
    EXPECT_TRUE(QFileInfo::exists(test::ReaderServices::bookFile("EB1001", "metadata.json")));
}

} // namespace
} // namespace lumaret
