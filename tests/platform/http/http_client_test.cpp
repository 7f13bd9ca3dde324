/*
 * Drives HttpClient against a local httplib server and hand-written QTcpServer servers that stall,
 * trickle, drop connections or send malformed answers, then checks the HttpErrorType each request
 * ends with, the bytes the server saw and what is left on disk. failureOf turns an awaited request
 * into its error type, and the test servers count connections, waiting requests and drops so the
 * tests can see how the client used the network. Shared process state is touched as well: the
 * global persistent-connection switch, which its test sets back; ConnectionPool's per-origin
 * turns, which must be free again after each test; and the Qt message handler, which a test
 * installs and then restores.
 */
#include "platform/http/http_client.h"

#include "platform/http/connection_pool.h"

#include "tests/platform/http/loopback_server.h"
#include "tests/support/await.h"
#include "tests/support/heap_probe.h"
#include "tests/support/process_memory.h"
#include "tests/support/qt_message_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace lumaret;
using namespace std::chrono_literals;

namespace {

// Awaits the task and returns the type of the HttpException it throws, copying that exception into
// caught when one is given. A task that succeeds records a test failure and yields Unknown, so the
// caller's own comparison also fails. Exceptions of other types are not caught and pass on to the
// test.
HttpErrorType failureOf(QCoro::Task<HttpResponse>&& task, std::optional<HttpException>* caught = nullptr) {
    try {
        test::await(std::move(task));
    } catch (const HttpException& error) {
        if (caught)
            caught->emplace(error);
        return error.type();
    }
    ADD_FAILURE() << "the request succeeded";
    return HttpErrorType::Unknown;
}

// Each test gets a fresh loopback server and a client whose base URL points at it, so relative
// paths such as "/stall" reach that server; tests pass absolute URLs to reach the other servers
// they build.
class HttpClientTest : public ::testing::Test {
protected:
    test::LoopbackServer server;
    HttpClient client{BaseOptions{.baseUrl = server.baseUrl()}};
};

TEST_F(HttpClientTest, stalledServerEndsInReceiveTimeout) {
    // The handler calls stall before it sets any content, and the test expects the 200 ms receive
    // limit to end the request.
    server.on("GET", "/stall", [this](const httplib::Request&, httplib::Response& response) {
        server.stall();
        response.set_content("late", "text/plain");
    });
    RequestOptions options;
    options.receiveTimeout = 200ms;
    EXPECT_EQ(failureOf(client.get(QStringLiteral("/stall"), options)), HttpErrorType::ReceiveTimeout);
}

// The receive limit measures silence: a slow transfer that keeps sending finishes, one that
// goes quiet half-way fails.
TEST_F(HttpClientTest, receiveTimeoutCountsSilenceNotDuration) {
    // Builds a handler that sends six 4-byte chunks, each after a 100 ms pause. With
    // stallAfterFirst set, every call after the first stalls the server, so only "abcd" goes out
    // before the silence begins.
    auto chunks = [this](bool stallAfterFirst) {
        return [this, stallAfterFirst](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [this, stallAfterFirst](size_t offset, httplib::DataSink& sink) {
                    // offset counts the bytes already sent: the calls at 0, 4, ... 20 write, and
                    // the call at 24 ends the stream after 6 * 4 bytes.
                    if (offset >= 6 * 4) {
                        sink.done();
                        return true;
                    }
                    if (stallAfterFirst && offset > 0)
                        server.stall();
                    std::this_thread::sleep_for(100ms);
                    sink.write("abcd", 4);
                    return true;
                });
        };
    };
    server.on("GET", "/slow", chunks(false));
    server.on("GET", "/quiet", chunks(true));
    RequestOptions options;
    // 350 ms is longer than each 100 ms gap but shorter than the roughly 600 ms the six chunks
    // take in all, so /slow can finish only if the limit counts silence and not the whole
    // transfer.
    options.receiveTimeout = 350ms;
    const HttpResponse slow = test::await(client.get(QStringLiteral("/slow"), options));
    EXPECT_EQ(slow.body, QByteArray("abcd").repeated(6));
    EXPECT_EQ(failureOf(client.get(QStringLiteral("/quiet"), options)), HttpErrorType::ReceiveTimeout);
}

// A server that has the whole request and keeps its answer back is silent on the receive side,
// whatever the request carried: a body, an empty body or none. The connect limit is far longer
// than the receive limit, so a request taken for still connecting would fail as a connect time-out.
TEST_F(HttpClientTest, aSilentServerEndsInReceiveTimeoutWithOrWithoutABody) {
    // Every method's handler stalls without answering, so each case can end only through a
    // time-out.
    for (const char* method : {"GET", "POST", "PUT", "DELETE"})
        server.on(method, "/held", [this](const httplib::Request&, httplib::Response&) { server.stall(); });
    struct Case {
        QByteArray method;
        RequestBody body;
    };
    // The order of the cases matters: index 1 is the bodiless POST and index 3 the bodiless PUT,
    // which the Content-Length checks below pick out by index.
    const Case cases[] = {
        {"GET", {}},
        {"POST", {}},
        {"POST", RequestBody::json(QJsonDocument(QJsonObject{{"code", "LM1"}}))},
        {"PUT", {}},
        {"DELETE", {}},
        {"POST", RequestBody::bytes(QByteArray(256 * 1024, 'u'), QStringLiteral("application/octet-stream"))},
    };
    for (const Case& c : cases) {
        // The trace names the method and the encoded body length, 0 for the empty bodies.
        SCOPED_TRACE(c.method.toStdString() + " with " + std::to_string(c.body.encoded().size()) + " bytes");
        RequestOptions options;
        options.method = c.method;
        options.path = QStringLiteral("/held");
        options.body = c.body;
        // Connect and send limits of 20 s against a 300 ms receive limit: a request still taken as
        // connecting or sending would end only after 20 s, and with another type.
        options.connectTimeout = 20s;
        options.sendTimeout = 20s;
        options.receiveTimeout = 300ms;
        EXPECT_EQ(failureOf(client.request(options)), HttpErrorType::ReceiveTimeout);
    }
    // The log must hold one entry per case, in the order sent, for the index-based checks below.
    const QList<test::LoggedRequest> held = server.log(QStringLiteral("/held"));
    ASSERT_EQ(held.size(), int(std::size(cases)));
    // A POST or PUT without a body still says so, as servers that want a length require.
    for (int i : {1, 3}) {
        EXPECT_EQ(held[i].method, QString::fromLatin1(cases[i].method));
        EXPECT_EQ(held[i].header("Content-Length"), QStringLiteral("0"));
    }
}

// A 404 fails as BadResponse, yet the exception still carries the status and the parsed JSON body
// of the answer.
TEST_F(HttpClientTest, refusedStatusRaisesBadResponseWithTheAnswer) {
    server.on("GET", "/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content(R"({"detail":"no such book"})", "application/json");
    });
    std::optional<HttpException> error;
    EXPECT_EQ(failureOf(client.get(QStringLiteral("/missing")), &error), HttpErrorType::BadResponse);
    // The assertion stops the test before a missing response would be dereferenced.
    ASSERT_TRUE(error && error->response());
    EXPECT_EQ(error->statusCode(), 404);
    EXPECT_EQ(error->response()->json().toObject().value("detail").toString(), "no such book");
}

// The validator accepts every status under 500, so a 410 comes back as a normal response and not
// as a BadResponse error.
TEST_F(HttpClientTest, validatorDecidesWhichStatusesSucceed) {
    server.on("GET", "/gone",
              [](const httplib::Request&, httplib::Response& response) { response.status = 410; });
    RequestOptions options;
    options.validateStatus = [](int status) { return status < 500; };
    EXPECT_EQ(test::await(client.get(QStringLiteral("/gone"), options)).statusCode, 410);
}

TEST_F(HttpClientTest, deadPortIsAConnectionError) {
    // A server is started and destroyed only to get a port that now has no listener, so connecting
    // to it is refused.
    int deadPort = 0;
    {
        test::LoopbackServer gone;
        deadPort = gone.port();
    }
    EXPECT_EQ(failureOf(client.get(QStringLiteral("http://127.0.0.1:%1/x").arg(deadPort))),
              HttpErrorType::ConnectionError);
}

// The token cancels 50 ms into a stalled request. The same token, already cancelled, must then
// refuse a second request before it is sent, which the unchanged length of the server log shows.
TEST_F(HttpClientTest, cancelTokenStopsARunningRequestAndRefusesANewOne) {
    server.on("GET", "/stall", [this](const httplib::Request&, httplib::Response&) { server.stall(); });
    CancelToken token;
    RequestOptions options;
    options.cancelToken = token;
    // The lambda is mutable because cancel is called on its own copy of the token; the test relies
    // on the copy held by options seeing the same cancel.
    QTimer::singleShot(50, [token]() mutable { token.cancel(QStringLiteral("user left")); });
    EXPECT_EQ(failureOf(client.get(QStringLiteral("/stall"), options)), HttpErrorType::Cancel);

    const auto before = server.log().size();
    EXPECT_EQ(failureOf(client.get(QStringLiteral("/stall"), options)), HttpErrorType::Cancel);
    EXPECT_EQ(server.log().size(), before);
}

// Repeats once with a marker header when the first answer is 503.
class RepeatOnce : public Interceptor {
public:
    // Passes every error on except a 503 whose request has no X-Attempt header. That one is
    // repeated once with the header set; if the repeat also gets a 503, it now carries the header
    // and is passed on, so there are at most two sends.
    QCoro::Task<InterceptorAction> onError(HttpException& error) override {
        if (error.statusCode() != 503 || error.request().headers.contains(QStringLiteral("X-Attempt")))
            co_return InterceptorAction::next();
        RequestOptions again = error.request();
        again.headers.set(QStringLiteral("X-Attempt"), QStringLiteral("2"));
        co_return InterceptorAction::repeat(again);
    }
};

// The first GET gets a 503, the interceptor repeats it with X-Attempt, and the second gets "ok";
// the log must show exactly two requests.
TEST_F(HttpClientTest, errorInterceptorCanRepeatTheRequest) {
    server.on("GET", "/flaky", [](const httplib::Request& request, httplib::Response& response) {
        if (request.has_header("X-Attempt"))
            response.set_content("ok", "text/plain");
        else
            response.status = 503;
    });
    client.addInterceptor(std::make_shared<RepeatOnce>());
    EXPECT_EQ(test::await(client.get(QStringLiteral("/flaky"))).text(), "ok");
    EXPECT_EQ(server.log(QStringLiteral("/flaky")).size(), 2);
}

// An interceptor that answers /cached by itself without any network request, adds X-Seen to every
// other request, and turns a response whose text is "poison" into a BadResponse rejection.
class ResolveOrReject : public Interceptor {
public:
    QCoro::Task<InterceptorAction> onRequest(RequestOptions& options) override {
        if (options.path == QLatin1String("/cached")) {
            HttpResponse canned;
            canned.statusCode = 200;
            canned.body = "from memory";
            // The canned response records the request it answers, so later steps that read
            // response.request see it as they would for a network answer.
            canned.request = options;
            co_return InterceptorAction::resolve(canned);
        }
        // Changes made to options here are what goes out, which the X-Seen check in the test
        // confirms on the server side.
        options.headers.set(QStringLiteral("X-Seen"), QStringLiteral("yes"));
        co_return InterceptorAction::next();
    }
    QCoro::Task<InterceptorAction> onResponse(HttpResponse& response) override {
        if (response.text() == QLatin1String("poison"))
            co_return InterceptorAction::reject(HttpException(
                HttpErrorType::BadResponse, QStringLiteral("refused"), response.request, response));
        co_return InterceptorAction::next();
    }
};

// /cached must never reach the server, /poison is refused after a real answer, and /plain passes
// through carrying the added header.
TEST_F(HttpClientTest, interceptorsChangeResolveAndReject) {
    server.on("GET", "/poison", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("poison", "text/plain");
    });
    server.on("GET", "/plain", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("fine", "text/plain");
    });
    client.addInterceptor(std::make_shared<ResolveOrReject>());

    EXPECT_EQ(test::await(client.get(QStringLiteral("/cached"))).text(), "from memory");
    EXPECT_TRUE(server.log(QStringLiteral("/cached")).isEmpty());
    EXPECT_EQ(failureOf(client.get(QStringLiteral("/poison"))), HttpErrorType::BadResponse);
    EXPECT_EQ(test::await(client.get(QStringLiteral("/plain"))).text(), "fine");
    EXPECT_EQ(server.log(QStringLiteral("/plain")).value(0).header("X-Seen"), "yes");
}

// Checks each body kind's Content-Type and wire form: JSON in compact form, form fields
// percent-encoded with the empty value kept, and raw bytes untouched. The handler answers 204, so
// no body comes back.
TEST_F(HttpClientTest, bodiesGoOutInTheirEncoding) {
    server.on("POST", "/echo",
              [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    test::await(client.post(QStringLiteral("/echo"),
                            RequestBody::json(QJsonDocument(QJsonArray{QJsonObject{{"productId", 123}}}))));
    test::await(
        client.post(QStringLiteral("/echo"), RequestBody::form({{"username", "a+b&c d"}, {"scope", ""}})));
    test::await(
        client.post(QStringLiteral("/echo"), RequestBody::bytes("\x01\x02", QStringLiteral("image/png"))));
    const auto log = server.log(QStringLiteral("/echo"));
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    EXPECT_EQ(log[0].body, R"([{"productId":123}])");
    EXPECT_EQ(log[1].header("Content-Type"), "application/x-www-form-urlencoded");
    // + becomes %2B, & becomes %26 and a space becomes %20, so the server reads the same
    // characters back; the empty value still gives "scope=".
    EXPECT_EQ(log[1].body, "username=a%2Bb%26c%20d&scope=");
    EXPECT_EQ(log[2].header("Content-Type"), "image/png");
    EXPECT_EQ(log[2].body, QByteArray("\x01\x02"));
}

// A query value holding + and & must be encoded for the server to decode the original; a raw +
// would read as a space and a raw & would split the value in two.
TEST_F(HttpClientTest, queryValuesArriveUnchangedAfterDecoding) {
    std::string received;
    // The handler may run on a server thread and not the test's, so the mutex orders its write
    // before the test reads the value.
    std::mutex mutex;
    server.on("GET", "/reset", [&](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex);
        received = request.get_param_value("email");
    });
    RequestOptions options;
    options.queryParameters = {{"email", "a+b&c@example.com"}};
    test::await(client.get(QStringLiteral("/reset"), options));
    std::lock_guard lock(mutex);
    EXPECT_EQ(received, "a+b&c@example.com");
}

// The client's default "accept" and the request's "Accept" name the same header: the request's
// value wins, and only one copy is sent.
TEST_F(HttpClientTest, headersMergeWithoutRegardToCase) {
    server.on("GET", "/h", [](const httplib::Request&, httplib::Response&) {});
    client.options().headers.set(QStringLiteral("accept"), QStringLiteral("text/plain"));
    RequestOptions options;
    options.headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    test::await(client.get(QStringLiteral("/h"), options));
    const auto entry = server.log(QStringLiteral("/h")).value(0);
    EXPECT_EQ(entry.headerCount("Accept"), 1u);
    EXPECT_EQ(entry.header("Accept"), "application/json");
}

// Three requests: one with persistentConnection off, one with the defaults, and one with the
// process-wide switch off. Only the first and the last must ask the server to close the
// connection.
TEST_F(HttpClientTest, noKeepAliveSendsConnectionClose) {
    server.on("GET", "/k", [](const httplib::Request&, httplib::Response&) {});
    RequestOptions options;
    options.persistentConnection = false;
    test::await(client.get(QStringLiteral("/k"), options));
    test::await(client.get(QStringLiteral("/k")));
    HttpClient::setGlobalPersistentConnections(false);
    test::await(client.get(QStringLiteral("/k")));
    // The switch is global, so it is set back before the checks; a failing assertion would
    // otherwise leave later tests without keep-alive.
    HttpClient::setGlobalPersistentConnections(true);
    const auto log = server.log(QStringLiteral("/k"));
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].header("Connection").toLower(), "close");
    EXPECT_NE(log[1].header("Connection").toLower(), "close");
    EXPECT_EQ(log[2].header("Connection").toLower(), "close");
}

// A server that keeps every connection open whatever the request says, as a server may, and
// answers each request `delayMs` after it came. It counts the connections made, the ones still
// open, and the most requests that waited for their answers at once.
class KeepAliveServer {
public:
    // Listens on a free local port. Each accepted socket adds to connections and open, and its
    // disconnect takes one from open and schedules the socket's deletion.
    explicit KeepAliveServer(int delayMs = 0) : _delayMs(delayMs) {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                ++connections;
                ++open;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    --open;
                    socket->deleteLater();
                });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Bytes read before the blank line that ends a header are discarded; a request
                    // counts only when a read contains that line.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // waiting counts requests read but not yet answered, and maxWaiting keeps its
                    // peak, which shows how many connections the client used at once.
                    maxWaiting = std::max(maxWaiting, ++waiting);
                    // The answer is sent after delayMs with the socket as the timer's context, so
                    // a socket destroyed first never gets the write.
                    QTimer::singleShot(_delayMs, socket, [this, socket] {
                        --waiting;
                        // No "Connection: close" is sent, so the connection stays open until the
                        // client closes it.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                    });
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/k").arg(_server.serverPort()); }

    // Counters the tests read; they change only on the test thread's event loop.
    int connections = 0;
    int open = 0;
    int waiting = 0;
    int maxWaiting = 0;

private:
    int _delayMs;
    QTcpServer _server;
};

// Without keep-alive no connection outlives its answer, even when the server keeps it open.
TEST_F(HttpClientTest, everyAnswerClosesItsConnectionWhateverTheServerDoes) {
    // Six sequential requests each need a new connection, and spinUntil waits for the client to
    // close all of them, since this server never does.
    KeepAliveServer keeper;
    RequestOptions options;
    options.persistentConnection = false;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(test::await(client.get(keeper.url(), options)).body, "ok");
    EXPECT_EQ(keeper.connections, 6);
    EXPECT_TRUE(test::spinUntil([&] { return keeper.open == 0; })) << keeper.open << " left open";
}

// The connection a server leaves open after its answer is dropped without this thread waiting
// for the network thread that held it: the manager goes, and is deleted on another thread.
TEST_F(HttpClientTest, droppingAConnectionNeverStopsANetworkThreadOnTheCallingThread) {
    // The first request makes the client create its network managers, so the loop below has
    // managers to watch.
    KeepAliveServer keeper;
    RequestOptions options;
    options.persistentConnection = false;
    EXPECT_EQ(test::await(client.get(keeper.url(), options)).body, "ok");
    QThread* const caller = QThread::currentThread();
    std::mutex guard;
    int deletedHere = 0;
    int deletedElsewhere = 0;
    std::vector<QMetaObject::Connection> watched;
    // Watches every QNetworkAccessManager child of the application object. The direct connection
    // runs the slot on whichever thread destroys the manager, which tells where the deletion
    // happened.
    for (QNetworkAccessManager* manager : qApp->findChildren<QNetworkAccessManager*>()) {
        watched.push_back(QObject::connect(
            manager, &QObject::destroyed, manager,
            [&, caller] {
                std::lock_guard lock(guard);
                // Destructions on the calling thread are counted apart from those on any other
                // thread.
                ++(QThread::currentThread() == caller ? deletedHere : deletedElsewhere);
            },
            Qt::DirectConnection));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(test::await(client.get(keeper.url(), options)).body, "ok");
    EXPECT_TRUE(test::spinUntil([&] { return keeper.open == 0; })) << keeper.open << " left open";
    EXPECT_TRUE(test::spinUntil([&] {
        std::lock_guard lock(guard);
        return deletedElsewhere > 0;
    })) << "no manager with an open connection went";
    // The managers that stay go at the program's exit, long after this test's counters.
    for (const QMetaObject::Connection& connection : watched)
        QObject::disconnect(connection);
    std::lock_guard lock(guard);
    EXPECT_EQ(deletedHere, 0);
}

// Many requests to one host at once: each on a connection of its own, never more at a time than
// one network manager would open to a host.
TEST_F(HttpClientTest, requestsToOneHostKeepToOneManagersLimit) {
    // Each answer is held back 100 ms so that the requests overlap; with 24 of them, maxWaiting
    // shows how many the client sent at once.
    KeepAliveServer keeper(100);
    RequestOptions options;
    options.persistentConnection = false;
    std::vector<QCoro::Task<HttpResponse>> calls;
    for (int i = 0; i < 24; ++i)
        calls.push_back(client.get(keeper.url(), options));
    for (auto& call : calls)
        EXPECT_EQ(test::await(std::move(call)).body, "ok");
    // One connection per request, because keep-alive is off; a peak of 6 waiting is the most the
    // test accepts at once for one host.
    EXPECT_EQ(keeper.connections, 24);
    EXPECT_EQ(keeper.maxWaiting, 6);
    EXPECT_TRUE(test::spinUntil([&] { return keeper.open == 0; })) << keeper.open << " left open";
}

// A request cancelled while it waits for its host's turn ends without ever reaching the server.
TEST_F(HttpClientTest, cancellingARequestThatWaitsForItsTurnSendsNothing) {
    // Fills every turn for this origin with answers held back 300 ms, then sends one more request
    // that has to wait. Its token fires at 50 ms, before any turn frees up.
    KeepAliveServer keeper(300);
    RequestOptions options;
    options.persistentConnection = false;
    std::vector<QCoro::Task<HttpResponse>> calls;
    for (int i = 0; i < ConnectionPool::kPerOriginLimit; ++i)
        calls.push_back(client.get(keeper.url(), options));
    CancelToken token;
    RequestOptions waiting = options;
    waiting.cancelToken = token;
    QTimer::singleShot(50, [token]() mutable { token.cancel(QStringLiteral("left the page")); });
    EXPECT_EQ(failureOf(client.get(keeper.url(), waiting)), HttpErrorType::Cancel);
    for (auto& call : calls)
        EXPECT_EQ(test::await(std::move(call)).body, "ok");
    // Only the first kPerOriginLimit requests reached the server, and running returns 0 once all
    // have ended, so the cancelled request kept no turn.
    EXPECT_EQ(keeper.connections, ConnectionPool::kPerOriginLimit);
    EXPECT_EQ(ConnectionPool::running(QUrl(keeper.url())), 0);
}

// Adds a temporary directory; target is the download path inside it, and the directory listings in
// the tests check that nothing else stays there.
class DownloadTest : public HttpClientTest {
protected:
    QTemporaryDir dir;
    QString target() const { return dir.filePath(QStringLiteral("book.bin")); }
};

TEST_F(DownloadTest, streamsToTheFileAndReportsProgress) {
    const std::string payload(300 * 1024, 'x');
    server.on("GET", "/file", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(payload, "application/octet-stream");
    });
    QList<std::pair<qint64, qint64>> steps;
    const HttpResponse answer =
        test::await(client.download(QStringLiteral("/file"), target(), [&](qint64 received, qint64 total) {
            steps.append({received, total});
        }));
    // The response body stays empty because the bytes went into the file. The last progress step
    // must equal (size, size), and received never goes down from one step to the next.
    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_TRUE(answer.body.isEmpty());
    QFile file(target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), payload);
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.last(), std::make_pair(qint64(payload.size()), qint64(payload.size())));
    for (int i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i].first, steps[i - 1].first);
}

// A failed download leaves no partial file and keeps an older complete one.
TEST_F(DownloadTest, failureLeavesNoPartialFile) {
    // A 404, a body cut at 40000 of 100000 announced bytes, and a stall each fail with their own
    // type and leave the directory empty. After that, a complete file already at the target must
    // survive a failed download.
    server.on("GET", "/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("<html>not here</html>", "text/html");
    });
    server.on("GET", "/truncated", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            100000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= 40000)
                    return false; // the connection drops before the announced length
                // Each call writes 10000 bytes, so the calls at offsets 0 to 30000 write and the
                // call at 40000 returns false: four writes before the drop.
                sink.write(std::string(10000, 'y').data(), 10000);
                return true;
            });
    });
    server.on("GET", "/stall", [this](const httplib::Request&, httplib::Response&) { server.stall(); });

    std::optional<HttpException> error;
    EXPECT_EQ(failureOf(client.download(QStringLiteral("/missing"), target()), &error),
              HttpErrorType::BadResponse);
    ASSERT_TRUE(error && error->response());
    EXPECT_EQ(error->response()->text(), "<html>not here</html>");
    EXPECT_EQ(failureOf(client.download(QStringLiteral("/truncated"), target())),
              HttpErrorType::ConnectionError);
    RequestOptions quick;
    quick.receiveTimeout = 200ms;
    EXPECT_EQ(failureOf(client.download(QStringLiteral("/stall"), target(), {}, quick)),
              HttpErrorType::ReceiveTimeout);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    QFile old(target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("complete older copy");
    old.close();
    EXPECT_EQ(failureOf(client.download(QStringLiteral("/missing"), target())), HttpErrorType::BadResponse);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "complete older copy");
}

// Chunked answers, redirects and the recorded ends of the file: what a book-file check reads
// instead of the file itself.
TEST_F(DownloadTest, chunkedAndRedirectedAnswersArriveWholeWithTheirEnds) {
    std::string payload;
    // 5000 bytes cycling from a to z make the head and the tail differ, so a slice taken from the
    // wrong place is caught.
    for (int i = 0; i < 5000; ++i)
        payload += static_cast<char>('a' + i % 26);
    server.on("GET", "/chunked", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
                if (offset >= payload.size()) {
                    sink.done();
                    return true;
                }
                // 777-byte chunks do not divide 5000, so the last chunk is 5000 - 6 * 777 = 338
                // bytes, a short final chunk.
                sink.write(payload.data() + offset, std::min<size_t>(777, payload.size() - offset));
                return true;
            });
    });
    server.on("GET", "/moved", [](const httplib::Request&, httplib::Response& response) {
        // /moved answers 302 to /chunked, and the answer's url must then be the final one.
        response.set_redirect("/chunked", 302);
    });
    for (const char* path : {"/chunked", "/moved"}) {
        QFile::remove(target());
        QList<std::pair<qint64, qint64>> steps;
        const HttpResponse answer = test::await(
            client.download(QString::fromLatin1(path), target(), [&](qint64 received, qint64 total) {
                steps.append({received, total});
            }));
        EXPECT_EQ(answer.statusCode, 200) << path;
        EXPECT_TRUE(answer.url.path().endsWith(QLatin1String("/chunked"))) << path;
        QFile file(target());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        EXPECT_EQ(file.readAll().toStdString(), payload) << path;
        EXPECT_EQ(answer.fileSize, qint64(payload.size())) << path;
        // fileHead and fileTail must hold the first and the last kFileEndBytes of what was
        // written.
        EXPECT_EQ(answer.fileHead.toStdString(), payload.substr(0, HttpResponse::kFileEndBytes)) << path;
        EXPECT_EQ(answer.fileTail.toStdString(), payload.substr(payload.size() - HttpResponse::kFileEndBytes))
            << path;
        ASSERT_FALSE(steps.isEmpty()) << path;
        EXPECT_EQ(steps.last().first, qint64(payload.size())) << path;
    }
    // Only book.bin is left after both downloads, so no scratch file stays beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("book.bin")});
}

// A download to a new name of the caller's own is written at that name as it arrives, with no
// scratch file beside it; a redirected one starts the file anew; a failure leaves nothing there,
// and a file already at the name is never written over.
TEST_F(DownloadTest, aNewFileIsWrittenInPlaceAndNothingStaysAfterAFailure) {
    const std::string payload(300 * 1024, 'n');
    server.on("GET", "/file", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(payload, "application/octet-stream");
    });
    server.on("GET", "/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/file", 302);
    });
    server.on("GET", "/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("<html>not here</html>", "text/html");
    });
    server.on("GET", "/truncated", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(100000, "application/octet-stream",
                                      [](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset >= 40000)
                                              return false;
                                          sink.write(std::string(10000, 'y').data(), 10000);
                                          return true;
                                      });
    });
    const QStringList onlyTarget{QStringLiteral("book.bin")};
    for (const char* path : {"/file", "/moved"}) {
        // What the folder holds while the body arrives (progress comes before the file is closed).
        QList<QStringList> seen;
        const HttpResponse answer =
            test::await(client.downloadToNewFile(QString::fromLatin1(path), target(), [&](qint64, qint64) {
                seen.append(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));
            }));
        EXPECT_EQ(answer.statusCode, 200) << path;
        EXPECT_EQ(answer.fileSize, qint64(payload.size())) << path;
        ASSERT_FALSE(seen.isEmpty()) << path;
        for (const QStringList& listing : seen)
            EXPECT_EQ(listing, onlyTarget) << path;
        QFile file(target());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        EXPECT_EQ(file.readAll().toStdString(), payload) << path;
        file.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), onlyTarget) << path;
        // Removed so that the next path, and the failures after the loop, start with no file at
        // the target.
        QFile::remove(target());
    }
    EXPECT_EQ(failureOf(client.downloadToNewFile(QStringLiteral("/missing"), target())),
              HttpErrorType::BadResponse);
    EXPECT_EQ(failureOf(client.downloadToNewFile(QStringLiteral("/truncated"), target())),
              HttpErrorType::ConnectionError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A file already at the name makes downloadToNewFile fail with FileError and keeps that file's
    // content as it was.
    QFile other(target());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();
    EXPECT_EQ(failureOf(client.downloadToNewFile(QStringLiteral("/file"), target())),
              HttpErrorType::FileError);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "someone else's");
}

// A download that goes quiet before its first byte fails on the receive limit, one to a port
// nobody listens on fails as a connection error; neither leaves a file.
TEST_F(DownloadTest, refusedConnectionsAndSilenceLeaveNothing) {
    // The port comes from a server that is then stopped, so a connection to it is refused.
    test::LoopbackServer closed;
    const QString nowhere = closed.baseUrl() + QStringLiteral("/file");
    closed.server().stop();
    EXPECT_EQ(failureOf(client.download(nowhere, target())), HttpErrorType::ConnectionError);
    server.on("GET", "/late", [this](const httplib::Request&, httplib::Response& response) {
        server.stall();
        response.set_content("late", "text/plain");
    });
    RequestOptions quick;
    quick.receiveTimeout = 200ms;
    EXPECT_EQ(failureOf(client.download(QStringLiteral("/late"), target(), {}, quick)),
              HttpErrorType::ReceiveTimeout);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Answers no real server should send: none of them leaves a file that is more than the answer
// held, and none grows the client's buffer without bound. The network manager sees most faults
// itself; a broken chunk frame on a connection that stays open it takes for more to come, and
// the silence limit ends it; two frames it reads as an answer that ended early (the callers'
// file checks refuse such short files).
TEST_F(DownloadTest, malformedAnswersFailAndLeaveNothing) {
    const QByteArray longLine(70 * 1024, 'a');
    // How each case must end: with an error other than the receive time-out, with the receive
    // time-out, or as a success that leaves a short file.
    enum class Seen { ByTheClient, OnSilence, AsShortBody };
    struct Case {
        const char* name;
        QByteArray answer;
        bool close; // otherwise the connection stays open
        Seen seen = Seen::ByTheClient;
    };
    // The 70 KiB longLine makes header, chunk-size and trailer lines that do not end within the
    // bytes sent.
    const Case cases[] = {
        {"not http", "SMTP ready\r\n\r\n", false},
        {"status out of range", "HTTP/1.1 42 Odd\r\nContent-Length: 0\r\n\r\n", false},
        {"endless header", "HTTP/1.1 200 OK\r\nX-Long: " + longLine, false, Seen::OnSilence},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
         false, Seen::AsShortBody},
        {"chunk without its end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY", false,
         Seen::OnSilence},
        {"endless chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + longLine, false,
         Seen::OnSilence},
        {"endless trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-T: " + longLine, false,
         Seen::AsShortBody},
        {"shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b", true},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nabcdefg",
         true},
        {"two lengths in one field", "HTTP/1.1 200 OK\r\nContent-Length: 5, 7\r\n\r\nabcdefg", true},
        {"no content for a download", "HTTP/1.1 204 No Content\r\n\r\n", true},
        {"a line without a colon before a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nmangled\r\nContent-Length: 7\r\n\r\nabcdefg", true},
        {"a field name that is not a token", "HTTP/1.1 200 OK\r\nContent Length: 3\r\n\r\nabcdefg", true},
        {"a length beside a transfer coding",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         true},
        {"one length twice in one field, longer body",
         "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\nabcdefg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer raw;
        ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
        // Each case gets its own server on a new port, which answers any read with the fixed bytes
        // and disconnects when close is set.
        QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&raw, answer = c.answer, close = c.close] {
            QTcpSocket* socket = raw.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, close] {
                socket->readAll();
                socket->write(answer);
                if (close)
                    socket->disconnectFromHost();
            });
        });
        const QString url = QStringLiteral("http://127.0.0.1:%1/file").arg(raw.serverPort());
        RequestOptions quick;
        // 2 s is the silence limit that the OnSilence cases must run into.
        quick.receiveTimeout = 2000ms;
        if (c.seen == Seen::AsShortBody) {
            test::await(client.download(url, target(), {}, quick));
            // At most 3 bytes: the "abc" of the one well-formed chunk, or nothing.
            EXPECT_LE(QFileInfo(target()).size(), 3);
            QFile::remove(target());
        } else {
            const HttpErrorType failure = failureOf(client.download(url, target(), {}, quick));
            if (c.seen == Seen::ByTheClient)
                EXPECT_NE(failure, HttpErrorType::ReceiveTimeout) << "the answer itself is the fault";
            else
                EXPECT_EQ(failure, HttpErrorType::ReceiveTimeout);
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// A compressed answer declares the length of what was sent, not of what the file holds.
TEST_F(DownloadTest, compressedAnswersArriveDecoded) {
    const QByteArray plain = QByteArray("a page of text ").repeated(200);
    const QByteArray deflated = qCompress(plain).mid(4); // a zlib stream without Qt's length prefix
    server.on("GET", "/deflated", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "deflate");
        response.set_content(deflated.toStdString(), "application/octet-stream");
    });
    test::await(client.download(QStringLiteral("/deflated"), target()));
    QFile file(target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), plain);
    // The same answer read into memory must come out decoded too.
    EXPECT_EQ(test::await(client.get(QStringLiteral("/deflated"))).body, plain);
}

// A server that declares or sends more than the request's ceiling: the download fails as too
// large, reports no progress of a refused body and leaves nothing, whatever the framing.
TEST_F(DownloadTest, bodiesOverTheCeilingFailAndLeaveNothing) {
    // 5000 bytes against a 1000-byte ceiling, sent three ways: with a Content-Length, chunked in
    // 500-byte pieces, and by a raw server that sends no length and ends by closing.
    const std::string big(5000, 'b');
    server.on("GET", "/declared", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(big, "application/octet-stream");
    });
    server.on("GET", "/chunked", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [&](size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= big.size()) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  sink.write(big.data() + offset, 500);
                                                  return true;
                                              });
    });
    QTcpServer unlengthed;
    ASSERT_TRUE(unlengthed.listen(QHostAddress::LocalHost));
    QObject::connect(&unlengthed, &QTcpServer::newConnection, &unlengthed, [&unlengthed, &big] {
        QTcpSocket* socket = unlengthed.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &big] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\n\r\n");
            socket->write(big.data(), qint64(big.size()));
            socket->disconnectFromHost();
        });
    });
    const QString urls[] = {QStringLiteral("/declared"), QStringLiteral("/chunked"),
                            QStringLiteral("http://127.0.0.1:%1/file").arg(unlengthed.serverPort())};
    // Qt warns when a reply is given a second error: each transfer ends with exactly one, and says
    // so in one line of its own.
    std::optional<test::QtMessageRecorder> messages(std::in_place);
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        RequestOptions capped;
        capped.maxBytes = 1000;
        qint64 reported = 0;
        std::optional<HttpException> error;
        const HttpErrorType failure =
            failureOf(client.download(
                          url, target(),
                          [&](qint64 received, qint64) { reported = std::max(reported, received); }, capped),
                      &error);
        EXPECT_EQ(failure, HttpErrorType::TooLarge);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().contains(QStringLiteral("over the limit of 1000 bytes")))
            << error->message().toStdString();
        // Progress must never report bytes past the ceiling.
        EXPECT_LE(reported, 1000);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // The same answer read into memory.
        std::optional<HttpException> inMemory;
        EXPECT_EQ(failureOf(client.get(url, capped), &inMemory), HttpErrorType::TooLarge);
        ASSERT_TRUE(inMemory);
        EXPECT_TRUE(inMemory->message().contains(QStringLiteral("over the limit of 1000 bytes")))
            << inMemory->message().toStdString();
    }
    // Late signals of the aborted replies arrive on the next turns of the event loop.
    test::spinUntil([] { return false; }, 100);
    const QStringList warnings = messages->warnings();
    const QStringList failures = messages->httpLines();
    // The recorder is reset so that it stops recording before the checks run.
    messages.reset();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("\n")).toStdString();
    // Six "too large" lines: one for the download and one for the in-memory read of each of the
    // three URLs.
    EXPECT_EQ(failures.filter(QStringLiteral("failed: too large")).size(), 6)
        << failures.join(QStringLiteral("\n")).toStdString();
    // A ceiling equal to the body's size lets it through, so only a body over the ceiling is
    // refused.
    RequestOptions roomy;
    roomy.maxBytes = qint64(big.size());
    test::await(client.download(QStringLiteral("/declared"), target(), {}, roomy));
    EXPECT_EQ(QFileInfo(target()).size(), qint64(big.size()));
}

// The ceiling holds for the answer to a request with a body as for a GET read into memory: a
// declared length over it fails before the body.
TEST_F(HttpClientTest, answersToPostsKeepTheCeilingToo) {
    // The handler announces 2^50 bytes and streams 64 KiB blocks; the client must refuse because
    // of the declared length, before it reads the body. The message names 2^50 = 1125899906842624
    // against the 1 MiB = 1048576 ceiling.
    static const std::string block(64 * 1024, 'E');
    server.on("POST", "/huge", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(size_t(1) << 50, "application/json",
                                      [](size_t, size_t want, httplib::DataSink& sink) {
                                          return sink.write(block.data(), std::min(want, block.size()));
                                      });
    });
    RequestOptions options;
    options.maxBytes = 1024 * 1024;
    std::optional<HttpException> error;
    EXPECT_EQ(
        failureOf(client.post(QStringLiteral("/huge"),
                              RequestBody::form({{QStringLiteral("refresh_token"), QStringLiteral("r")}}),
                              options),
                  &error),
        HttpErrorType::TooLarge);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().contains(
        QStringLiteral("declares 1125899906842624 bytes, over the limit of 1048576")))
        << error->message().toStdString();
}

// A server that keeps its connections open and answers one file with more than the client takes:
// every later request, of that file or another, is a real request that reaches the server, and
// each transfer ends with exactly one error.
TEST_F(DownloadTest, aCutOffAnswerLeavesTheNextRequestsTheirOwnConnection) {
    const QByteArray piece(16 * 1024, 'e');
    QTcpServer keepAlive;
    ASSERT_TRUE(keepAlive.listen(QHostAddress::LocalHost));
    QStringList seen;
    QObject::connect(&keepAlive, &QTcpServer::newConnection, &keepAlive, [&] {
        while (QTcpSocket* socket = keepAlive.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray request = socket->readAll();
                for (const QByteArray& line : request.split('\n'))
                    if (line.startsWith("GET "))
                        seen << QString::fromLatin1(line.split(' ').value(1));
                // /endless announces 100000000 bytes and refills its send buffer whenever it drops
                // below one piece, so the transfer never ends on its own. Any other path gets a
                // 5-byte answer on the same kind of kept-open connection.
                if (request.contains("GET /endless")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
                    // Keeps sending for as long as the client reads.
                    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, &piece](qint64) {
                        if (socket->bytesToWrite() < piece.size())
                            socket->write(piece);
                    });
                    socket->write(piece);
                } else {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
                }
            });
        }
    });
    test::QtMessageRecorder messages;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(keepAlive.serverPort());
    RequestOptions capped;
    capped.maxBytes = 1000;
    int expected = 0;
    // Three rounds of a cut-off download followed by a small GET. seen must grow by one for each,
    // so no request is skipped or answered from a connection the cut-off answer left behind.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        std::optional<HttpException> error;
        EXPECT_EQ(failureOf(client.download(base + "/endless", target(), {}, capped), &error),
                  HttpErrorType::TooLarge)
            << (error ? error->message().toStdString() : std::string());
        ++expected;
        EXPECT_EQ(seen.size(), expected) << "the attempt reached the server";
        // A pause between attempts, as the download queue's back-off makes one.
        test::spinUntil([] { return false; }, 50);
        const HttpResponse small = test::await(client.get(base + "/small"));
        EXPECT_EQ(small.body, "hello");
        ++expected;
        EXPECT_EQ(seen.size(), expected);
    }
    test::spinUntil([] { return false; }, 100);
    EXPECT_TRUE(messages.warnings().isEmpty()) << messages.warningText();
}

// A connection that closes before a byte of the answer (the network manager itself sends such a
// request again twice): the request is sent once more on a fresh connection, so it reaches the
// server; a request with side effects is not repeated, and one answer that began is never sent
// again.
TEST_F(HttpClientTest, aRequestWhoseConnectionClosedBeforeAnyAnswerIsSentOnceMore) {
    // closedConnections is how many requests the server reads and then answers by aborting;
    // requestsSeen is how many requests it must have read in all.
    struct Case {
        const char* name;
        int closedConnections;
        QByteArray method;
        bool succeeds;
        int requestsSeen;
    };
    // A GET reaches the server at most four times: it succeeds when the fourth try is answered and
    // fails when that one is aborted too.
    const Case cases[] = {
        {"GET after three silent closes", 3, "GET", true, 4},
        {"GET after four silent closes", 4, "GET", false, 4},
        // Only the network manager's own second try.
        {"POST after three silent closes", 3, "POST", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer raw;
        ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
        int requests = 0;
        QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&] {
            while (QTcpSocket* socket = raw.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                    socket->readAll();
                    // The first closedConnections requests get an abort without a byte of answer.
                    if (++requests <= c.closedConnections) {
                        socket->abort();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
            }
        });
        const QString url = QStringLiteral("http://127.0.0.1:%1/once").arg(raw.serverPort());
        RequestOptions options;
        options.receiveTimeout = 5000ms;
        const auto send = [&] {
            // An empty RequestBody gives a POST without a body.
            return c.method == "POST" ? client.post(url, RequestBody(), options) : client.get(url, options);
        };
        if (c.succeeds) {
            EXPECT_EQ(test::await(send()).body, "ok");
        } else {
            std::optional<HttpException> error;
            EXPECT_EQ(failureOf(send(), &error), HttpErrorType::ConnectionError);
        }
        EXPECT_EQ(requests, c.requestsSeen);
    }
}

// A server that reads each request and drops its connection without a byte of answer, for its
// first `drops` connections, then answers every request. Runs on the test's event loop.
class DroppingServer {
public:
    explicit DroppingServer(int drops) : _drops(drops) {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // requests counts every complete request, dropped or not; answered counts only
                    // those that came after the drops.
                    if (++requests <= _drops) {
                        socket->abort();
                        return;
                    }
                    ++answered;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/cover").arg(_server.serverPort()); }

    int requests = 0;
    int answered = 0;

private:
    int _drops;
    QTcpServer _server;
};

// Counts a request as ended however it ends, without waiting for it.
QCoro::Task<> countEnd(QCoro::Task<HttpResponse> call, int& ended) {
    try {
        // Any HttpException is swallowed, so ended counts failures and successes alike.
        co_await std::move(call);
    } catch (const HttpException&) {
    }
    ++ended;
}

// More requests to one origin at once than it has turns, while its server drops connection after
// connection before a byte of answer: each resend waits for a turn of its own, so every request
// ends, none keeps a turn, and a request made once the server has recovered is answered.
TEST_F(HttpClientTest, connectionsDroppedBeforeAnyAnswerNeverFreezeTheirOrigin) {
    struct Case {
        int atOnce;
        int drops;
    };
    // 6 requests with 18 drops, and 8 requests with 30 drops: more requests at once than the
    // origin has turns, so resends compete with the requests still waiting.
    for (const Case c : {Case{6, 18}, Case{8, 30}}) {
        SCOPED_TRACE(std::to_string(c.atOnce) + " at once, " + std::to_string(c.drops) + " drops");
        DroppingServer dropper(c.drops);
        RequestOptions options;
        options.persistentConnection = false;
        options.receiveTimeout = 5000ms;
        int ended = 0;
        std::vector<QCoro::Task<>> calls;
        for (int i = 0; i < c.atOnce; ++i)
            calls.push_back(countEnd(client.get(dropper.url(), options), ended));
        EXPECT_TRUE(test::spinUntil([&] { return ended == c.atOnce; }, 30000))
            << ended << " of " << c.atOnce << " ended, " << dropper.requests << " requests seen";
        // No turn stays held once every request has ended.
        EXPECT_EQ(ConnectionPool::running(QUrl(dropper.url())), 0);
        // Sends one request at a time, each awaited before the next, until all the drops are used
        // up, so the later request below meets a server that answers.
        while (dropper.requests < c.drops) {
            int dropped = 0;
            QCoro::Task<> drop = countEnd(client.get(dropper.url(), options), dropped);
            ASSERT_TRUE(test::spinUntil([&] { return dropped == 1; }, 30000));
        }
        int later = 0;
        const int answeredBefore = dropper.answered;
        QCoro::Task<> last = countEnd(client.get(dropper.url(), options), later);
        EXPECT_TRUE(test::spinUntil([&] { return later == 1; }, 30000)) << "the later request never ended";
        EXPECT_EQ(dropper.answered, answeredBefore + 1) << "the later request never reached the server";
    }
}

// A server that sends a body without end as fast as the client takes it (bounded, so that a
// client that never stops cannot fill the machine): whichever way the transfer fails, the client
// stops receiving at once — the server's sending ends long before its bound — and the memory the
// transfer took comes back.
TEST_F(DownloadTest, aFailedEndlessTransferStopsReceivingAndGivesItsMemoryBack) {
    // Streams 64 KiB blocks up to a bound of 256 MiB. sent holds the latest offset, and stopped
    // turns true when a write fails or when httplib calls the provider's release callback.
    static const std::string block(64 * 1024, 'z');
    constexpr size_t kBound = size_t(256) << 20;
    std::atomic<size_t> sent{0};
    std::atomic<bool> stopped{false};
    server.on("GET", "/endless", [&](const httplib::Request&, httplib::Response& response) {
        // Reset for each request, since every case sends a new one.
        sent = 0;
        stopped = false;
        response.set_chunked_content_provider(
            "application/octet-stream",
            [&](size_t offset, httplib::DataSink& sink) {
                sent = offset;
                if (offset >= kBound) {
                    sink.done();
                    return true;
                }
                const bool written = sink.write(block.data(), block.size());
                stopped = !written;
                return written;
            },
            [&](bool) { stopped = true; });
    });
    struct Case {
        const char* what;
        bool toFile;
        std::optional<qint64> maxBytes;
        bool cancel;
        HttpErrorType failure;
    };
    // Even the in-memory read with no ceiling of its own must fail as TooLarge, while the cases
    // with no ceiling or a very high one end only through cancelling.
    const Case cases[] = {
        {"into memory without a ceiling of its own", false, std::nullopt, false, HttpErrorType::TooLarge},
        {"into memory under a ceiling", false, 4 << 20, false, HttpErrorType::TooLarge},
        {"into memory, cancelled", false, qint64(1) << 40, true, HttpErrorType::Cancel},
        {"into a file, cancelled", true, std::nullopt, true, HttpErrorType::Cancel},
        {"into a file under a ceiling", true, 4 << 20, false, HttpErrorType::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = test::residentBytes();
        CancelToken token;
        RequestOptions options;
        options.maxBytes = c.maxBytes;
        options.receiveTimeout = 5000ms;
        options.cancelToken = token;
        QTimer cancelOnceFlowing;
        if (c.cancel) {
            // Checks every 5 ms and cancels only after 8 MiB have gone out, so the transfer is
            // flowing when it is stopped.
            QObject::connect(&cancelOnceFlowing, &QTimer::timeout, [&]() mutable {
                if (sent >= size_t(8) << 20)
                    token.cancel(QStringLiteral("left the page"));
            });
            cancelOnceFlowing.start(5);
        }
        EXPECT_EQ(failureOf(c.toFile ? client.download(QStringLiteral("/endless"), target(), {}, options)
                                     : client.get(QStringLiteral("/endless"), options)),
                  c.failure);
        cancelOnceFlowing.stop();
        const qint64 failed = test::residentBytes();
        EXPECT_TRUE(test::spinUntil([&] { return stopped.load(); }, 20000))
            << "the server still sends, " << (sent >> 20) << " MiB so far";
        // What the server had in flight when the client gave up is all that may still come.
        test::spinUntil([] { return false; }, 300);
        // Under half of the 256 MiB bound: the client stopped reading long before the server would
        // have run out.
        EXPECT_LT(sent, kBound / 2);
        // After the failure, memory may grow by less than 8 MiB, so no buffer is still filling.
        EXPECT_LT(test::residentBytes() - failed, qint64(8) << 20)
            << "from " << (failed >> 20) << " MiB to " << (test::residentBytes() >> 20) << " MiB";
        // Under the largest body any of the cases could have kept (64 MiB). Only glibc's allocator
        // hands freed blocks back at once; a sanitizer's keeps them in quarantine for a while.
        if (test::glibcServesThisProgram()) {
            EXPECT_LT(test::residentBytes() - before, qint64(48) << 20)
                << "from " << (before >> 20) << " MiB to " << (test::residentBytes() >> 20) << " MiB";
        }
    }
}

// A body that keeps coming for much longer than the receive limit is not cut off: the limit
// counts from the last byte received, also when the thread that reads the answer is kept busy
// while the bytes come, slowly or as fast as the link allows.
TEST_F(HttpClientTest, aSteadyBodyLongerThanTheReceiveLimitArrivesWhole) {
    static const std::string piece(64 * 1024, 's');
    struct Case {
        const char* what;
        int pieces;
        std::chrono::milliseconds pause; // between pieces
        std::chrono::milliseconds busy;  // of this thread, in every turn of its event loop
    };
    // 40 pieces 25 ms apart take at least a second, far beyond the 300 ms limit; 700 pieces of 64
    // KiB send about 44 MiB without any pause.
    const Case cases[] = {
        {"slow pieces, this thread idle", 40, 25ms, 0ms},
        {"slow pieces, this thread busy", 40, 25ms, 8ms},
        {"fast pieces, this thread busy", 700, 0ms, 8ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case registers a path of its own, made from its index in cases.
        const std::string path = "/steady/" + std::to_string(&c - cases);
        server.on("GET", path, [c](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [c](size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= size_t(c.pieces) * piece.size()) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      std::this_thread::sleep_for(c.pause);
                                                      return sink.write(piece.data(), piece.size());
                                                  });
        });
        // Blocks this thread on purpose, as long layouts or decodes would.
        QTimer busy;
        // With a zero interval the timer fires on every turn of the event loop and sleeps for
        // c.busy each time.
        QObject::connect(&busy, &QTimer::timeout, [&c] { std::this_thread::sleep_for(c.busy); });
        if (c.busy.count() > 0)
            busy.start(0);
        RequestOptions options;
        options.receiveTimeout = 300ms;
        const HttpResponse answer = test::await(client.get(QString::fromStdString(path), options));
        EXPECT_EQ(answer.body.size(), qint64(c.pieces) * qint64(piece.size()));
    }
}

// Answers that declare a body far larger than anything sent (10^12 bytes) and then end, stall or
// go on: every transfer ends with one error, and Qt never warns of a second one on a reply.
TEST_F(DownloadTest, answersDeclaringATerabyteEndWithOneErrorEach) {
    struct Shape {
        const char* what;
        int bytes; // sent after the header; -1 without end
        bool close;
    };
    const Shape shapes[] = {
        {"header only, then closed", 0, true},
        {"a little, then closed", 4096, true},
        {"two MiB, then closed", 2 << 20, true},
        {"without end", -1, false},
    };
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    const QByteArray piece(64 * 1024, 't');
    // shape points at the current case; each accepted connection's lambda copies the pointer at
    // that moment, so a connection keeps the shape that was current when it was accepted.
    const Shape* shape = &shapes[0];
    QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&] {
        while (QTcpSocket* socket = raw.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, s = shape] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                // Declares 10^12 bytes whatever follows.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n");
                if (s->bytes < 0) {
                    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, &piece](qint64) {
                        if (socket->bytesToWrite() < piece.size())
                            socket->write(piece);
                    });
                    socket->write(piece);
                    return;
                }
                socket->write(QByteArray(s->bytes, 't'));
                if (s->close)
                    socket->disconnectFromHost();
            });
        }
    });
    test::QtMessageRecorder messages;
    const QString url = QStringLiteral("http://127.0.0.1:%1/page.fdata").arg(raw.serverPort());
    int failures = 0;
    for (const Shape& s : shapes) {
        shape = &s;
        // Each shape runs with and without an 8 MiB ceiling and with keep-alive off and on: 16
        // downloads, plus 8 in-memory reads for the runs with a ceiling.
        for (const std::optional<qint64> ceiling :
             {std::optional<qint64>(), std::optional<qint64>(8 << 20)}) {
            for (const bool persistent : {false, true}) {
                const QString current = QString::fromLatin1(s.what) +
                                        QLatin1String(ceiling ? ", 8 MiB ceiling" : ", no ceiling") +
                                        QLatin1String(persistent ? ", kept alive" : ", closed");
                // Labels the recorded messages with the current combination, so a warning can be
                // traced to it.
                messages.setCase(current);
                SCOPED_TRACE(current.toStdString());
                RequestOptions options;
                options.maxBytes = ceiling;
                options.persistentConnection = persistent;
                options.receiveTimeout = 300ms;
                CancelToken token;
                options.cancelToken = token;
                // Cancels after 200 ms, less than the 300 ms receive limit, so a transfer that
                // neither fails nor times out first still ends.
                QTimer::singleShot(200, [token]() mutable { token.cancel(QStringLiteral("page turned")); });
                // The type of the download's failure is not checked; the test only needs it to end
                // and leave no Qt warning.
                failureOf(client.download(url, target(), {}, options));
                ++failures;
                if (ceiling) {
                    EXPECT_EQ(failureOf(client.get(url, options)), HttpErrorType::TooLarge);
                    ++failures;
                }
            }
        }
    }
    test::spinUntil([] { return false; }, 200);
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(messages.warnings().isEmpty()) << messages.warnings().size() << " warnings:\n"
                                               << messages.warningText();
}

// A server that never goes quiet for the silence limit but moves next to nothing is cut off by
// the minimum rate, in the body and in the header alike; a transfer above the floor is not.
TEST_F(DownloadTest, tricklingServerIsCutOffByTheMinimumRate) {
    // 10 bytes every 20 ms is about 500 bytes/s, under the floor of 1024 bytes per 300 ms (about
    // 3400 bytes/s), while each gap stays far below the 5 s silence limit.
    server.on("GET", "/trickle", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t, httplib::DataSink& sink) {
                                                  std::this_thread::sleep_for(20ms);
                                                  return sink.write("0123456789", 10);
                                              });
    });
    server.on("GET", "/steady", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= 40 * 1024) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  std::this_thread::sleep_for(20ms);
                                                  const std::string part(2048, 's');
                                                  return sink.write(part.data(), part.size());
                                              });
    });
    QTcpServer slowHeader;
    ASSERT_TRUE(slowHeader.listen(QHostAddress::LocalHost));
    QObject::connect(&slowHeader, &QTcpServer::newConnection, &slowHeader, [&slowHeader] {
        QTcpSocket* socket = slowHeader.nextPendingConnection();
        auto* drip = new QTimer(socket);
        // Writes one header byte every 10 ms and loops over a header that never ends, so the
        // header itself trickles at about 100 bytes/s.
        QObject::connect(drip, &QTimer::timeout, socket, [socket, sent = 0]() mutable {
            static const QByteArray header = "HTTP/1.1 200 OK\r\nX-Padding: " + QByteArray(4096, 'p');
            socket->write(header.mid(sent++ % header.size(), 1));
        });
        drip->start(10);
    });
    RequestOptions quick;
    quick.receiveTimeout = 5000ms;
    quick.minimumRateBytes = 1024;
    quick.minimumRateWindow = 300ms;
    for (const QString& url : {QStringLiteral("/trickle"),
                               QStringLiteral("http://127.0.0.1:%1/file").arg(slowHeader.serverPort())}) {
        SCOPED_TRACE(url.toStdString());
        std::optional<HttpException> error;
        EXPECT_EQ(failureOf(client.download(url, target(), {}, quick), &error),
                  HttpErrorType::ReceiveTimeout);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().contains(QLatin1String("under the floor")))
            << error->message().toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // 2048 bytes every 20 ms is far above the floor, and the transfer ends after 20 parts, 40 KiB.
    test::await(client.download(QStringLiteral("/steady"), target(), {}, quick));
    EXPECT_EQ(QFileInfo(target()).size(), 40 * 1024);
}

// A header value with a line break would smuggle fields of its own into the request.
TEST_F(HttpClientTest, headerFieldsWithLineBreaksAreRefusedBeforeAnythingIsSent) {
    server.on("GET", "/any", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });
    for (const QString& value :
         {QStringLiteral("a\r\nX-Injected: 1"), QStringLiteral("a\nb"), QStringLiteral("a\rb")}) {
        RequestOptions options;
        options.headers.set(QStringLiteral("X-Note"), value);
        // Each value carries CR, LF or both. The refusal comes back as Unknown, and the empty
        // server log after the loop shows that nothing was sent.
        EXPECT_EQ(failureOf(client.get(QStringLiteral("/any"), options)), HttpErrorType::Unknown);
    }
    EXPECT_TRUE(server.log().isEmpty());
}

// A redirect to another origin must not carry the credentials meant for the first one, and a 305
// ("use this proxy") is no redirect at all.
TEST_F(HttpClientTest, redirectsToAnotherOriginDropCredentialsAndUseProxyIsNotFollowed) {
    test::LoopbackServer other;
    other.on("GET", "/landing", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("landed", "text/plain");
    });
    server.on("GET", "/away", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(other.baseUrl().toStdString() + "/landing", 302);
    });
    server.on("GET", "/proxy", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 305;
        response.set_header("Location", other.baseUrl().toStdString() + "/landing");
    });
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer secret-token"));
    options.headers.set(QStringLiteral("Cookie"), QStringLiteral("session=secret"));
    // The download goes to a file in the system temp folder, which is removed right after.
    test::await(client.download(QStringLiteral("/away"),
                                QDir::temp().filePath(QStringLiteral("lumaret-away.bin")), {}, options));
    QFile::remove(QDir::temp().filePath(QStringLiteral("lumaret-away.bin")));
    const auto landed = other.log(QStringLiteral("/landing"));
    ASSERT_EQ(landed.size(), 1);
    EXPECT_FALSE(landed[0].hasHeader("Authorization"));
    EXPECT_FALSE(landed[0].hasHeader("Cookie"));

    std::optional<HttpException> error;
    EXPECT_EQ(failureOf(client.get(QStringLiteral("/proxy"), options), &error), HttpErrorType::BadResponse);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 305);
    // other's log still holds only the redirected GET, so the Location of the 305 was not
    // followed.
    EXPECT_EQ(other.log().size(), 1);
}

// Messages of the lumaret.http category, gathered by captureMessages while it is installed.
QStringList g_messages;
// Keeps only messages whose category is lumaret.http and drops all others while this handler is
// installed.
void captureMessages(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "lumaret.http")
        g_messages.append(message);
}

TEST_F(HttpClientTest, logShowsNeitherQueryNorHeadersNorBody) {
    server.on("POST", "/k47/v1/login",
              [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    server.on("GET", "/reset", [](const httplib::Request&, httplib::Response&) {});
    g_messages.clear();
    // Turns on the category's info messages, then puts the previous handler and rules back before
    // the checks.
    QLoggingCategory::setFilterRules(QStringLiteral("lumaret.http.info=true"));
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    RequestOptions options;
    options.queryParameters = {{"email", "someone@example.com"}};
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer secret-token"));
    test::await(client.get(QStringLiteral("/reset"), options));
    failureOf(
        client.post(QStringLiteral("/k47/v1/login"), RequestBody::form({{"password", "hunter2"}}), options));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    // One line per request, the GET and the failed POST; neither may hold a '?', the query value,
    // the bearer token or the form password.
    ASSERT_EQ(g_messages.size(), 2);
    EXPECT_TRUE(g_messages[0].contains("GET " + server.baseUrl() + "/reset")) << g_messages[0].toStdString();
    for (const QString& message : g_messages) {
        EXPECT_FALSE(message.contains('?')) << message.toStdString();
        for (const char* secret : {"someone", "secret-token", "hunter2"})
            EXPECT_FALSE(message.contains(QLatin1String(secret))) << message.toStdString();
    }
}

} // namespace
