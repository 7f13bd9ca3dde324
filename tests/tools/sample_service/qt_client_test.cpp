// The product's HTTP stack is Qt Network: check that it reads the sample service as the tests
// of other areas expect (lengths on HEAD, compressed JSON, truncation seen as an error).
#include "tests/support/sample_service.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using lumaret::test::SampleService;

namespace {

// contentLength is read from the reply's header, and toLongLong gives 0 when the header is absent.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    qint64 contentLength = -1;
    QByteArray body;
};

// Sends one request with any verb and blocks in a local event loop until the reply finishes or 20
// s pass.
Fetched fetch(QNetworkAccessManager& manager, const QByteArray& verb, const QString& url) {
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Connection", "close");
    // Keeps the exchange on HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The unique_ptr deletes the reply when the function returns.
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A service that never answers ends the wait after 20 s; the fields are then read from a reply
    // that has not finished.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched out;
    out.error = reply->error();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    out.body = reply->readAll();
    return out;
}

} // namespace

TEST(SampleServiceQtClient, headAnnouncesTheArchiveLengthAndGetDeliversIt) {
    SampleService service;
    ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
    QNetworkAccessManager manager;

    const Fetched head = fetch(manager, "HEAD", service.baseUrl() + "/archive/cache/EB1001.zip");
    EXPECT_EQ(head.status, 200);
    EXPECT_GT(head.contentLength, 100);
    const Fetched get = fetch(manager, "GET", service.baseUrl() + "/archive/cache/EB1001.zip");
    EXPECT_EQ(get.error, QNetworkReply::NoError);
    // The GET body must have exactly the length that HEAD announced.
    EXPECT_EQ(get.body.size(), head.contentLength);

    const Fetched config = fetch(manager, "GET", service.baseUrl() + "/config/app_config.json");
    // The remote configuration must name the service's own base URL.
    EXPECT_EQ(QJsonDocument::fromJson(config.body).object().value("baseUrlLumaret").toString(),
              service.baseUrl());
}

TEST(SampleServiceQtClient, truncatedAndMissingAnswersAreErrors) {
    SampleService service;
    ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
    QNetworkAccessManager manager;

    // Only path and mode are given, so count stays 1 and only the first /bmo/ request is cut.
    ASSERT_TRUE(service.setMisbehaviour({"/bmo/", "truncate"}));
    const Fetched cut = fetch(manager, "GET", service.baseUrl() + "/bmo/EB1001.bmk/.0001_B.jpg");
    // Qt must report a body shorter than announced as an error, not as a success.
    EXPECT_NE(cut.error, QNetworkReply::NoError);

    const Fetched missing = fetch(manager, "GET", service.baseUrl() + "/bmo/EB1001.bmk/.0099_B.jpg");
    // A missing file must show both as status 404 and as Qt's ContentNotFoundError.
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.error, QNetworkReply::ContentNotFoundError);
}
