#include "platform/images/network_image_loader.h"
#include "platform/images/network_image_widget.h"

#include "tests/support/await.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace lumaret {
namespace {

QByteArray pngBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A loopback image server that counts the requests per path.
class ImageServer {
public:
    ImageServer() {
        const std::string png = pngBytes({64, 32}).toStdString();
        _server.Get(R"(/img/(.*))", [this, png](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            res.set_header("Cache-Control", "max-age=3600");
            res.set_content(png, "image/png");
        });
        _server.Get("/corrupt.jpg", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            res.set_header("Cache-Control", "max-age=3600");
            res.set_content("<html><body>maintenance</body></html>", "image/jpeg");
        });
        _server.Get("/missing.jpg",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // One request per connection, so stopping never waits for an idle keep-alive.
        _server.set_keep_alive_max_count(1);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running())
            std::this_thread::yield();
    }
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

private:
    void count(const std::string& path) {
        std::lock_guard lock(_mutex);
        ++_hits[path];
    }
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::mutex _mutex;
    std::map<std::string, int> _hits;
};

int deadPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}

class NetworkImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { loader().clearMemory(); }
    static NetworkImageLoader& loader() { return NetworkImageLoader::current(); }
    ImageServer _server;
};

TEST_F(NetworkImageLoaderTest, concurrentLoadsOfOneAddressShareOneRequest) {
    const QUrl url = _server.url("/img/shared.png");
    auto full = loader().load(url);
    auto half = loader().load(url, QSize(32, 0));
    const QImage a = test::await(std::move(full));
    const QImage b = test::await(std::move(half));
    EXPECT_EQ(_server.hits("/img/shared.png"), 1);
    EXPECT_EQ(a.size(), QSize(64, 32));
    EXPECT_EQ(b.size(), QSize(32, 16)) << "decoded at the asked width, proportions kept";
    EXPECT_EQ(loader().memoryCache().count(), 2);
}

TEST_F(NetworkImageLoaderTest, diskCacheServesAReloadUnlessSkipped) {
    const QUrl url = _server.url("/img/disk.png");
    test::await(loader().load(url));
    loader().clearMemory();
    test::await(loader().load(url));
    EXPECT_EQ(_server.hits("/img/disk.png"), 1) << "the second load comes from the disk cache";

    const QUrl memoryOnly = _server.url("/img/memory-only.png");
    for (int i = 0; i < 2; ++i) {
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
    EXPECT_EQ(widget.state(), NetworkImageWidget::State::Loading);
    ASSERT_TRUE(test::spinUntil([&] { return widget.state() != NetworkImageWidget::State::Loading; }));
    EXPECT_EQ(widget.state(), NetworkImageWidget::State::Failed);
    EXPECT_TRUE(widget.errorText().contains("decode", Qt::CaseInsensitive));

    const int before = _server.hits("/corrupt.jpg");
    EXPECT_THROW(test::await(loader().load(_server.url("/corrupt.jpg"))), ImageLoadError);
    EXPECT_EQ(_server.hits("/corrupt.jpg"), before + 1)
        << "a body that is no image is not kept in the disk cache";
}

TEST_F(NetworkImageLoaderTest, widgetLoadsALocalFileByPathAndByFileUrl) {
    QTemporaryDir dir;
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
        EXPECT_EQ(widget.image().size(), QSize(50, 75));
    }
}

TEST_F(NetworkImageLoaderTest, widgetDeletedWhileLoadingIsLeftAlone) {
    const QUrl url = _server.url("/img/late.png");
    auto* widget = new NetworkImageWidget;
    widget->setUrl(url);
    delete widget;
    // The load finishes into the cache; the dead widget is not touched (ASan/valgrind would tell).
    ASSERT_TRUE(test::spinUntil([&] { return !loader().cached(url).isNull(); }));
}

} // namespace
} // namespace lumaret
