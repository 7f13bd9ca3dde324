// Download failures that used to be told as something else: a file that could not be written
// said "Unknown error", and a compressed answer that expands without end was reported as a
// receive time-out, or even taken for a short file.
#include "platform/http/download_file.h"
#include "platform/http/http_client.h"

#include "tests/platform/http/loopback_server.h"
#include "tests/support/await.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/qt_message_recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <optional>
#include <string>

using namespace lumaret;
using namespace std::chrono_literals;

namespace {

// A gzip body of `mebibytes` MiB of zeros, made without compressing them all: after a full
// flush the compressor starts afresh, so each further MiB compresses to the same bytes. The
// trailer's checksum is that of two MiB only; no decoder gets that far.
std::string gzipBomb(int mebibytes) {
    const std::string zeros(1 << 20, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const auto pass = [&stream, &zeros](int flush, bool withInput) {
        std::string out(1 << 16, '\0');
        stream.next_in = withInput ? reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data())) : nullptr;
        stream.avail_in = withInput ? static_cast<uInt>(zeros.size()) : 0;
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    std::string body = pass(Z_FULL_FLUSH, true);
    const std::string block = pass(Z_FULL_FLUSH, true);
    body.reserve(body.size() + block.size() * static_cast<size_t>(mebibytes));
    for (int i = 2; i < mebibytes; ++i)
        body += block;
    body += pass(Z_FINISH, false);
    deflateEnd(&stream);
    return body;
}

class DownloadFailureTest : public ::testing::Test {
protected:
    test::LoopbackServer server;
    HttpClient client{BaseOptions{.baseUrl = server.baseUrl()}};
    QTemporaryDir dir;
    QString target() const { return dir.filePath(QStringLiteral("book.zip")); }
};

TEST_F(DownloadFailureTest, eachFailureSaysWhatHappened) {
    const std::string plain(3 << 20, 'x');
    server.on("GET", "/plain", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(plain, "application/zip");
    });
    // One that the buffers hold whole, and one too long for them, which Qt stops reading.
    const std::string smallBomb = gzipBomb(200);
    const std::string largeBomb = gzipBomb(3000);
    server.on("GET", "/small-bomb", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(smallBomb, "application/zip");
    });
    server.on("GET", "/large-bomb", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(largeBomb, "application/zip");
    });
    struct Case {
        const char* what;
        const char* path;
        bool fileCannotGrow;
        HttpErrorType type;
        QString says;
    };
    const Case cases[] = {
        {"the file cannot grow", "/plain", true, HttpErrorType::FileError, QStringLiteral("File too large")},
        {"a compression bomb the buffers hold", "/small-bomb", false, HttpErrorType::BadEncoding,
         QStringLiteral("compressed answer")},
        {"a compression bomb longer than the buffers", "/large-bomb", false, HttpErrorType::BadEncoding,
         QStringLiteral("compressed answer")},
    };
    // Qt gives up on a bomb with an error of its own: the transfer ends without giving that reply
    // a second one (Qt warns of it).
    test::QtMessageRecorder messages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestOptions options;
        options.receiveTimeout = 20s; // only ends a hung test
        options.maxBytes = 4LL << 30;
        std::optional<HttpException> caught;
        {
            std::optional<test::FileSizeLimit> limit;
            if (c.fileCannotGrow)
                limit.emplace(256 * 1024);
            try {
                test::await(client.download(QString::fromLatin1(c.path), target(), {}, options));
            } catch (const HttpException& error) {
                caught.emplace(error);
            }
        }
        ASSERT_TRUE(caught.has_value()) << "the download succeeded";
        EXPECT_EQ(caught->type(), c.type) << caught->what();
        EXPECT_TRUE(caught->message().contains(c.says)) << caught->what();
        EXPECT_FALSE(caught->message().contains(QLatin1String("Unknown error"))) << caught->what();
        EXPECT_FALSE(QFileInfo::exists(target()));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    test::spinUntil([] { return false; }, 100);
    EXPECT_TRUE(messages.warnings().isEmpty()) << messages.warningText();
}

// The words of a file that could not be written, from the file's error and the system's text.
TEST(DownloadFileTest, WriteFailuresAreToldInWords) {
    const struct {
        QFileDevice::FileError error;
        const char* system;
        const char* says;
    } cases[] = {
        {QFileDevice::ResourceError, "No space left on device", "the disk is full (No space left on device)"},
        {QFileDevice::WriteError, "File too large", "File too large"},
        {QFileDevice::WriteError, "Permission denied", "Permission denied"},
        {QFileDevice::NoError, "Unknown error", "the file could not be written in full"},
        {QFileDevice::WriteError, "", "the file could not be written in full"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFile::describeWriteError(c.error, QString::fromLatin1(c.system)),
                  QString::fromLatin1(c.says))
            << c.system;
}

} // namespace
