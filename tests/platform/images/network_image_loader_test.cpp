/*
 * Tests NetworkImageLoader, NetworkImageWidget and the shared decode budget against a loopback
 * httplib server and against files in temporary directories. The server counts hits per path, so a
 * test can tell a network fetch from a disk-cache or memory-cache answer, and it also records
 * Connection headers and remote ports. The loader is the process-wide instance from
 * NetworkImageLoader::current(), and its disk cache is kept between tests; each test therefore
 * uses paths of its own, starts from an empty memory cache, and puts back any limit, budget or
 * connection rule it changes. Failures come back as ImageLoadError, and the tests check its kind
 * and the words in its message.
 */
#include "platform/images/bounded_image_decoder.h"
#include "platform/images/decode_memory_budget.h"
#include "platform/images/network_image_loader.h"
#include "platform/images/network_image_widget.h"

#include "platform/http/http_client.h"

#include "tests/support/await.h"
#include "tests/support/busy_decode_threads.h"
#include "tests/support/crafted_jpeg.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace lumaret {
namespace {

// Every /img/ body is this blue RGB32 image, encoded once as PNG in memory, so any image served
// under /img/ decodes to 64x32.
QByteArray pngBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A loopback image server that counts the requests per path and notes how each arrived.
class ImageServer {
public:
    // Just over the loader's ceiling on bodies.
    static constexpr size_t kOversizedBytes = NetworkImageLoader::kDefaultMaxBodyBytes + 64 * 1024;

    // keepAlive: whether the server would keep a connection open for a further request (the
    // client's choice then decides).
    explicit ImageServer(bool keepAlive = false) {
        const std::string png = pngBytes({64, 32}).toStdString();
        // The pattern matches any name under /img/, so each test can take an address of its own
        // that none of the other tests has fetched, while the bytes served stay the same; hits are
        // keyed by the full request path.
        _server.Get(R"(/img/(.*))", [this, png](const httplib::Request& req, httplib::Response& res) {
            count(req);
            // The max-age header lets the loader keep the body on disk; the disk-cache tests
            // depend on it.
            res.set_header("Cache-Control", "max-age=3600");
            res.set_content(png, "image/png");
        });
        // A successful response whose body is HTML under an image/jpeg type: the fetch succeeds
        // and only the decode fails.
        _server.Get("/corrupt.jpg", [this](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.set_header("Cache-Control", "max-age=3600");
            res.set_content("<html><body>maintenance</body></html>", "image/jpeg");
        });
        _server.Get("/missing.jpg",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // The handler runs on the server's thread, so the crafted body is read under the same
        // mutex that setCrafted writes it under.
        _server.Get("/crafted.jpg", [this](const httplib::Request& req, httplib::Response& res) {
            count(req);
            std::lock_guard lock(_mutex);
            res.set_content(_crafted, "image/jpeg");
        });
        // Over the ceiling, once with its length declared and once without (chunked).
        _server.Get("/oversized-declared.png", [](const httplib::Request&, httplib::Response& res) {
            // The declared length is kOversizedBytes; each call writes up to 64 KiB of zeros and
            // ignores the offset, because every byte of the body is the same.
            res.set_content_provider(kOversizedBytes, "image/png",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         static const std::string zeros(64 * 1024, '\0');
                                         (void)offset;
                                         return sink.write(zeros.data(), std::min(length, zeros.size()));
                                     });
        });
        _server.Get("/oversized-chunked.png", [](const httplib::Request&, httplib::Response& res) {
            // With no length declared, the mutable counter sends whole 64 KiB chunks until at
            // least kOversizedBytes have gone out and then ends the stream.
            res.set_chunked_content_provider("image/png",
                                             [sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                                                 static const std::string zeros(64 * 1024, '\0');
                                                 if (sent >= kOversizedBytes) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 sent += zeros.size();
                                                 return sink.write(zeros.data(), zeros.size());
                                             });
        });
        // Without keep-alive one request per connection, so stopping never waits for an idle one.
        _server.set_keep_alive_max_count(keepAlive ? 100 : 1);
        _server.set_keep_alive_timeout(1);
        // The port is bound before listening starts, so url() already knows it; the loop below
        // waits until the server runs, so a request made right after construction finds it
        // listening.
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running())
            std::this_thread::yield();
    }
    // stop() makes listen_after_bind return, and only then can the thread be joined.
    ~ImageServer() {
        _server.stop();
        _thread.join();
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path));
    }
    int hits(const std::string& path) {
        std::lock_guard lock(_mutex);
        return _hits[path];
    }
    // The "Connection" field of every request, in order.
    std::vector<std::string> connectionFields() {
        std::lock_guard lock(_mutex);
        return _connectionFields;
    }
    // How many connections carried the requests.
    size_t connections() {
        std::lock_guard lock(_mutex);
        return _remotePorts.size();
    }
    void setCrafted(const QByteArray& bytes) {
        std::lock_guard lock(_mutex);
        _crafted = bytes.toStdString();
    }

private:
    // A new connection arrives from a new client port, so the set of remote ports counts
    // connections while the vector keeps one Connection value per request.
    void count(const httplib::Request& req) {
        std::lock_guard lock(_mutex);
        ++_hits[req.path];
        _connectionFields.push_back(req.get_header_value("Connection"));
        _remotePorts.insert(req.remote_port);
    }
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::mutex _mutex;
    std::map<std::string, int> _hits;
    std::vector<std::string> _connectionFields;
    std::set<int> _remotePorts;
    std::string _crafted;
};

// The port was bound a moment ago and is closed again on return, so a request to it most likely
// finds nothing listening and fails at connection.
int deadPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}

class NetworkImageLoaderTest : public ::testing::Test {
protected:
    // Only the memory cache is cleared; the disk cache carries over between tests.
    void SetUp() override { loader().clearMemory(); }
    static NetworkImageLoader& loader() { return NetworkImageLoader::current(); }
    ImageServer _server;
};

// Both loads are started before either is awaited, and the single hit shows that they share one
// request. They differ in size, so the cache holds two decoded images.
TEST_F(NetworkImageLoaderTest, concurrentLoadsOfOneAddressShareOneRequest) {
    const QUrl url = _server.url("/img/shared.png");
    auto full = loader().load(url);
    auto half = loader().load(url, QSize(32, 0));
    const QImage a = test::await(std::move(full));
    const QImage b = test::await(std::move(half));
    EXPECT_EQ(_server.hits("/img/shared.png"), 1);
    EXPECT_EQ(a.size(), QSize(64, 32));
    // A zero height means the height follows the proportions: 64x32 asked at width 32 gives 32x16.
    EXPECT_EQ(b.size(), QSize(32, 16)) << "decoded at the asked width, proportions kept";
    EXPECT_EQ(loader().memoryCache().count(), 2);
}

TEST_F(NetworkImageLoaderTest, diskCacheServesAReloadUnlessSkipped) {
    const QUrl url = _server.url("/img/disk.png");
    // The first load fills both caches; clearing the memory cache leaves the disk copy, which
    // answers the second load without a hit.
    test::await(loader().load(url));
    loader().clearMemory();
    test::await(loader().load(url));
    EXPECT_EQ(_server.hits("/img/disk.png"), 1) << "the second load comes from the disk cache";

    const QUrl memoryOnly = _server.url("/img/memory-only.png");
    for (int i = 0; i < 2; ++i) {
        // With DiskCache::Skip, each round that follows a clear goes back to the server, so two
        // rounds make two hits.
        test::await(loader().load(memoryOnly, {}, NetworkImageLoader::DiskCache::Skip));
        loader().clearMemory();
    }
    EXPECT_EQ(_server.hits("/img/memory-only.png"), 2);
}

TEST_F(NetworkImageLoaderTest, failuresThrowATypedError) {
    struct Case {
        QUrl url;
        ImageLoadError::Kind kind;
        QString mentions;
    };
    // The 404 address carries a query token; the check below makes sure that no error message
    // repeats it.
    const std::vector<Case> cases = {
        {_server.url("/corrupt.jpg"), ImageLoadError::Kind::Decode, "decode"},
        {_server.url("/missing.jpg?token=secret"), ImageLoadError::Kind::HttpStatus, "404"},
        {QUrl(QStringLiteral("http://127.0.0.1:%1/x.jpg").arg(deadPort())), ImageLoadError::Kind::Connection,
         "socket"},
        {QUrl::fromLocalFile("/nonexistent/page.jpg"), ImageLoadError::Kind::File, "page.jpg"},
    };
    for (const auto& c : cases) {
        try {
            test::await(loader().load(c.url));
            ADD_FAILURE() << "loaded " << c.url.toString().toStdString();
        } catch (const ImageLoadError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_TRUE(e.message().contains(c.mentions, Qt::CaseInsensitive)) << e.what();
            EXPECT_FALSE(e.message().contains("secret")) << "no query strings in error texts";
        }
    }
}

TEST_F(NetworkImageLoaderTest, limitsEvictDecodedImages) {
    // A limit of one image: the second load evicts the first. The defaults are put back at the end
    // because the loader is shared by every test.
    loader().setLimits(1, NetworkImageLoader::kDefaultMaxBytes);
    test::await(loader().load(_server.url("/img/one.png")));
    test::await(loader().load(_server.url("/img/two.png")));
    EXPECT_EQ(loader().memoryCache().count(), 1);
    EXPECT_TRUE(loader().cached(_server.url("/img/one.png")).isNull());
    EXPECT_FALSE(loader().cached(_server.url("/img/two.png")).isNull());
    loader().setLimits(NetworkImageLoader::kDefaultMaxImages, NetworkImageLoader::kDefaultMaxBytes);
}

TEST_F(NetworkImageLoaderTest, widgetShowsTheErrorBoxForACorruptImage) {
    NetworkImageWidget widget;
    widget.setUrl(_server.url("/corrupt.jpg"));
    // The state is Loading as soon as setUrl returns, before any event has run.
    EXPECT_EQ(widget.state(), NetworkImageWidget::State::Loading);
    ASSERT_TRUE(test::spinUntil([&] { return widget.state() != NetworkImageWidget::State::Loading; }));
    EXPECT_EQ(widget.state(), NetworkImageWidget::State::Failed);
    EXPECT_TRUE(widget.errorText().contains("decode", Qt::CaseInsensitive));

    // A further load of the same corrupt address reaches the server again, which shows that the
    // failed body was not kept on disk.
    const int before = _server.hits("/corrupt.jpg");
    EXPECT_THROW(test::await(loader().load(_server.url("/corrupt.jpg"))), ImageLoadError);
    EXPECT_EQ(_server.hits("/corrupt.jpg"), before + 1)
        << "a body that is no image is not kept in the disk cache";
}

TEST_F(NetworkImageLoaderTest, widgetLoadsALocalFileByPathAndByFileUrl) {
    QTemporaryDir dir;
    // A name that starts with a dot; the loop loads it both as a bare path and as a file URL.
    const QString path = dir.filePath(".0001_B.jpg");
    QImage page(100, 150, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(page.save(path, "JPEG"));
    for (const QUrl& url : {QUrl(path), QUrl::fromLocalFile(path)}) {
        loader().clearMemory();
        NetworkImageWidget widget;
        widget.setDecodeSize({50, 0});
        widget.setFit(NetworkImageWidget::Fit::Fill);
        widget.setUrl(url);
        ASSERT_TRUE(test::spinUntil([&] { return widget.state() != NetworkImageWidget::State::Loading; }));
        EXPECT_EQ(widget.state(), NetworkImageWidget::State::Ready) << widget.errorText().toStdString();
        // 100x150 decoded at width 50 keeps its proportions: 50x75.
        EXPECT_EQ(widget.image().size(), QSize(50, 75));
    }
}

TEST_F(NetworkImageLoaderTest, widgetDeletedWhileLoadingIsLeftAlone) {
    const QUrl url = _server.url("/img/late.png");
    auto* widget = new NetworkImageWidget;
    widget->setUrl(url);
    // The widget is gone before its load ends; the wait below still expects the result in the
    // memory cache.
    delete widget;
    // The load finishes into the cache; the dead widget is not touched (ASan/valgrind would tell).
    ASSERT_TRUE(test::spinUntil([&] { return !loader().cached(url).isNull(); }));
}

// The server is willing to keep connections open, so only the client's rule explains a close on
// every request. The rule is turned back on before the first ASSERT, so a failed assertion cannot
// leave it off for later tests.
TEST(NetworkImageLoaderConnections, everyImageRequestClosesItsConnectionUnderTheProcessRule) {
    // What start-up installs: no client keeps a connection between requests.
    HttpClient::setGlobalPersistentConnections(false);
    ImageServer server(/*keepAlive=*/true);
    NetworkImageLoader::current().clearMemory();
    for (const char* path : {"/img/a.png", "/img/b.png", "/img/c.png"})
        test::await(NetworkImageLoader::current().load(server.url(QString::fromLatin1(path)), {},
                                                       NetworkImageLoader::DiskCache::Skip));
    HttpClient::setGlobalPersistentConnections(true);
    const std::vector<std::string> fields = server.connectionFields();
    ASSERT_EQ(fields.size(), 3u);
    for (const std::string& field : fields)
        EXPECT_EQ(field, "close");
    // Three distinct client ports for three requests: no connection was reused.
    EXPECT_EQ(server.connections(), 3u) << "one connection per request, none kept for the next";
}

TEST_F(NetworkImageLoaderTest, aBodyOverTheCeilingFailsAsTooLarge) {
    // Both bodies go 64 KiB over kDefaultMaxBodyBytes: one declares its length up front and the
    // other only runs past the ceiling while it streams.
    for (const char* path : {"/oversized-declared.png", "/oversized-chunked.png"}) {
        try {
            test::await(loader().load(_server.url(QString::fromLatin1(path)), {},
                                      NetworkImageLoader::DiskCache::Skip));
            ADD_FAILURE() << "loaded " << path;
        } catch (const ImageLoadError& e) {
            EXPECT_EQ(e.kind(), ImageLoadError::Kind::TooLarge) << path << ": " << e.what();
            EXPECT_TRUE(e.message().contains("limit")) << path << ": " << e.what();
        }
    }
}

TEST_F(NetworkImageLoaderTest, anImageOverItsPixelBudgetIsRefusedFromItsHeader) {
    struct Case {
        QSize declared;
        qint64 budget;
        bool refused;
    };
    // The budget check is strict: 2000x1500 is 3,000,000 pixels, so a budget of exactly that
    // decodes and one pixel less is refused. Under the default budget 36,000,000 pixels are
    // refused and 3,000,000 are allowed.
    const std::vector<Case> cases = {
        {{40000, 40000}, NetworkImageLoader::kDefaultMaxPixels, true},
        {{6000, 6000}, NetworkImageLoader::kDefaultMaxPixels, true},
        {{2000, 1500}, NetworkImageLoader::kDefaultMaxPixels, false},
        {{2000, 1500}, 2000 * 1500, false},
        {{2000, 1500}, 2000 * 1500 - 1, true},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const QByteArray jpeg = test::craftedProgressiveJpeg(c.declared);
        // A body under 2 KiB can only be refused for the size that its header declares.
        ASSERT_LT(jpeg.size(), 2048) << "a small fixture";
        _server.setCrafted(jpeg);
        const QString path = dir.filePath(QStringLiteral("crafted-%1.jpg").arg(n++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
        file.close();
        // The same image from the server and from a local file, decoded at a page's width.
        for (const QUrl& url :
             {_server.url(QStringLiteral("/crafted.jpg?n=%1").arg(n)), QUrl::fromLocalFile(path)}) {
            const std::string what = url.toString().toStdString() + " declaring " +
                                     std::to_string(c.declared.width()) + "x" +
                                     std::to_string(c.declared.height());
            try {
                const QImage image = test::await(
                    loader().load(url, QSize(1600, 0), NetworkImageLoader::DiskCache::Skip, c.budget));
                EXPECT_FALSE(c.refused) << what << " decoded";
                // Decoded at width 1600 but never wider than declared: a 2000-wide image comes
                // back 1600 wide.
                EXPECT_EQ(image.width(), std::min(1600, c.declared.width())) << what;
            } catch (const ImageLoadError& e) {
                EXPECT_TRUE(c.refused) << what << ": " << e.what();
                EXPECT_EQ(e.kind(), ImageLoadError::Kind::TooLarge) << what << ": " << e.what();
                // The refusal names the declared width.
                EXPECT_TRUE(e.message().contains(QString::number(c.declared.width()))) << e.what();
            }
        }
    }
}

TEST_F(NetworkImageLoaderTest, loadsOfOneLocalImageAtOneSizeShareOneDecode) {
    QTemporaryDir dir;
    const QString path = dir.filePath(".0001_B.jpg");
    QImage page(400, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(page.save(path, "JPEG"));
    const QUrl url = QUrl::fromLocalFile(path);
    const int before = loader().decodesStarted();
    // Three loads start before any is awaited: the two at width 200 share one decode and the one
    // at width 100 has its own, so the decode counter moves by 2. 400x600 gives 200x300 and
    // 100x150.
    auto a = loader().load(url, QSize(200, 0));
    auto b = loader().load(url, QSize(200, 0));
    auto c = loader().load(url, QSize(100, 0));
    EXPECT_EQ(test::await(std::move(a)).size(), QSize(200, 300));
    EXPECT_EQ(test::await(std::move(b)).size(), QSize(200, 300));
    EXPECT_EQ(test::await(std::move(c)).size(), QSize(100, 150));
    EXPECT_EQ(loader().decodesStarted() - before, 2) << "one decode per size, however many ask";
}

// A paint that spreads its work over Qt's shared pool must not wait behind decodes, nor decodes
// behind whatever holds that pool: an image decodes with every shared worker busy.
TEST_F(NetworkImageLoaderTest, imagesDecodeOnThreadsOfTheirOwnNotOnTheSharedPool) {
    QTemporaryDir dir;
    const QString path = dir.filePath("page.jpg");
    QImage page(300, 200, QImage::Format_RGB32);
    page.fill(Qt::darkCyan);
    ASSERT_TRUE(page.save(path, "JPEG"));
    QThreadPool* shared = QThreadPool::globalInstance();
    QSemaphore release;
    QSemaphore started;
    // Each worker of Qt's global pool gets a task that blocks on release; acquiring started for
    // all of them makes sure the whole pool is busy before the load begins.
    for (int i = 0; i < shared->maxThreadCount(); ++i)
        shared->start([&] {
            started.release();
            release.acquire();
        });
    started.acquire(shared->maxThreadCount());
    QImage image;
    bool done = false;
    auto load = [&]() -> QCoro::Task<> {
        image = co_await loader().load(QUrl::fromLocalFile(path), QSize(150, 0));
        done = true;
    };
    auto running = load();
    const bool decoded = test::spinUntil([&] { return done; }, 5000);
    // The pool is freed and drained before the assertions, so a failure cannot leave Qt's global
    // pool blocked.
    release.release(shared->maxThreadCount());
    shared->waitForDone();
    ASSERT_TRUE(decoded) << "the decode waited for the shared pool";
    // 300x200 decoded at width 150 gives 150x100.
    EXPECT_EQ(image.size(), QSize(150, 100));
}

// Returns an empty string when the file cannot be opened or the write comes up short.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Pages of endless empty scans are refused from their structure at once, so they neither keep
// the decode threads from other images nor keep anything busy for the app to wait for.
TEST_F(NetworkImageLoaderTest, pagesOfEndlessScansAreRefusedAndOtherImagesStillDecode) {
    QTemporaryDir dir;
    std::vector<QCoro::Task<QImage>> crafted;
    // Four 6000x6000 subsampled pages of 20,000 scans each, loaded with a 36 MiB budget apiece; a
    // plain image loaded after them must still decode before any of their results is looked at.
    for (int i = 0; i < 4; ++i) {
        const QString path =
            writeFile(dir, QStringLiteral("scans-%1.jpg").arg(i),
                      test::craftedJpeg({.declared = {6000, 6000}, .subsampled = true, .scans = 20'000}));
        ASSERT_FALSE(path.isEmpty());
        crafted.push_back(loader().load(QUrl::fromLocalFile(path), QSize(1600, 0),
                                        NetworkImageLoader::DiskCache::Skip, 36 * 1024 * 1024));
    }
    QImage plain(300, 200, QImage::Format_RGB32);
    plain.fill(Qt::darkRed);
    ASSERT_TRUE(plain.save(dir.filePath("plain.jpg"), "JPEG"));
    const QImage shown =
        test::await(loader().load(QUrl::fromLocalFile(dir.filePath("plain.jpg")), QSize(150, 0)));
    EXPECT_EQ(shown.size(), QSize(150, 100));
    for (QCoro::Task<QImage>& task : crafted) {
        try {
            test::await(std::move(task));
            ADD_FAILURE() << "a page of 20,000 scans decoded";
        } catch (const ImageLoadError& e) {
            EXPECT_EQ(e.kind(), ImageLoadError::Kind::TooLarge) << e.what();
        }
    }
}

// Quitting tells every decode to end: those still queued end as they start instead of decoding,
// so the end of the process never waits for them.
TEST_F(NetworkImageLoaderTest, quittingEndsEveryDecodeInFlight) {
    QTemporaryDir dir;
    QImage page(1200, 900, QImage::Format_RGB32);
    page.fill(Qt::darkBlue);
    std::vector<QCoro::Task<QImage>> loads;
    // The three local pages are asked for while busy is held, and busy is released only after the
    // quit signal, so their decodes can begin only after the quit.
    test::BusyDecodeThreads busy;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("page-%1.jpg").arg(i));
        ASSERT_TRUE(page.save(path, "JPEG"));
        loads.push_back(
            loader().load(QUrl::fromLocalFile(path), QSize(600, 0), NetworkImageLoader::DiskCache::Skip));
    }
    const QUrl remote = _server.url("/img/at-quit.png");
    loads.push_back(loader().load(remote));
    // Emits the application's aboutToQuit directly, so whatever listens to it runs before
    // invokeMethod returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    busy.release();
    for (QCoro::Task<QImage>& task : loads) {
        try {
            test::await(std::move(task));
            ADD_FAILURE() << "a decode queued at quit still ran";
        } catch (const ImageLoadError& e) {
            EXPECT_EQ(e.kind(), ImageLoadError::Kind::Stopped) << e.what();
            EXPECT_TRUE(e.message().contains("stopped")) << e.what();
        }
    }
    EXPECT_TRUE(NetworkImageLoader::decodeThreads().waitForDone(30'000));
    // A stopped decode says nothing against the body: it stays in the disk cache.
    loader().clearMemory();
    EXPECT_EQ(test::await(loader().load(remote)).size(), QSize(64, 32));
    EXPECT_EQ(_server.hits("/img/at-quit.png"), 1);
    const QString after = dir.filePath("after.jpg");
    ASSERT_TRUE(page.save(after, "JPEG"));
    // 1200x900 at width 600 gives 600x450, decoded after the quit handling.
    EXPECT_EQ(test::await(loader().load(QUrl::fromLocalFile(after), QSize(600, 0))).size(), QSize(600, 450))
        << "decodes started later are not stopped";
}

// A reader that closes takes back its loads: the decodes of those under the address it names,
// whether queued behind busy threads or already started, end as stopped and nothing of them lands
// in the memory cache it is about to clear; loads elsewhere decode as before, and a load of the
// same image asked for after the cancel decodes afresh.
TEST_F(NetworkImageLoaderTest, cancellingLoadsEndsTheirDecodesQueuedOrStartedAndNothingLandsInTheCache) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("B1") && QDir(dir.path()).mkpath("B10"));
    QImage page(2400, 1800, QImage::Format_RGB32);
    page.fill(Qt::darkGreen);
    // The prefix ends with "B1/", so it covers the files in B1 but not B10/.0001_B.jpg, whose path
    // shares the "B1" letters; that load must go on.
    const QString prefix = QUrl::fromLocalFile(dir.filePath("B1/")).toString();
    // The first round holds the decode threads busy, so the cancel reaches loads that are still
    // queued; the second cancels decodes that may already be running.
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "queued behind busy threads" : "started at once");
        loader().clearMemory();
        std::vector<QUrl> closed;
        for (int i = 0; i < 3; ++i) {
            const QString path =
                dir.filePath(QStringLiteral("B1/.%1_B.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
            ASSERT_TRUE(page.save(path, "JPEG"));
            closed.push_back(QUrl::fromLocalFile(path));
        }
        const QString otherPath = dir.filePath("B10/.0001_B.jpg");
        ASSERT_TRUE(page.save(otherPath, "JPEG"));
        const QUrl other = QUrl::fromLocalFile(otherPath);

        std::optional<test::BusyDecodeThreads> busy;
        if (queued)
            busy.emplace();
        std::vector<QCoro::Task<QImage>> loads;
        for (const QUrl& url : closed)
            loads.push_back(loader().load(url, QSize(600, 0), NetworkImageLoader::DiskCache::Skip));
        auto kept = loader().load(other, QSize(600, 0), NetworkImageLoader::DiskCache::Skip);
        // A load may be over before the cancel (a small page decodes in a few milliseconds): the
        // clear that follows the cancel, as the reader's close does, takes what it brought.
        std::vector<bool> overBefore;
        // Which loads had finished before the cancel is noted here; only those may still return an
        // image.
        for (const QCoro::Task<QImage>& task : loads)
            overBefore.push_back(task.isReady());
        loader().cancelLoads(prefix);
        loader().clearMemory();
        // The busy threads are let go only after the cancel and the clear, so queued decodes start
        // after both.
        busy.reset();
        for (size_t i = 0; i < loads.size(); ++i) {
            try {
                test::await(std::move(loads[i]));
                EXPECT_TRUE(overBefore[i]) << "a decode of a cancelled load ran to its end";
            } catch (const ImageLoadError& e) {
                EXPECT_EQ(e.kind(), ImageLoadError::Kind::Stopped) << e.what();
            }
        }
        if (queued) {
            // While the threads were held, no load could have finished before the cancel.
            EXPECT_EQ(std::count(overBefore.begin(), overBefore.end(), true), 0);
        }
        EXPECT_EQ(test::await(std::move(kept)).size(), QSize(600, 450)) << "another book's load goes on";
        EXPECT_TRUE(NetworkImageLoader::decodeThreads().waitForDone(30'000));
        // Besides the decode pool being empty, the loader's own count of decodes under way has to
        // fall back to zero.
        EXPECT_TRUE(test::spinUntil([] { return NetworkImageLoader::current().decodesUnderWay() == 0; }));
        for (const QUrl& url : closed)
            EXPECT_TRUE(loader().cached(url, QSize(600, 0)).isNull()) << url.toString().toStdString();
        EXPECT_EQ(
            test::await(loader().load(closed.front(), QSize(600, 0), NetworkImageLoader::DiskCache::Skip))
                .size(),
            QSize(600, 450))
            << "asked for again, the image decodes afresh";
    }
}

// Decodes running at once never hold more than their shared byte budget between them: pages
// that each need most of it decode one after another, all of them in the end.
TEST_F(NetworkImageLoaderTest, decodesRunningAtOnceShareOneByteBudget) {
    QTemporaryDir dir;
    const QByteArray heavy = test::craftedJpeg({.declared = {2000, 2000}, .scans = 10});
    // one is the budget charge of a single page measured at width 800. A total of 1.5 times that
    // admits one such page but never two, so the four pages take turns; the old total is put back
    // at the end.
    const qint64 one = BoundedImageDecoder::measure(heavy, QSize(800, 0)).bytes;
    ASSERT_GT(one, 20'000'000) << "the coefficients of a progressive 4-megapixel frame";
    DecodeMemoryBudget& budget = DecodeMemoryBudget::shared();
    const qint64 total = budget.total();
    budget.setTotal(one + one / 2);
    budget.resetPeak();
    std::vector<QCoro::Task<QImage>> loads;
    for (int i = 0; i < 4; ++i) {
        const QString path = writeFile(dir, QStringLiteral("heavy-%1.jpg").arg(i), heavy);
        loads.push_back(
            loader().load(QUrl::fromLocalFile(path), QSize(800, 0), NetworkImageLoader::DiskCache::Skip));
    }
    for (QCoro::Task<QImage>& task : loads)
        EXPECT_EQ(test::await(std::move(task)).size(), QSize(800, 800));
    // The peak must reach one whole page and stay below two, and once every load is done nothing
    // may remain in use.
    EXPECT_GE(budget.peak(), one);
    EXPECT_LT(budget.peak(), 2 * one) << "never two of them at once";
    EXPECT_EQ(budget.inUse(), 0);
    budget.setTotal(total);
}

// A baseline CMYK page whose one scan holds one of its four components keeps the whole frame's
// coefficients while it decodes: the budget admits such pages by what they truly hold (four
// components of 8×8 blocks, two bytes a coefficient), so no more of them run at once than fit.
TEST_F(NetworkImageLoaderTest, pagesKeepingTheirWholeFrameShareTheBudgetByWhatTheyHold) {
    QTemporaryDir dir;
    const QSize frame(3000, 3000);
    const QByteArray page = test::craftedJpeg(
        {.declared = frame, .components = 4, .progressive = false, .componentsInScan = 1, .adobe = true});
    // 4 components × (3000/8)² blocks × 64 coefficients × 2 bytes = 4 × 140,625 × 128 = 72,000,000
    // bytes per page.
    const qint64 coefficients = 4LL * (frame.width() / 8) * (frame.height() / 8) * 64 * 2;
    DecodeMemoryBudget& budget = DecodeMemoryBudget::shared();
    const qint64 total = budget.total();
    // 2.5 × 72,000,000 = 180,000,000 bytes fits two pages and not three, so the peak lies between
    // 72,000,000 and 216,000,000.
    budget.setTotal(coefficients * 5 / 2);
    budget.resetPeak();
    std::vector<QCoro::Task<QImage>> loads;
    for (int i = 0; i < 4; ++i) {
        const QString path = writeFile(dir, QStringLiteral("cmyk-%1.jpg").arg(i), page);
        loads.push_back(
            loader().load(QUrl::fromLocalFile(path), QSize(400, 0), NetworkImageLoader::DiskCache::Skip));
    }
    for (QCoro::Task<QImage>& task : loads)
        EXPECT_EQ(test::await(std::move(task)).size(), QSize(400, 400));
    EXPECT_GE(budget.peak(), coefficients) << "a decode is admitted with its whole frame counted";
    EXPECT_LT(budget.peak(), 3 * coefficients) << "never three of them at once";
    EXPECT_EQ(budget.inUse(), 0);
    budget.setTotal(total);
}

} // namespace
} // namespace lumaret
