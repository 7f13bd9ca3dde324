/*
 * Tests the shelf download stack against a local SampleService that plays the file, page-image and
 * archive servers under separate prefixes, so its request log shows which server was asked and how
 * often. The fixture points AppSettings at those prefixes through a settings file named by
 * LUMARET_SETTINGS. It installs an auto-advancing FakeClock, so retry back-off is recorded as
 * sleeps instead of waited out, and it empties the book cache and cover memo before each test. The
 * service's free-space and device-id sources are coroutines that read fixture state, so a test
 * sets freeBytes to change the space reported. Further suites cover TLS session resumption, cache
 * path components, unpack limits and the cache warm-up sweep.
 */
#include "core/api/api_client.h"
#include "core/constants/app_settings.h"
#include "modules/shelf/data/services/book_archive_service.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_cache_pins.h"
#include "modules/shelf/data/services/book_content_urls.h"
#include "modules/shelf/data/services/book_cover_service.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/data/services/download_limits.h"
#include "modules/shelf/presentation/managers/sliding_prefetch_manager.h"
#include "platform/async/fake_clock.h"
#include "platform/http/tls_session_cache.h"
#include "platform/zip/zip_extractor.h"

#include "tests/platform/zip/raw_zip_writer.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace lumaret {
namespace {

// One sample service for the whole suite: it plays the file, page-image and archive servers
// under prefixes of their own, so the request log tells which one was asked.
class BookDownloadServiceTest : public ::testing::Test {
protected:
    // A single server serves the whole suite; only its misbehaviour rules and request log are
    // reset between tests.
    static void SetUpTestSuite() {
        server = new test::SampleService();
        // An ASSERT inside this static void function only returns from SetUpTestSuite; it cannot
        // stop the suite by itself.
        ASSERT_TRUE(server->isRunning()) << server->errorString().toStdString();
        settingsDir = new QTemporaryDir();
        const QString path = settingsDir->filePath(QStringLiteral("settings.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString base = server->baseUrl();
        file.write(QJsonDocument(QJsonObject{{"fileServerUrl", base + "/files"},
                                             {"pageImageServerUrl", base + "/images"},
                                             {"archiveServerUrl", base + "/archive"}})
                       .toJson());
        file.close();
        // AppSettings::reload must follow the variable change, or the settings already loaded
        // would keep their addresses. TearDownTestSuite does the reverse so later suites see the
        // defaults again.
        qputenv("LUMARET_SETTINGS", path.toUtf8());
        AppSettings::reload();
    }
    static void TearDownTestSuite() {
        delete server;
        delete settingsDir;
        qunsetenv("LUMARET_SETTINGS");
        AppSettings::reload();
    }

    void SetUp() override {
        // With auto-advance, each sleep returns at once, moves the fake time forward and is
        // recorded, which keeps the 4 s and 8 s back-offs instant.
        clock.setAutoAdvance(true);
        _clockOverride.emplace(clock);
        // Rules and logs are cleared so that each test's request counts start at zero.
        server->clearMisbehaviour();
        server->clearRequests();
        // The cache folder is removed and recreated so that no file from an earlier test can be a
        // cache hit.
        QDir(BookCacheLocation::directory()).removeRecursively();
        QDir().mkpath(BookCacheLocation::directory());
        // The cover free-space answer is memoized (see
        // CoverFreeSpaceAnswerIsReusedForFiveWholeMinutes), so it is reset. Each cached cover is
        // forgotten so that isCached starts false.
        BookCoverService::resetFreeSpaceMemo();
        for (const QString& code : BookCoverService::cachedCovers())
            BookCoverService::forget(code);
    }
    void TearDown() override {
        // The service is destroyed first, while the clock override from SetUp is still installed.
        // The override is dropped afterwards, before the next SetUp installs a new one.
        service.reset();
        _clockOverride.reset();
    }

    static QString cacheFile(const QString& book, const QString& name) {
        // The optional is dereferenced without a check; every name passed here is a plain segment.
        return *BookCacheLocation::filePath(book, name);
    }
    DownloadResult fetch(const QString& book, const QString& name,
                         DownloadPriority priority = DownloadPriority::normal) {
        // Blocks on the download with an empty progress callback and returns the result.
        return test::await(service->getOrDownloadFile(book, name, {}, priority));
    }
    static QList<qint64> sleepsOf(const FakeClock& c) { return c.sleeps(); }

    static inline test::SampleService* server = nullptr;
    static inline QTemporaryDir* settingsDir = nullptr;
    FakeClock clock;
    std::optional<ScopedOverride<Clock>> _clockOverride;
    qint64 freeBytes = 0;
    // The free-space lambda reads freeBytes at each call, so a test can change it between fetches.
    // The device-id source always answers "dev-1".
    std::unique_ptr<BookDownloadService> service = std::make_unique<BookDownloadService>(
        BookDownloadService::Sources{[this]() -> QCoro::Task<qint64> { co_return freeBytes; },
                                     []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); }});
};

// The sample service over TLS with a certificate made for the test, trusted for the test's
// lifetime, and the handshakes it has counted.
class TlsResumptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString cert = keys.filePath("cert.pem");
        const QString key = keys.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                       "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        // SetUp waits up to 60 s for openssl; any failure or non-zero exit aborts SetUp.
        ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        test::SampleService::Options options;
        options.tlsCertPath = cert;
        options.tlsKeyPath = key;
        tls = std::make_unique<test::SampleService>(options);
        ASSERT_TRUE(tls->isRunning()) << tls->errorString().toStdString();
        // The certificate is trusted by extending the process-wide default configuration. The
        // original was saved in `before` at construction, and TearDown restores it.
        QSslConfiguration trusting = before;
        trusting.addCaCertificates(cert);
        QSslConfiguration::setDefaultConfiguration(trusting);
        // Clearing the session cache makes the first request of each test a full handshake.
        TlsSessionCache::clear();
        ApiClient::configureClient(client);
    }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(before); }

    QString page() const { return tls->baseUrl() + "/images/bmo/EB1001.bmk/.0001_B.jpg"; }
    // The service's admin endpoint reports how many full and resumed handshakes it has seen, as
    // JSON. The admin request itself is one of them.
    QJsonObject handshakes() {
        const HttpResponse counts = test::await(client.get(tls->baseUrl() + "/__admin/tls"));
        return QJsonDocument::fromJson(counts.body).object();
    }

    QTemporaryDir keys;
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    std::unique_ptr<test::SampleService> tls;
    HttpClient client;
};

// No connection is kept between requests, yet a fresh connection to a host it has spoken to
// resumes that host's TLS session instead of making a full handshake every time.
TEST_F(TlsResumptionTest, FreshConnectionsResumeTheHostsSession) {
    // There are three page requests plus the admin request, so four handshakes: the first is full
    // and the other three resume.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::await(client.get(page())).statusCode, 200);
    const QJsonObject counted = handshakes();
    EXPECT_EQ(counted.value("full").toInt(), 1) << QJsonDocument(counted).toJson().toStdString();
    EXPECT_EQ(counted.value("resumed").toInt(), 3) << QJsonDocument(counted).toJson().toStdString();
}

// Resumption holds at the pace of a book's files on a fast link: two requests at a time, each
// starting the moment the last one ended, all resume the first handshake's session.
TEST_F(TlsResumptionTest, BackToBackRequestsResumeToo) {
    EXPECT_EQ(test::await(client.get(page())).statusCode, 200);
    constexpr int kRounds = 30;
    // The warm-up request makes the one full handshake. Then 30 rounds of two requests and the
    // admin request make 61 resumed handshakes, that is 2 * kRounds + 1.
    for (int i = 0; i < kRounds; ++i) {
        // Both requests start before either is awaited, so two connections are in flight together.
        auto first = client.get(page());
        auto second = client.get(page());
        EXPECT_EQ(test::await(std::move(first)).statusCode, 200);
        EXPECT_EQ(test::await(std::move(second)).statusCode, 200);
    }
    const QJsonObject counted = handshakes();
    EXPECT_EQ(counted.value("full").toInt(), 1) << QJsonDocument(counted).toJson().toStdString();
    EXPECT_EQ(counted.value("resumed").toInt(), 2 * kRounds + 1)
        << QJsonDocument(counted).toJson().toStdString();
}

TEST(BookCacheLocationTest, OnlyOnePlainSegmentBecomesAPathComponent) {
    // The empty name, "." and "..", either slash, an absolute path and an embedded NUL are all
    // refused. Names that merely start with a dot are accepted below.
    for (const QString& bad :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\\b"),
          QStringLiteral("/etc"), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")})
        EXPECT_FALSE(BookCacheLocation::isSafeComponent(bad)) << bad.toStdString();
    for (const QString& good : {QStringLiteral("EB1001"), QStringLiteral(".0001_B.jpg"),
                                QStringLiteral("tcontents.intro_1.wav.fdata")})
        EXPECT_TRUE(BookCacheLocation::isSafeComponent(good)) << good.toStdString();
    // The cache lives under the app's data folder and is distinct from the Documents folder.
    const QString cache = BookCacheLocation::directory();
    EXPECT_TRUE(cache.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    EXPECT_NE(QDir(cache), QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
}

TEST_F(BookDownloadServiceTest, AddressesEncodeTheirValuesAndPickTheServerByExtension) {
    const QString base = server->baseUrl();
    // An .fdata name goes to the file server's download query. The query's pUser value is the same
    // constant in every file address.
    EXPECT_EQ(BookContentUrls::fileUrl("EB1001", ".0001.fdata", "dev-1"),
              base + "/files/wDrowload.aspx?pBook=EB1001&pBookPage=.0001.fdata&pUser=9&pDevice=dev-1");
    // A .jpg name, in either case, goes to the image server's book path, while "a.jpeg" below goes
    // to the file server.
    EXPECT_EQ(BookContentUrls::fileUrl("EB1001", ".0001_B.JPG", "dev-1"),
              base + "/images/bmo/EB1001.bmk/.0001_B.JPG");
    EXPECT_TRUE(BookContentUrls::fileUrl("EB1001", "a.jpeg", "d").startsWith(base + "/files/"));
    // Each value is percent-encoded (space to %20, & to %26, = to %3D, # to %23), so a name cannot
    // add query parameters of its own.
    EXPECT_EQ(BookContentUrls::fileUrl("E B", "a&pUser=1.fdata", "d#1"),
              base + "/files/wDrowload.aspx?pBook=E%20B&pBookPage=a%26pUser%3D1.fdata&pUser=9&pDevice=d%231");
    // The on-demand archive address encodes its user id the same way.
    EXPECT_EQ(BookContentUrls::onDemandArchiveUrl("EB1014", "u&1", "dev"),
              base + "/archive/api/download?bookId=EB1014&userId=u%261&deviceId=dev");
}

// The id is asked once per service and then sent with every file of the queue, not only the first.
TEST_F(BookDownloadServiceTest, EveryQueuedFileCarriesTheDeviceId) {
    // Counts how often the service asks its device-id source.
    int asked = 0;
    service = std::make_unique<BookDownloadService>(
        BookDownloadService::Sources{[this]() -> QCoro::Task<qint64> { co_return freeBytes; },
                                     [&asked]() -> QCoro::Task<QString> {
                                         ++asked;
                                         co_return QStringLiteral("dev-1");
                                     }});
    for (const char* name : {"pages.xml", ".0001.fdata", ".0002.fdata"})
        ASSERT_TRUE(fetch("EB1001", name).ok()) << name;
    // Three more deviceId() calls still leave the count at 1, so the id is asked once per service
    // and remembered.
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(test::await(service->deviceId()), "dev-1");
    const QList<test::SampleRequest> files = server->requests("/files");
    ASSERT_EQ(files.size(), 3);
    // Each of the three file requests, not only the first, carries pDevice.
    for (const test::SampleRequest& request : files)
        EXPECT_EQ(request.query.value("pDevice").toString(), "dev-1") << request.rawQuery.toStdString();
    EXPECT_EQ(asked, 1);
}

// A page image the server answers over the ceiling fails after its three attempts, and nothing of
// the reader's own accord asks for it again: not the window, not the whole-book download.
TEST_F(BookDownloadServiceTest, APageFileThatFailedIsNotAskedAgainDuringTheOpening) {
    const QString image = "/images/bmo/EB1001.bmk/.0001_B.jpg";
    test::SampleMisbehaviour oversized;
    oversized.path = image;
    oversized.mode = "endless";
    // The endless body is one byte over the page-file limit, so every attempt fails. With count 0
    // the rule applies to every request, as the counts below show.
    oversized.length = double(DownloadLimits::kPageFile + 1);
    oversized.count = 0;
    ASSERT_TRUE(server->setMisbehaviour(oversized));
    PageMap pages;
    for (int page = 0; page < 3; ++page)
        pages.insert(page, PageEntry{});
    bool open = true;
    // Page 0 is the reader's page, the window starts there, and a full-book download of the three
    // pages runs alongside.
    SlidingPrefetchManager prefetch(
        "EB1001", pages, [&open] { return open; }, *service, false);
    test::await(prefetch.prefetchPage());
    auto window = prefetch.prefetchSlidingWindow(0);
    prefetch.startFullBookDownload(3);
    // The test waits up to 20 s for the full download to finish before awaiting the window.
    ASSERT_TRUE(test::spinUntil([&] { return !prefetch.isFullDownloading.value(); }, 20000));
    test::await(std::move(window));
    // The three requests are the first request's three attempts; neither the window nor the full
    // download asked again. Page 2's image was asked only once.
    EXPECT_EQ(server->requests(image).size(), 3);
    EXPECT_EQ(server->requests("/images/bmo/EB1001.bmk/.0002_B.jpg").size(), 1);
    // The failed image leaves nothing in the cache.
    EXPECT_FALSE(QFileInfo::exists(cacheFile("EB1001", ".0001_B.jpg")));

    // A new opening is the reader asking again.
    SlidingPrefetchManager reopened(
        "EB1001", pages, [&open] { return open; }, *service, false);
    test::await(reopened.prefetchPage());
    // A new manager retries the image with three more attempts, six in all, so the record of
    // failures belongs to one opening.
    EXPECT_EQ(server->requests(image).size(), 6);
}

TEST_F(BookDownloadServiceTest, DownloadsOnceThenAnswersFromTheCache) {
    const DownloadResult first = fetch("EB1001", "pages.xml");
    ASSERT_TRUE(first.ok());
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(*first.path, cacheFile("EB1001", "pages.xml"));
    // The second call is answered from the cache, so the file server saw one request in all.
    const DownloadResult second = fetch("EB1001", "pages.xml");
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(server->requests("/files").size(), 1);

    // An empty cached file is not a hit: it is fetched again.
    QFile empty(cacheFile("EB1001", ".0001_B.jpg"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const DownloadResult image = fetch("EB1001", ".0001_B.jpg", DownloadPriority::high);
    ASSERT_TRUE(image.ok());
    EXPECT_FALSE(image.fromCache);
    // The image is refetched and replaces the empty file; more than 100 bytes shows the real image
    // arrived.
    EXPECT_GT(QFileInfo(*image.path).size(), 100);
    EXPECT_EQ(server->requests("/images/bmo/EB1001.bmk/.0001_B.jpg").size(), 1);
}

// A file on its way lies in the cache's scratch folder, never in the book's folder, where any name
// may be one of the book's own files; only the checked file arrives there.
TEST_F(BookDownloadServiceTest, FilesOnTheirWayLieInTheScratchFolderNotTheBooks) {
    const QString cache = BookCacheLocation::directory();
    // The trickle rule slows the image transfer so the file on its way can be seen while it is
    // still being written.
    ASSERT_TRUE(server->setMisbehaviour({.path = "/images/bmo", .mode = "trickle", .ms = 5, .count = 0}));
    // Lists every file under .scratch, hidden ones included, relative to the cache folder.
    const auto scratchFiles = [&cache] {
        QStringList names;
        QDirIterator it(cache + "/.scratch", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(QDir(cache).relativeFilePath(it.next()));
        return names;
    };
    auto fetching = service->getOrDownloadFile("EB1001", ".0001_B.jpg");
    // Waits up to 10 s until the transfer has put a file in the scratch folder.
    ASSERT_TRUE(test::spinUntil([&] { return !scratchFiles().isEmpty(); }, 10000));
    for (const QString& name : scratchFiles())
        EXPECT_TRUE(name.startsWith(".scratch/EB1001/")) << name.toStdString();
    // While the transfer runs, the book's folder holds nothing at all.
    EXPECT_TRUE(
        QDir(cache + "/EB1001").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    const DownloadResult image = test::await(std::move(fetching));
    ASSERT_TRUE(image.ok());
    // Once the transfer is done, only the final name is in the book's folder and the scratch
    // folder is empty again.
    EXPECT_EQ(QDir(cache + "/EB1001").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{".0001_B.jpg"});
    EXPECT_TRUE(scratchFiles().isEmpty()) << scratchFiles().join(", ").toStdString();

    server->clearMisbehaviour();
    // The cover download takes the same route: only tconfig.fcover reaches the book's folder.
    test::await(service->downloadBookCover("EB1004", "dev-1", {}));
    EXPECT_EQ(QDir(cache + "/EB1004").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"tconfig.fcover"});
    EXPECT_TRUE(scratchFiles().isEmpty()) << scratchFiles().join(", ").toStdString();
}

TEST_F(BookDownloadServiceTest, NotFoundAndHtmlErrorPagesEndAtOnce) {
    // A missing file fails on the first answer.
    EXPECT_FALSE(fetch("EB1001", "missing.fdata").ok());
    // The html rule answers every file request with an HTML page.
    ASSERT_TRUE(server->setMisbehaviour({.path = "/files", .mode = "html", .count = 0}));
    EXPECT_FALSE(fetch("EB1001", ".0001.fdata").ok());
    EXPECT_FALSE(fetch("EB1001", "pages.xml").ok()) << "every file but a JPEG is sniffed for HTML";
    // Three requests for three failures means none was retried, and the empty sleep list means no
    // back-off was taken.
    EXPECT_EQ(server->requests("/files").size(), 3);
    EXPECT_TRUE(clock.sleeps().isEmpty());
    // Neither the final file nor a .part file is left behind.
    EXPECT_FALSE(QFileInfo::exists(cacheFile("EB1001", ".0001.fdata")));
    EXPECT_FALSE(QFileInfo::exists(cacheFile("EB1001", ".0001.fdata") + ".part"));
}

TEST_F(BookDownloadServiceTest, BadAnswersAreRetriedAfterFourAndEightSeconds) {
    // The buffer starts with the JPEG start marker and has the end marker 40 bytes before its end.
    // Its last bytes are therefore not an end marker.
    QByteArray corruptJpeg(1000, 'x');
    corruptJpeg[0] = char(0xFF);
    corruptJpeg[1] = char(0xD8);
    corruptJpeg[1000 - 40] = char(0xFF);
    corruptJpeg[1000 - 39] = char(0xD9);
    // The bytes are 2 + 95 + 2 = 99, with both markers in place; it is rejected for its size
    // alone.
    const QByteArray shortJpeg = QByteArray("\xFF\xD8") + QByteArray(95, 'x') + QByteArray("\xFF\xD9");
    struct Case {
        const char* what;
        test::SampleMisbehaviour rule;
        QString file;
    };
    const QList<Case> cases = {
        {"99-byte JPEG",
         {.path = "/images", .mode = "body", .count = 0, .body = shortJpeg, .contentType = "image/jpeg"},
         ".0002_B.jpg"},
        {"JPEG without end marker",
         {.path = "/images", .mode = "body", .count = 0, .body = corruptJpeg, .contentType = "image/jpeg"},
         ".0002_B.jpg"},
        {"60-byte page data",
         {.path = "/files", .mode = "body", .count = 0, .body = QByteArray(60, 'd')},
         ".0002.fdata"},
        {"server error", {.path = "/files", .mode = "status", .count = 0, .status = 500}, ".0002.fdata"},
        {"cut-off body", {.path = "/files", .mode = "truncate", .count = 0}, ".0002.fdata"},
        {"manifest without its end",
         {.path = "/files",
          .mode = "body",
          .count = 0,
          .body = "<?xml version=\"1.0\"?>\n<NewDataSet><Table1><fcover>c.jpg</fcover></Table1><Table2>",
          .contentType = "text/xml"},
         "pages.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->clearMisbehaviour();
        server->clearRequests();
        // Each case gets a fresh clock, nested over the fixture's, so its sleep list holds only
        // this case's back-offs. The override ends with the iteration.
        FakeClock local;
        local.setAutoAdvance(true);
        ScopedOverride<Clock> localClock(local);
        ASSERT_TRUE(server->setMisbehaviour(c.rule));
        EXPECT_FALSE(fetch("EB1001", c.file).ok());
        // Each case takes three attempts, with sleeps of 4000 and then 8000 ms, before giving up.
        EXPECT_EQ(server->requests(c.rule.path).size(), 3);
        EXPECT_EQ(local.sleeps(), (QList<qint64>{4000, 8000}));
        // Nothing of a failed or interrupted download may ever be a cache hit.
        EXPECT_FALSE(QFileInfo::exists(cacheFile("EB1001", c.file)));
        EXPECT_FALSE(QFileInfo::exists(cacheFile("EB1001", c.file) + ".part"));
    }
}

TEST_F(BookDownloadServiceTest, ATransferWithoutBytesTimesOutAndIsRetried) {
    // The transfer is abandoned after 300 ms without bytes. The stall rule holds back the first
    // request only (count 1) for 10 s.
    service->setInactivityTimeout(std::chrono::milliseconds(300));
    ASSERT_TRUE(server->setMisbehaviour({.path = "/files", .mode = "stall", .ms = 10000, .count = 1}));
    const DownloadResult result = fetch("EB1001", ".0003.fdata");
    ASSERT_TRUE(result.ok());
    // One timeout costs one 4000 ms back-off, and the second attempt succeeds, so there are two
    // requests.
    EXPECT_EQ(clock.sleeps(), (QList<qint64>{4000}));
    EXPECT_EQ(server->requests("/files").size(), 2);
}

TEST_F(BookDownloadServiceTest, LowFreeSpaceFailsWithoutATransfer) {
    // With 19 MiB free the fetch is refused before any request is made. A free-space answer of 0
    // lets the same fetch through.
    freeBytes = 19LL * 1024 * 1024;
    EXPECT_FALSE(fetch("EB1001", ".0004.fdata").ok());
    EXPECT_TRUE(server->requests("/files").isEmpty());
    freeBytes = 0;
    EXPECT_TRUE(fetch("EB1001", ".0004.fdata").ok());
}

TEST_F(BookDownloadServiceTest, UnsafeNamesAreRefusedBeforeAnythingIsWritten) {
    // Relative, absolute and ".." names are refused, and so is ".." as a book code, with no
    // request sent.
    for (const QString& name :
         {QStringLiteral("../evil.fdata"), QStringLiteral("/tmp/evil.fdata"), QStringLiteral("..")})
        EXPECT_FALSE(fetch("EB1001", name).ok());
    EXPECT_FALSE(fetch("..", "pages.xml").ok());
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(BookDownloadServiceTest, ConcurrentRequestsForOneFileShareOneTransfer) {
    // Two calls for the same file, at different priorities, are started before either is awaited.
    auto a = service->getOrDownloadFile("EB1002", ".0001.fdata");
    auto b = service->getOrDownloadFile("EB1002", ".0001.fdata", {}, DownloadPriority::high);
    const DownloadResult ra = test::await(std::move(a));
    const DownloadResult rb = test::await(std::move(b));
    ASSERT_TRUE(ra.ok());
    EXPECT_EQ(ra.path, rb.path);
    // They share one transfer: one request, and the same path for both results.
    EXPECT_EQ(server->requests("/files").size(), 1);
}

TEST_F(BookDownloadServiceTest, ManifestSourceHandsBackThePath) {
    // The manifest service obtained from the download service fetches pages.xml into the book's
    // cache folder.
    BookManifestService manifests = service->manifestService();
    const auto parsed = test::await(manifests.loadAndParseManifest("EB1003"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(QFileInfo::exists(cacheFile("EB1003", "pages.xml")));
}

TEST_F(BookDownloadServiceTest, CoverIsKeptOnlyWhenItArrivedWhole) {
    std::optional<double> last;
    // The progress callback keeps the last value reported.
    test::await(service->downloadBookCover("EB1004", "dev-1", [&](double p) { last = p; }));
    EXPECT_TRUE(QFileInfo(cacheFile("EB1004", "tconfig.fcover")).size() > 0);
    EXPECT_TRUE(BookCoverService::isCached("EB1004"));
    // Known covers answer complete without asking anyone.
    server->clearRequests();
    last.reset();
    test::await(service->downloadBookCover("EB1004", "dev-1", [&](double p) { last = p; }));
    // A cover already cached reports 1.0 at once and sends no request.
    EXPECT_EQ(last, 1.0);
    EXPECT_TRUE(server->requests("/files").isEmpty());

    ASSERT_TRUE(
        server->setMisbehaviour({.path = "/files", .mode = "body", .count = 0, .body = QByteArray()}));
    // An empty cover body fails all three attempts and then throws runtime_error. It leaves no
    // file and no .part, and the cover is not marked cached.
    EXPECT_THROW(test::await(service->downloadBookCover("EB1005", "dev-1", {})), std::runtime_error);
    EXPECT_EQ(server->requests("/files").size(), 3);
    EXPECT_FALSE(QFileInfo::exists(cacheFile("EB1005", "tconfig.fcover")));
    EXPECT_FALSE(QFileInfo::exists(cacheFile("EB1005", "tconfig.fcover") + ".part"));
    EXPECT_FALSE(BookCoverService::isCached("EB1005"));
}

TEST_F(BookDownloadServiceTest, CoverFreeSpaceAnswerIsReusedForFiveWholeMinutes) {
    freeBytes = 4LL * 1024 * 1024;
    // With 4 MiB free the cover is refused, and that answer is memoized.
    EXPECT_THROW(test::await(service->downloadBookCover("EB1006", "dev-1", {})), std::runtime_error);
    freeBytes = 0;
    clock.advance(std::chrono::minutes(5) + std::chrono::seconds(59));
    // At 5 min 59 s, the stored low answer still applies although freeBytes is now 0. One second
    // later the source is asked again and the cover downloads.
    EXPECT_THROW(test::await(service->downloadBookCover("EB1006", "dev-1", {})), std::runtime_error);
    clock.advance(std::chrono::seconds(1));
    test::await(service->downloadBookCover("EB1006", "dev-1", {}));
    EXPECT_TRUE(BookCoverService::isCached("EB1006"));
}

TEST_F(BookDownloadServiceTest, ArchiveUnpacksThePreparedOrTheOnDemandArchive) {
    // The prepared archive is unpacked into the book's folder and the .zip is removed afterwards.
    // The on-demand address is never asked.
    EXPECT_TRUE(test::await(service->downloadAndExtractBookZip("EB1001", "dev-1", {}, "u1")));
    EXPECT_TRUE(QFileInfo::exists(cacheFile("EB1001", "pages.xml")));
    EXPECT_FALSE(QFileInfo::exists(BookCacheLocation::directory() + "/EB1001.zip"));
    EXPECT_TRUE(test::await(service->isBookIntegrityValid("EB1001")));
    EXPECT_TRUE(server->requests("/archive/api/download").isEmpty());

    // Book 1014 has no prepared archive: the on-demand one is asked for.
    EXPECT_TRUE(test::await(service->downloadAndExtractBookZip("EB1014", "dev-1", {}, "u1")));
    // The size is asked of the on-demand address too, once the prepared one is missing.
    QStringList methods;
    for (const auto& request : server->requests("/archive/api/download"))
        methods.append(request.method);
    // The on-demand address gets a HEAD for the size before the GET.
    EXPECT_EQ(methods, (QStringList{"HEAD", "GET"}));
    EXPECT_TRUE(QFileInfo::exists(cacheFile("EB1014", "pages.xml")));
}

TEST_F(BookDownloadServiceTest, ArchiveFailuresLeaveNoArchiveBehind) {
    // An 80-byte prepared archive fails without trying the on-demand address.
    ASSERT_TRUE(server->setMisbehaviour({.path = "/archive/cache",
                                         .mode = "body",
                                         .count = 0,
                                         .method = "GET",
                                         .body = QByteArray(80, 'z')}));
    EXPECT_FALSE(test::await(service->downloadAndExtractBookZip("EB1002", "dev-1", {}, "u1")));
    EXPECT_TRUE(server->requests("/archive/api/download").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(BookCacheLocation::directory() + "/EB1002.zip"));

    // A corrupt archive fails in the unpacking and adds nothing to the book.
    server->clearMisbehaviour();
    // 5000 bytes that are no zip pass the size check but fail to unpack. No pages.xml appears and
    // no .zip is left.
    ASSERT_TRUE(server->setMisbehaviour({.path = "/archive/cache",
                                         .mode = "body",
                                         .count = 0,
                                         .method = "GET",
                                         .body = QByteArray(5000, 'z')}));
    EXPECT_FALSE(test::await(service->downloadAndExtractBookZip("EB1002", "dev-1", {}, "u1")));
    EXPECT_FALSE(QFileInfo::exists(cacheFile("EB1002", "pages.xml")));
    EXPECT_FALSE(QFileInfo::exists(BookCacheLocation::directory() + "/EB1002.zip"));

    // Too little space for 2.2 times the announced size: no transfer at all.
    server->clearMisbehaviour();
    server->clearRequests();
    // With 1 MiB free, less than 2.2 times the size announced by HEAD, only HEAD requests are
    // made. The book is not left pinned.
    freeBytes = 1024 * 1024;
    EXPECT_FALSE(test::await(service->downloadAndExtractBookZip("EB1003", "dev-1", {}, "u1")));
    for (const auto& request : server->requests("/archive"))
        EXPECT_EQ(request.method, QStringLiteral("HEAD"));
    EXPECT_FALSE(BookCachePins::isPinned("EB1003"));
}

// An archive whose entries quote each other unpacks to far more than its declared sizes suggest;
// the book's unpack refuses it and leaves no folder behind.
TEST(BookArchiveServiceTest, ArchiveWhoseEntriesShareBytesIsRefused) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath("EB1004.zip");
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The archive's entries point into shared bytes, so the declared sizes understate what would
    // be written.
    f.write(test::rawzip::quotedOverlapBomb(60, QByteArray(8192, 'p')));
    f.close();
    EXPECT_THROW(BookArchiveService::extractZip(archive, tmp.filePath("EB1004")), ZipException);
    // After the exception, the temporary folder still holds only the archive: no book folder and
    // no staging folder.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"EB1004.zip"});
}

TEST(BookArchiveServiceTest, UnpackLimitFollowsTheArchiveAndStopsAtTheCacheLimit) {
    // The limit is 100 times the archive size, capped at 900 MiB. For example, 100 bytes gives
    // 10000, and 10 MiB would give 1000 MiB, so it stops at 900 MiB.
    constexpr qint64 mib = 1024 * 1024;
    const struct {
        qint64 archive;
        qint64 limit;
    } cases[] = {
        {0, 0},
        {100, 100 * 100},
        {5 * mib, 500 * mib},
        {9 * mib, 900 * mib},
        {10 * mib, 900 * mib}, // a book may not fill more than the whole cache
        {4000 * mib, 900 * mib},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookArchiveService::unpackLimit(c.archive), c.limit) << c.archive;
}

TEST_F(BookDownloadServiceTest, WarmUpFindsCoversAndSweepsLeftovers) {
    const QString cache = BookCacheLocation::directory();
    // EB1007 gets a real cover. EB1008 has only a scratch .part file. A stray EB1009.zip and a
    // file directly under .scratch are added.
    QDir().mkpath(cache + "/EB1007");
    QDir().mkpath(cache + "/EB1008");
    QDir().mkpath(cache + "/.scratch/EB1008");
    for (const QString& path :
         {cache + "/EB1007/tconfig.fcover", cache + "/.scratch/EB1008/0123456789abcdef.part",
          cache + "/EB1009.zip", cache + "/.scratch/tconfig.fcover"}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("leftover");
    }
    test::await(BookDownloadService::warmUpCache());
    // The warm-up marks a book's cover as cached from its folder. A .part file alone does not
    // count, and neither does a file under .scratch.
    EXPECT_TRUE(BookCoverService::isCached("EB1007"));
    EXPECT_FALSE(BookCoverService::isCached("EB1008"));
    EXPECT_FALSE(BookCoverService::isCached(".scratch")) << "the scratch folder is no book";
    // The scratch folder of an unpinned book is removed, and so is the stray archive.
    EXPECT_FALSE(QFileInfo::exists(cache + "/.scratch/EB1008"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/EB1009.zip"));
    // A leftover temporary file is never a cache hit: the real file is downloaded.
    EXPECT_FALSE(fetch("EB1008", ".0001.fdata").fromCache);
}

// A whole-book unpack killed part-way leaves its staging folder beside the books, and a killed
// cover download its scratch file; the warm-up left both for ever. Work that is still running
// (its book pinned) keeps its files.
TEST_F(BookDownloadServiceTest, WarmUpSweepsLeftoversThatNoRunningWorkOwns) {
    const QString cache = BookCacheLocation::directory();
    const struct {
        const char* path;
        bool kept;
    } cases[] = {
        {".EB1001.unpack-Ab12Cd/.0001_B.jpg", false}, // an unpack killed part-way
        {".EB1001.unpack-Ab12Cd/folder/bell.wav", false},
        {".EB1002.unpack-Zz99yX/pages.xml", true},                  // EB1002 is unpacking now
        {".scratch/EB1003/0123456789abcdef.~1a2b3c4d.part", false}, // a cover download killed part-way
        {".scratch/EB1003/fedcba9876543210.part", false},
        {".scratch/EB1002/0011223344556677.part", true},
        // Names that scratch files had before they moved to the scratch folder: any of them may
        // as well be a file the book's manifest names, so they stay with the book.
        {"EB1003/tconfig.~1a2b3c4d.fcover", true},
        {"EB1003/.0002_B.jpg.~ff01.part", true},
        {"EB1003/.0001_B.jpg", true},
        {"EB1003/tconfig.fcover", true},
        {"EB1004.~deadbeef.zip", false},
        {"EB1004.bmk/.0001_B.jpg", true},
        {".hidden/notes.txt", false}, // the cache is ours alone: what an older layout left
    };
    for (const auto& c : cases) {
        // Each listed path is created with its parent folders and a few bytes, so only the warm-up
        // decides what stays.
        const QString path = cache + "/" + QString::fromLatin1(c.path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("leftover");
    }
    // Pinning EB1002 marks it as having running work, so its staging and scratch files must
    // survive. It is unpinned afterwards so later tests start clean.
    BookCachePins::pin("EB1002");
    test::await(BookDownloadService::warmUpCache());
    BookCachePins::unpin("EB1002");
    // Leftovers of unpinned books go, along with the unknown hidden folder. Every file inside a
    // book folder stays, whatever its name, and so does the .bmk folder.
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(cache + "/" + QString::fromLatin1(c.path)), c.kept) << c.path;
    // The killed unpack's staging folder is removed itself, not just emptied, and so is EB1003's
    // scratch folder.
    EXPECT_FALSE(QFileInfo::exists(cache + "/.EB1001.unpack-Ab12Cd")) << "the folder itself goes too";
    EXPECT_FALSE(QFileInfo::exists(cache + "/.scratch/EB1003"));
    // EB1003's kept tconfig.fcover is still found as its cover.
    EXPECT_TRUE(BookCoverService::isCached("EB1003"));
}

} // namespace
} // namespace lumaret
