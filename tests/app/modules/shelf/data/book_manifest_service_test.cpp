#include "modules/shelf/data/services/book_manifest_service.h"

#include "platform/async/clock.h"
#include "tests/support/await.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace lumaret;

namespace {

// A manifest of `pages` Table2 records numbered 1..pages; `lastPage` replaces the last number.
QByteArray manifest(int pages, const QString& lastPage = {}, const QString& extra = {}) {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet>") + extra;
    for (int i = 1; i <= pages; ++i) {
        const QString number = (i == pages && !lastPage.isNull()) ? lastPage : QString::number(i);
        xml += QStringLiteral("<Table2><fpage>%1</fpage><fdata>p%1.fdata</fdata><fmini></fmini>"
                              "<fsections>p%1.fsections</fsections></Table2>")
                   .arg(number);
    }
    return (xml + QStringLiteral("</NewDataSet>")).toUtf8();
}

TEST(ManifestParse, PageCountFollowsTheLastPageNumber) {
    const struct {
        const char* what;
        QByteArray xml;
        int expected;
    } cases[] = {
        {"120 pages", manifest(120), 120},
        {"last page says 118", manifest(120, "118"), 118},
        {"last page says 0", manifest(120, "0"), 120},
        {"last page is a word", manifest(120, "twelve"), 120},
        {"white space around the number", manifest(3, " \n 7\t"), 7},
        {"no Table2", "<NewDataSet><fcover>c.jpg</fcover></NewDataSet>", 0},
        {"records without fpage are not pages",
         "<r><Table2><fpage>1</fpage></Table2><Table2><fdata>x</fdata></Table2><Table2><fpage>x</fpage></Table2></r>", 2},
        {"last record without fpage",
         "<r><Table2><fpage>5</fpage></Table2><Table2><fpage>9</fpage></Table2><Table2/></r>", 2},
        {"first fpage of the last record counts",
         "<r><Table2><fpage>1</fpage></Table2><Table2><fpage>4</fpage><fpage>99</fpage></Table2></r>", 4},
        {"nested fpage text is concatenated", "<r><Table2><fpage>1<b>2</b><![CDATA[3]]></fpage></Table2></r>", 123},
        {"page elements are not counted here", "<r><page><fpage>3</fpage></page></r>", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookManifestService::parseXmlInIsolate(c.xml).totalPages, c.expected) << c.what;
}

TEST(ManifestParse, CoverIsTheFirstFcoverInDocumentOrder) {
    EXPECT_EQ(BookManifestService::parseXmlInIsolate(manifest(2)).coverFileName, std::nullopt);
    const ParseXmlResult r = BookManifestService::parseXmlInIsolate(
        "<r><meta><fcover>front<![CDATA[_1]]>.jpg</fcover></meta><fcover>second.jpg</fcover></r>");
    EXPECT_EQ(r.coverFileName, QStringLiteral("front_1.jpg"));
    EXPECT_EQ(BookManifestService::parseXmlInIsolate("<r><fcover/></r>").coverFileName, QString());
}

// The bytes decide their own encoding: a Latin-1 or UTF-16 manifest must not be read as UTF-8.
TEST(ManifestParse, HonoursTheDocumentsOwnEncoding) {
    const QString body = QStringLiteral("<r><fcover>ปก-é.jpg</fcover><Table2><fpage>1</fpage></Table2></r>");
    QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><fcover>caf\xE9.jpg</fcover></r>";
    EXPECT_EQ(BookManifestService::parseXmlInIsolate(latin1).coverFileName, QStringLiteral("café.jpg"));

    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray wide = utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + body);
    const ParseXmlResult r = BookManifestService::parseXmlInIsolate(wide);
    EXPECT_EQ(r.coverFileName, QStringLiteral("ปก-é.jpg"));
    EXPECT_EQ(r.totalPages, 1);
}

TEST(ManifestParse, MalformedDocumentsFail) {
    const QByteArray whole = manifest(10);
    for (const QByteArray& bad : {whole.left(whole.size() / 2), QByteArray("<!DOCTYPE html><html><body>Error"),
                                  QByteArray(""), QByteArray("<r><Table2></r>")})
        EXPECT_THROW(BookManifestService::parseXmlInIsolate(bad), ManifestParseError) << bad.left(40).constData();
}

// A file server on disk: answers a file by writing it into the cache the first time it is asked.
class FakeServer {
public:
    explicit FakeServer(QString cache) : cache_(std::move(cache)) {}
    std::map<QString, QByteArray> files;
    QStringList requests;
    int downloads = 0;
    bool throwOnFetch = false;
    bool slow = false; // answer on a later turn of the event loop, like a real transfer

    BookFileFetch fetch() {
        return [this](QString book, QString name) -> QCoro::Task<std::optional<QString>> {
            requests << name;
            if (slow)
                co_await Clock::instance().sleep(std::chrono::milliseconds(1));
            if (throwOnFetch)
                throw std::runtime_error("network down");
            const QString path = cache_ + "/" + book + "/" + name;
            if (!QFile::exists(path)) {
                const auto it = files.find(name);
                if (it == files.end())
                    co_return std::nullopt;
                QDir().mkpath(cache_ + "/" + book);
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write(it->second);
                ++downloads;
            }
            co_return path;
        };
    }

private:
    QString cache_;
};

class ManifestServiceTest : public ::testing::Test {
protected:
    QTemporaryDir cache;
    FakeServer server{cache.path()};
};

TEST_F(ManifestServiceTest, ReadsPagesXml) {
    server.files["pages.xml"] = manifest(12, {}, "<fcover>tconfig.fcover</fcover>");
    BookManifestService service(server.fetch());
    const auto result = test::await(service.loadAndParseManifest("B1"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (ParseXmlResult{12, QStringLiteral("tconfig.fcover")}));
    EXPECT_EQ(server.requests, QStringList{"pages.xml"});
}

TEST_F(ManifestServiceTest, FallsBackToTheCodeNamedManifest) {
    server.files["B1.xml"] = manifest(5);
    BookManifestService service(server.fetch());
    const auto result = test::await(service.loadAndParseManifest("B1"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->totalPages, 5);
    EXPECT_EQ(server.requests, (QStringList{"pages.xml", "B1.xml"}));
}

TEST_F(ManifestServiceTest, NoManifestOrAFailingSourceGivesNothing) {
    BookManifestService service(server.fetch());
    EXPECT_EQ(test::await(service.loadAndParseManifest("B1")), std::nullopt);
    EXPECT_EQ(server.requests, (QStringList{"pages.xml", "B1.xml"}));
    server.throwOnFetch = true;
    server.files["pages.xml"] = manifest(5);
    EXPECT_EQ(test::await(service.loadAndParseManifest("B2")), std::nullopt);
}

TEST_F(ManifestServiceTest, ABrokenManifestIsDeletedAndDownloadedAgain) {
    const QByteArray whole = manifest(40);
    server.files["pages.xml"] = whole.left(whole.size() / 2);
    BookManifestService service(server.fetch());
    EXPECT_EQ(test::await(service.loadAndParseManifest("B1")), std::nullopt);
    EXPECT_FALSE(QFile::exists(cache.path() + "/B1/pages.xml"));

    server.files["pages.xml"] = whole;
    const auto result = test::await(service.loadAndParseManifest("B1"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->totalPages, 40);
    EXPECT_EQ(server.downloads, 2);
}

TEST_F(ManifestServiceTest, OutlivesItsService) {
    server.files["B1.xml"] = manifest(3);
    server.slow = true;
    auto service = std::make_unique<BookManifestService>(server.fetch());
    auto task = service->loadAndParseManifest("B1");
    service.reset();
    const auto result = test::await(std::move(task));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->totalPages, 3);
}

} // namespace
