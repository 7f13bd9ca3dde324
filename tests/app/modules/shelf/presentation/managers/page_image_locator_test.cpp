/*
 * Tests how page images are named, which server address each page gets, and how a cached copy of a
 * page is found on disk. The lookup searches the book's own folder first and then its .bmk folder,
 * passes over short or corrupt copies and deletes the corrupt ones, and refuses unsafe names. Each
 * test starts from an emptied cache directory, writes files with put(), and compares
 * findCachedImage with the paths put() returned.
 */
#include "modules/shelf/presentation/managers/page_image_locator.h"

#include "modules/shelf/data/services/book_cache_location.h"

#include "tests/app/core/api/test_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Builds a fake image of size bytes: FF D8 at bytes 0 and 1, and FF D9 placed endMarkerFromEnd
// bytes before the end. For example, jpeg(400, 32) puts FF at index 368 and D9 at 369, leaving 30
// filler bytes after them. endMarkerFromEnd must be between 2 and size so that both end bytes land
// inside the array.
QByteArray jpeg(int size, int endMarkerFromEnd = 2) {
    QByteArray bytes(size, 'x');
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    bytes[size - endMarkerFromEnd] = char(0xFF);
    bytes[size - endMarkerFromEnd + 1] = char(0xD9);
    return bytes;
}

class PageImageLocatorTest : public ::testing::Test {
protected:
    // Wipes and recreates the cache directory so that a file written by an earlier test can never
    // be found.
    void SetUp() override {
        QDir(base()).removeRecursively();
        QDir().mkpath(base());
    }
    static QString base() { return BookCacheLocation::directory(); }
    // The returned path is the exact string findCachedImage is expected to return; the results of
    // open and write are not checked.
    static QString put(const QString& folder, const QString& name, const QByteArray& bytes) {
        QDir().mkpath(base() + "/" + folder);
        const QString path = base() + "/" + folder + "/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // Every address expected from urlForPage below starts with this server URL.
    test::TestSettings settings{QJsonObject{{"pageImageServerUrl", "http://127.0.0.1:7000/images"}}};
};

// Index 9 becomes page number 10, padded to four digits; 9999 gives five digits, so the padding
// never truncates. A space in the book id is percent-encoded. A query whose pBookPage names a
// different file adds that name after the _B name.
TEST_F(PageImageLocatorTest, namesAndAddressesOfPages) {
    EXPECT_EQ(PageImageLocator::imageName(0), ".0001_B.jpg");
    EXPECT_EQ(PageImageLocator::imageName(9), ".0010_B.jpg");
    EXPECT_EQ(PageImageLocator::imageName(9999), ".10000_B.jpg");
    EXPECT_EQ(PageImageLocator::urlForPage("B1", 0), "http://127.0.0.1:7000/images/bmo/B1.bmk/.0001_B.jpg");
    EXPECT_EQ(PageImageLocator::urlForPage("B 1", 2),
              "http://127.0.0.1:7000/images/bmo/B%201.bmk/.0003_B.jpg");
    EXPECT_EQ(PageImageLocator::candidateNames(0, PageImageLocator::urlForPage("B1", 0)),
              (QStringList{".0001_B.jpg", ".0001_B.jpg"}));
    EXPECT_EQ(
        PageImageLocator::candidateNames(4, "http://h/wDrowload.aspx?pBook=B1&pBookPage=.0005_S.jpg&pUser=9"),
        (QStringList{".0005_B.jpg", ".0005_S.jpg"}));
    EXPECT_EQ(PageImageLocator::folderNames("B1"), (QStringList{"B1", "B1.bmk"}));
}

// No copy gives nullopt, a .bmk copy alone is found, and the book's own folder wins once both
// exist.
TEST_F(PageImageLocatorTest, searchTakesTheBookFolderFirstThenTheBmkFolder) {
    const QString url = PageImageLocator::urlForPage("B1", 0);
    EXPECT_EQ(PageImageLocator::findCachedImage(base(), "B1", 0, url), std::nullopt);
    const QString bmk = put("B1.bmk", ".0001_B.jpg", jpeg(200));
    EXPECT_EQ(PageImageLocator::findCachedImage(base(), "B1", 0, url), bmk);
    const QString own = put("B1", ".0001_B.jpg", jpeg(200));
    EXPECT_EQ(PageImageLocator::findCachedImage(base(), "B1", 0, url), own);
    EXPECT_EQ(PageImageLocator::findCachedImage(QString(), "B1", 0, url), std::nullopt)
        << "without a base path the server image is shown";
}

// A copy is used only when it is over 100 bytes and has both markers; an end marker 32 bytes from
// the end still passes, but one 40 bytes from the end does not. Page index 2 maps to .0003_B.jpg.
TEST_F(PageImageLocatorTest, shortAndCorruptCopiesAreNotShownAndCorruptOnesAreDeleted) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool used;
        bool kept;
    };
    const Case cases[] = {
        {"100 bytes: too short, kept for the prefetch to replace", jpeg(100), false, true},
        {"101 bytes with both markers", jpeg(101), true, true},
        {"end marker 32 bytes before the end", jpeg(400, 32), true, true},
        {"end marker 40 bytes before the end", jpeg(400, 40), false, false},
        {"no start marker", QByteArray(300, 'x'), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = put("B3", ".0003_B.jpg", c.bytes);
        const std::optional<QString> found =
            PageImageLocator::findCachedImage(base(), "B3", 2, PageImageLocator::urlForPage("B3", 2));
        EXPECT_EQ(found.has_value(), c.used);
        EXPECT_EQ(QFileInfo::exists(path), c.kept);
        // Removed after each case so that the next case sees only its own bytes.
        QFile::remove(path);
    }
}

// An encoded ../ in pBookPage and a book id of ".." both give nullopt, even though a valid image
// exists in B4.
TEST_F(PageImageLocatorTest, unsafeNamesFromAnAddressNeverBecomePaths) {
    put("B4", "secret.jpg", jpeg(300));
    const std::optional<QString> found = PageImageLocator::findCachedImage(
        base(), "B4", 0, "http://h/wDrowload.aspx?pBook=B4&pBookPage=..%2FB4%2Fsecret.jpg");
    EXPECT_EQ(found, std::nullopt);
    EXPECT_EQ(PageImageLocator::findCachedImage(base(), "..", 0, "http://h/x/.0001_B.jpg"), std::nullopt);
}

} // namespace
} // namespace lumaret
