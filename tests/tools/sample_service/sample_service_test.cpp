/*
 * Tests of the sample service itself, each through a service process of its own that the fixture
 * starts and checks. The tests cover sign-in and token rules, the remote configuration, the
 * misbehaviour switches, the request log, the choice of compression, the catalogue and the files
 * of each book, prepared and on-demand archives, the refusal of names outside a book, shelves,
 * claim codes, orders and the life of a registered account. Small helpers build forms, sign in,
 * add bearer headers, fetch through the file-server path and list the entries of ZIP archives with
 * libzip.
 */
#include "tests/support/sample_service.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <zip.h>

#include <set>

using lumaret::test::SampleMisbehaviour;
using lumaret::test::SampleReply;
using lumaret::test::SampleService;

namespace {

// Invalid JSON or a non-object gives an empty object, so lookups yield empty strings or 0 and the
// assertions fail instead of crashing.
QJsonObject json(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

// Values are percent-encoded, names are used as given, and an empty value still writes "name=".
// For example {{"a","x y"},{"b",""}} gives "a=x%20y&b=".
QByteArray form(std::initializer_list<std::pair<const char*, QString>> fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// Sends the empty scope and client fields too, so the service meets a whole password-grant form.
std::pair<int, QJsonObject> login(const SampleService& service, const QString& user,
                                  const QString& password) {
    const auto [status, body] = service.call("POST", "/k47/v1/login",
                                             form({{"grant_type", "password"},
                                                   {"username", user},
                                                   {"password", password},
                                                   {"scope", ""},
                                                   {"client_id", ""},
                                                   {"client_secret", ""}}),
                                             "application/x-www-form-urlencoded");
    return {status, json(body)};
}

// No body, so the empty content type is never sent; an empty token still sends the header "Bearer
// ".
std::pair<int, QByteArray> withBearer(const SampleService& service, const QByteArray& method,
                                      const QByteArray& path, const QString& token) {
    return service.call(method, path, {}, {}, {{"Authorization", "Bearer " + token.toUtf8()}});
}

// Checks the JPEG start marker at the front and the end marker within the last 32 bytes, which
// allows a little trailing data after it.
bool isJpeg(const QByteArray& bytes) {
    return bytes.size() > 4 && bytes.startsWith("\xFF\xD8") && bytes.right(32).contains("\xFF\xD9");
}

// Both names are percent-encoded, while pUser and pDevice are fixed. Any status other than 200
// gives an empty array, which callers take as a refusal.
QByteArray fileServer(const SampleService& service, const QString& code, const QString& name) {
    const QByteArray path = "/wDrowload.aspx?pBook=" + QUrl::toPercentEncoding(code) +
                            "&pBookPage=" + QUrl::toPercentEncoding(name) + "&pUser=9&pDevice=test-device";
    const auto [status, body] = service.call("GET", path);
    return status == 200 ? body : QByteArray();
}

// Names of the entries of a ZIP archive held in memory (empty when it is not a valid archive).
std::set<std::string> zipEntries(const QByteArray& bytes) {
    // Freeing is left to the caller (freep 0), so bytes must outlive the archive, which is closed
    // before returning. On a failed open the source is freed here; after a successful open
    // zip_close frees it. ZIP_CHECKCONS makes a damaged archive fail to open and give an empty
    // set.
    std::set<std::string> names;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.insert(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_close(archive);
    zip_error_fini(&error);
    return names;
}

// Each test constructs its own service; SetUp stops the test at once when it did not start,
// printing the reason.
class SampleServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString(); }

    // Gives an empty token when the sign-in fails.
    QString signIn() const {
        const auto demo = SampleService::demoAccount();
        return login(service, demo.username, demo.password).second.value("access_token").toString();
    }
    // A limit of 200 fetches the whole catalogue on one page.
    QJsonArray catalogue() const {
        return json(service.call("GET", "/q58/v1/q58i050?page=1&limit=200").second).value("items").toArray();
    }

    SampleService service;
};

} // namespace

TEST_F(SampleServiceTest, loginAcceptsTheDemoAccountAndRefusesAWrongPassword) {
    const auto demo = SampleService::demoAccount();
    ASSERT_FALSE(demo.password.isEmpty());

    const auto [okStatus, tokens] = login(service, demo.username, demo.password);
    EXPECT_EQ(okStatus, 200);
    EXPECT_FALSE(tokens.value("access_token").toString().isEmpty());
    EXPECT_FALSE(tokens.value("refresh_token").toString().isEmpty());

    const auto [badStatus, refusal] = login(service, demo.username, demo.password + "x");
    EXPECT_EQ(badStatus, 401);
    EXPECT_FALSE(refusal.contains("access_token"));
}

TEST_F(SampleServiceTest, profileNeedsALiveBearerToken) {
    const auto demo = SampleService::demoAccount();
    const QString token =
        login(service, demo.username, demo.password).second.value("access_token").toString();

    const auto [status, body] = withBearer(service, "GET", "/k47/v1/myuser", token);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(json(body).value("f04").toString(), demo.username);

    // No header, an empty token and a made-up token are each refused.
    EXPECT_EQ(service.call("GET", "/k47/v1/myuser").first, 401);
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", "").first, 401);
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", "not-a-token").first, 401);

    // Expiring the tokens must also invalidate one that was issued earlier.
    ASSERT_TRUE(service.expireAccessTokens());
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", token).first, 401);
}

TEST_F(SampleServiceTest, refreshRotatesTheRefreshToken) {
    const auto demo = SampleService::demoAccount();
    const QJsonObject first = login(service, demo.username, demo.password).second;
    const QString oldRefresh = first.value("refresh_token").toString();
    ASSERT_TRUE(service.expireAccessTokens());

    const auto refresh = [&](const QString& token) {
        return service.call("POST", "/k47/v1/refresh_token", form({{"refresh_token", token}}),
                            "application/x-www-form-urlencoded");
    };
    const auto [status, body] = refresh(oldRefresh);
    ASSERT_EQ(status, 200);
    const QJsonObject second = json(body);
    EXPECT_NE(second.value("refresh_token").toString(), oldRefresh);
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", second.value("access_token").toString()).first,
              200);

    // A refresh token is good for one refresh only.
    EXPECT_EQ(refresh(oldRefresh).first, 401);
    // The rotated refresh token works in its turn.
    EXPECT_EQ(refresh(second.value("refresh_token").toString()).first, 200);
}

TEST_F(SampleServiceTest, shortAccessTokenLifetimeExpiresTokens) {
    // A lifetime of 0 issues tokens that are already expired, so their first use is refused.
    ASSERT_TRUE(service.setAccessTokenLifetime(0));
    const auto demo = SampleService::demoAccount();
    const QString token =
        login(service, demo.username, demo.password).second.value("access_token").toString();
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", token).first, 401);
}

TEST_F(SampleServiceTest, remoteConfigurationPointsBackAtTheService) {
    const auto [status, body] = service.call("GET", "/config/app_config.json");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(json(body).value("baseUrlLumaret").toString(), service.baseUrl());
}

TEST_F(SampleServiceTest, misbehaviourSwitchesTakeEffectForTheirCount) {
    struct Case {
        SampleMisbehaviour rule;
        int expectedStatus;
        const char* bodyPart; // expected in the misbehaving answer
    };
    // The rules are filled in field order: path, mode, ms, count, status, method, contains, body.
    // For example {"/config","status",0,1,503} keeps the default wait, applies once and answers
    // 503.
    const Case cases[] = {
        {{"/config", "status", 0, 1, 503}, 503, "misbehaviour"},
        {{"/config", "html"}, 200, "<!DOCTYPE html>"},
        {{"/config", "body", 0, 1, 201, {}, {}, "[1,2]"}, 201, "[1,2]"},
        {{"/config", "delay", 300}, 200, "baseUrlLumaret"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(service.setMisbehaviour(c.rule)) << c.rule.mode.toStdString();
        const auto [status, body] = service.call("GET", "/config/app_config.json");
        EXPECT_EQ(status, c.expectedStatus) << c.rule.mode.toStdString();
        EXPECT_TRUE(body.contains(c.bodyPart)) << c.rule.mode.toStdString() << ": " << body.toStdString();
        // Used up: the next request is answered normally.
        const auto [nextStatus, nextBody] = service.call("GET", "/config/app_config.json");
        EXPECT_EQ(nextStatus, 200);
        EXPECT_TRUE(json(nextBody).contains("baseUrlLumaret"));
        // A delay changes only the timing: the delayed bytes equal the normal answer.
        if (c.rule.mode == "delay") {
            EXPECT_EQ(body, nextBody) << "a delayed answer arrives whole";
        }
    }
}

// fetch reads until the connection closes, so the cut answer comes back as a shorter body with
// status 200; it must be a prefix of the full one.
TEST_F(SampleServiceTest, truncateSendsLessThanAnnounced) {
    ASSERT_TRUE(service.setMisbehaviour({"/config", "truncate"}));
    const auto [status, body] = service.call("GET", "/config/app_config.json");
    EXPECT_EQ(status, 200);
    const auto [fullStatus, full] = service.call("GET", "/config/app_config.json");
    EXPECT_EQ(fullStatus, 200);
    EXPECT_LT(body.size(), full.size());
    EXPECT_TRUE(full.startsWith(body));
}

TEST_F(SampleServiceTest, requestLogRecordsMethodPathQueryHeadersAndBody) {
    // Cleared first, so the log holds just the two requests below.
    ASSERT_TRUE(service.clearRequests());
    service.call("GET", "/k47/v1/reset_password?email=a%2Bb%26c%40example.test");
    service.call("POST", "/k47/v1/login", "grant_type=password&username=u&password=p",
                 "application/x-www-form-urlencoded");

    const auto logged = service.requests();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].method, "GET");
    EXPECT_EQ(logged[0].path, "/k47/v1/reset_password");
    // The decoded query turns %2B, %26 and %40 into '+', '&' and '@'.
    EXPECT_EQ(logged[0].query.value("email").toString(), "a+b&c@example.test");
    EXPECT_EQ(logged[1].method, "POST");
    EXPECT_EQ(logged[1].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(logged[1].body, "grant_type=password&username=u&password=p");
    EXPECT_EQ(service.requests("/k47/v1/login").size(), 1);
}

// Brotli at httplib's setting took 200 ms for a 68 KB JSON answer; a client that offers it gets
// gzip when it offers gzip too, and the plain answer otherwise. The log keeps what was offered.
TEST_F(SampleServiceTest, brotliOfferedIsAnsweredWithGzipOrPlainNotSlowBrotli) {
    // About 3.4 KB of one item repeated 200 times, so gzip makes it clearly smaller.
    const QByteArray body = "{\"items\":[" + QByteArray("{\"f10\":\"B00001\"},").repeated(200) + "{}]}";
    struct Case {
        QByteArray offered;
        QByteArray expectedEncoding; // empty: the plain body
    };
    // "br" alone gets the plain body; any list that also offers gzip gets gzip, whatever the q
    // values. The empty case sends the header with an empty value.
    const Case cases[] = {
        {"zstd, br, gzip, deflate", "gzip"}, {"br", ""}, {"br;q=1.0,gzip;q=0.5", "gzip"},
        {"gzip, deflate", "gzip"},           {"", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(service.clearRequests());
        // Set again each round, because count 1 is used up by the one request of the round.
        ASSERT_TRUE(
            service.setMisbehaviour({"/config", "body", 0, 1, 200, {}, {}, body, "application/json"}));
        const SampleReply reply =
            service.fetch("GET", "/config/app_config.json", {}, {}, {{"Accept-Encoding", c.offered}});
        EXPECT_EQ(reply.status, 200) << c.offered.toStdString();
        EXPECT_EQ(reply.header("content-encoding").toStdString(), c.expectedEncoding.toStdString())
            << c.offered.toStdString();
        if (c.expectedEncoding.isEmpty()) {
            // fetch does not decode, so a plain answer is compared byte for byte and a gzip one
            // only by size.
            EXPECT_TRUE(reply.body == body) << c.offered.toStdString() << ": the plain body expected";
        } else {
            EXPECT_LT(reply.body.size(), body.size()) << c.offered.toStdString();
        }
        const auto logged = service.requests("/config");
        ASSERT_EQ(logged.size(), 1) << c.offered.toStdString();
        EXPECT_EQ(logged[0].header("Accept-Encoding"), QString::fromLatin1(c.offered))
            << c.offered.toStdString();
    }
}

// Every book code in the catalogue must be unique, books with category 107 are counted, and the
// category filter and paging are checked against the full list.
TEST_F(SampleServiceTest, catalogueHoldsAtLeastTwelveBooksWithDigitalOnes) {
    const QJsonArray books = catalogue();
    EXPECT_GE(books.size(), 12);
    int digital = 0;
    std::set<QString> codes;
    for (const QJsonValue& v : books) {
        const QJsonObject book = v.toObject();
        codes.insert(book.value("f10").toString());
        const QJsonObject category = book.value("q58t030").toObject();
        if (category.value("f01").toInt() == 107) {
            ++digital;
            EXPECT_EQ(category.value("f02").toString(), "Digital Book");
            EXPECT_EQ(
                book.value("q58t055").toArray().first().toObject().value("q58t030").toObject().value("f02"),
                "Digital Book");
        }
    }
    EXPECT_GE(digital, 2);
    // The set drops duplicate codes, so its size equals the list's only when every code is unique.
    EXPECT_EQ(codes.size(), static_cast<std::size_t>(books.size())) << "book codes are unique";

    // Filtering by cid 107 must give as many items as the category count above.
    const QJsonObject digitalOnly =
        json(service.call("GET", "/q58/v1/q58i050?page=1&limit=20&cid=107").second);
    EXPECT_EQ(digitalOnly.value("items").toArray().size(), digital);
    // Pages count from 1, so page 2 of size 5 starts with the sixth book, index 5.
    const QJsonObject page2 = json(service.call("GET", "/q58/v1/q58i050?page=2&limit=5").second);
    EXPECT_EQ(page2.value("items").toArray().first().toObject().value("f10"),
              books.at(5).toObject().value("f10"));
}

// For each book, the manifest must parse as XML, name a data file that is served, and the page
// image and both cover paths must give JPEGs.
TEST_F(SampleServiceTest, everyManifestParsesAndNamesFilesTheServersHave) {
    for (const QJsonValue& v : catalogue()) {
        const QString code = v.toObject().value("f10").toString();
        SCOPED_TRACE(code.toStdString());
        const QByteArray manifest = fileServer(service, code, "pages.xml");
        ASSERT_FALSE(manifest.isEmpty());
        QXmlStreamReader xml(manifest);
        int pages = 0;
        QString firstData;
        // Counts the fpage elements and keeps the text of the first fdata element, which names a
        // file fetched below.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("fpage"))
                ++pages;
            if (xml.isStartElement() && xml.name() == QLatin1String("fdata") && firstData.isEmpty())
                firstData = xml.readElementText();
        }
        ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        // The reader's books (RB…) have the page count their code names; the others 8 or more.
        if (code.startsWith("RB"))
            EXPECT_EQ(pages, code.mid(2).toInt());
        else
            EXPECT_GE(pages, 8);
        // The manifest is also served under the book's code followed by ".xml".
        EXPECT_EQ(fileServer(service, code, code + ".xml"), manifest);
        EXPECT_GE(fileServer(service, code, firstData).size(), 100);

        const auto [imageStatus, image] = service.call("GET", "/bmo/" + code.toUtf8() + ".bmk/.0001_B.jpg");
        EXPECT_EQ(imageStatus, 200);
        EXPECT_GE(image.size(), 2048);
        EXPECT_TRUE(isJpeg(image));
        EXPECT_TRUE(isJpeg(service.call("GET", "/covers/" + code.toUtf8() + ".jpg").second));
        EXPECT_TRUE(isJpeg(service.call("GET", "/book_cover/cover_" + code.toUtf8() + ".jpg").second));
    }
}

TEST_F(SampleServiceTest, mediaSectionsNameSoundAndAutoplayFilesThatExist) {
    // Page 2 holds sound sections and page 3 autoplay ones; every line of both must name a media
    // file that is served.
    const QByteArray soundPage = fileServer(service, "EB1001", ".0002.fsections");
    const QByteArray autoplayPage = fileServer(service, "EB1001", ".0003.fsections");
    EXPECT_TRUE(soundPage.contains(":SOUND:"));
    EXPECT_TRUE(autoplayPage.contains(":AUTOPLAY:"));
    for (const QByteArray& line : (soundPage + autoplayPage).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // The second field of a line is the media name with '|' in place of '_'; for example
        // "a|b.wav" is fetched as "tcontents.a_b.wav.fdata".
        const QList<QByteArray> fields = line.split(':');
        ASSERT_GE(fields.size(), 4) << line.toStdString();
        const QString name = QString::fromUtf8(fields[1]).replace('|', '_').trimmed();
        const QByteArray media = fileServer(service, "EB1001", "tcontents." + name + ".fdata");
        EXPECT_GE(media.size(), 1024) << name.toStdString();
        // A WAV file starts with "RIFF"; an MP4 file has "ftyp" at bytes 4 to 7.
        if (name.endsWith(".wav")) {
            EXPECT_TRUE(media.startsWith("RIFF")) << name.toStdString();
        }
        if (name.endsWith(".mp4")) {
            EXPECT_EQ(media.mid(4, 4), "ftyp") << name.toStdString();
        }
    }
}

TEST_F(SampleServiceTest, preparedArchiveIsAZipOfTheBookAndAnnouncesItsLength) {
    // Uses fetch because call drops the headers, and the length is in Content-Length.
    const SampleReply head = service.fetch("HEAD", "/cache/EB1001.zip");
    ASSERT_EQ(head.status, 200);
    const auto [status, archive] = service.call("GET", "/cache/EB1001.zip");
    ASSERT_EQ(status, 200);
    // The length announced by HEAD must equal the size of the body the GET delivers.
    EXPECT_EQ(head.header("content-length").toLongLong(), archive.size());

    const std::set<std::string> entries = zipEntries(archive);
    for (const char* expected : {"pages.xml", "tconfig.fcover", ".0001_B.jpg", ".0001.fdata",
                                 ".0002.fsections", "tcontents.bell.wav.fdata"})
        EXPECT_TRUE(entries.contains(expected)) << expected;

    // A book without a prepared archive is only had on demand.
    EXPECT_EQ(service.fetch("HEAD", "/cache/EB1014.zip").status, 404);
    // The download endpoint builds an archive for the book on request.
    const auto [onDemandStatus, onDemand] =
        service.call("GET", "/api/download?bookId=EB1014&userId=1&deviceId=test-device");
    EXPECT_EQ(onDemandStatus, 200);
    EXPECT_TRUE(zipEntries(onDemand).contains("pages.xml"));
    // Under the /archive prefix a HEAD announces the length of the on-demand archive, here with
    // another device id.
    EXPECT_EQ(service.fetch("HEAD", "/archive/api/download?bookId=EB1014&userId=1&deviceId=d")
                  .header("content-length")
                  .toLongLong(),
              onDemand.size());
}

TEST_F(SampleServiceTest, contentServersRefuseNamesOutsideABook) {
    // Each name that could leave the book's folder, and the empty name, must be refused.
    for (const char* name : {"..", "../catalogue.json", "/etc/passwd", ".", "a\\b", ""})
        EXPECT_TRUE(fileServer(service, "EB1001", name).isEmpty()) << name;
    EXPECT_TRUE(fileServer(service, "..", "catalogue.json").isEmpty());
    // Encoded slashes in an image path give 404, and ".." as a book id on the download endpoint
    // gives 400.
    EXPECT_EQ(service.call("GET", "/bmo/EB1001.bmk/..%2F..%2Fcatalogue.json").first, 404);
    EXPECT_EQ(service.call("GET", "/api/download?bookId=..&userId=1&deviceId=d").first, 400);
}

TEST_F(SampleServiceTest, shelfListsAndAddToShelfFollowTheAccount) {
    const QString token = signIn();
    const SampleService::Headers bearer{{"Authorization", "Bearer " + token.toUtf8()}};
    const QJsonObject shelf = json(service.call("GET", "/q58/v1/q58i075-my-shelf", {}, {}, bearer).second);
    const QJsonObject ebooks = json(service.call("GET", "/q58/v1/q58i075-my-ebooks", {}, {}, bearer).second);
    const int shelfTotal = shelf.value("total").toInt();
    // The account must own more e-books than it has on its shelf, or there is no unshelved book to
    // add.
    ASSERT_LT(shelfTotal, ebooks.value("total").toInt());
    EXPECT_EQ(shelf.value("items").toArray().size(), shelfTotal);

    QJsonObject unshelved;
    // Takes the first owned e-book not yet on the shelf.
    for (const QJsonValue& v : ebooks.value("data").toArray()) {
        if (!v.toObject().value("is_in_shelf").toBool()) {
            unshelved = v.toObject();
            break;
        }
    }
    ASSERT_FALSE(unshelved.isEmpty());
    const int productId = unshelved.value("q58t050").toObject().value("f01").toInt();
    // The body is a JSON array holding one object with the product id.
    const QByteArray body = QJsonDocument(QJsonArray{QJsonObject{{"productId", productId}}}).toJson();
    EXPECT_EQ(service.call("POST", "/q58/v1/q58i075-add-to-shelf", body, "application/json", bearer).first,
              200);
    EXPECT_EQ(
        json(service.call("GET", "/q58/v1/q58i075-my-shelf", {}, {}, bearer).second).value("total").toInt(),
        shelfTotal + 1);

    // Signed-in calls refuse a missing token.
    EXPECT_EQ(service.call("GET", "/q58/v1/q58i075-my-shelf").first, 401);
    // A book the account does not own cannot be shelved.
    const QByteArray notOwned = QJsonDocument(QJsonArray{QJsonObject{{"productId", "1014"}}}).toJson();
    // Adding a product the account does not own must answer 403.
    EXPECT_EQ(
        service.call("POST", "/q58/v1/q58i075-add-to-shelf", notOwned, "application/json", bearer).first,
        403);
}

TEST_F(SampleServiceTest, claimCodeGrantsItsBookOnce) {
    const SampleService::Headers bearer{{"Authorization", "Bearer " + signIn().toUtf8()}};
    // The lookup of the code must find exactly one item carrying that code.
    const QJsonArray looked =
        json(service.call("GET", "/q58/v1/q58i080?f08=2&f07=2&f02=LM1234567890", {}, {}, bearer).second)
            .value("items")
            .toArray();
    ASSERT_EQ(looked.size(), 1);
    EXPECT_EQ(looked.first().toObject().value("f02").toString(), "LM1234567890");

    const auto claim = [&] {
        return service.call("POST", "/q58/v1/q58i075_claim_free_code", R"({"code":"LM1234567890"})",
                            "application/json", bearer);
    };
    const auto [status, body] = claim();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(json(body).value("status").toString(), "success");
    // A second claim of the same code must fail with any status but 200.
    EXPECT_NE(claim().first, 200);
    bool owned = false;
    // After the claim, product 1006 must be on the shelf.
    for (const QJsonValue& v : json(service.call("GET", "/q58/v1/q58i075-my-shelf", {}, {}, bearer).second)
                                   .value("items")
                                   .toArray())
        owned = owned || v.toObject().value("q58t050").toObject().value("f01").toInt() == 1006;
    EXPECT_TRUE(owned);
    // The code lookup without a token is refused.
    EXPECT_EQ(service.call("GET", "/q58/v1/q58i080?f02=LM1234567890").first, 401);
}

// An order marked paid (f23 1) is processed with 200; another is refused with any status outside
// 200 to 299; an unknown one answers 404, even without a token.
TEST_F(SampleServiceTest, paidOrderProcessesAndUnpaidOrderDoesNot) {
    const SampleService::Headers bearer{{"Authorization", "Bearer " + signIn().toUtf8()}};
    const QJsonObject paid =
        json(service.call("GET", "/q58/v1/q58i080?f02=ORDPAID0001", {}, {}, bearer).second)
            .value("items")[0]
            .toObject();
    EXPECT_EQ(paid.value("f23").toInt(), 1);
    EXPECT_EQ(service
                  .call("POST", "/process/v1/process/guest/" + QByteArray::number(paid.value("f01").toInt()),
                        {}, {}, bearer)
                  .first,
              200);
    // Dividing by 100 tests the whole 2xx range: 200 and 204 both give 2.
    EXPECT_NE(service.call("POST", "/process/v1/process/guest/502", {}, {}, bearer).first / 100, 2);
    EXPECT_EQ(service.call("POST", "/process/v1/process/guest/99999").first, 404);
}

// The stall outlasts the test (the service ends it when it stops): once the headers are in, the
// connection stays open and not one byte of the announced body follows.
TEST_F(SampleServiceTest, stallSendsHeadersThenNothingUntilItEnds) {
    // 3600 * 1000 ms is one hour, far longer than the test runs.
    ASSERT_TRUE(service.setMisbehaviour({"/cache/", "stall", 3600 * 1000}));
    // Uses a raw socket because fetch waits for the connection to close and would only end on its
    // 30 s timeout, never showing that the connection stays open.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(service.port()));
    ASSERT_TRUE(socket.waitForConnected(30000));
    socket.write("GET /cache/EB1001.zip HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray received;
    // Reads until the blank line that ends the headers, waiting up to 30 s each time.
    while (!received.contains("\r\n\r\n") && socket.waitForReadyRead(30000))
        received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    ASSERT_GE(end, 0) << received.toStdString();
    const QByteArray head = received.left(end).toLower();
    EXPECT_TRUE(head.startsWith("http/1.1 200")) << head.toStdString();
    const qsizetype length = head.indexOf("content-length:");
    ASSERT_GE(length, 0);
    // 15 is the length of "content-length:"; the value runs to the next '\r' and must be above 0.
    EXPECT_GT(head.mid(length + 15).split('\r').value(0).trimmed().toLongLong(), 0) << "a body was announced";
    // Time for a body that was not held back to show; a held one shows nothing, however slow the machine.
    socket.waitForReadyRead(300);
    received += socket.readAll();
    // Only the headers and the 4 bytes of the blank line may have arrived.
    EXPECT_EQ(received.size(), end + 4) << "no byte of the body";
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(SampleServiceTest, misbehaviourCanTargetOneFileOfTheFileServer) {
    // Count 0 applies the rule to every match, and "contains" is matched against the target
    // including its query, so only requests for pages.xml get the 404.
    ASSERT_TRUE(service.setMisbehaviour({"/wDrowload.aspx", "status", 0, 0, 404, {}, "pBookPage=pages.xml"}));
    EXPECT_TRUE(fileServer(service, "EB1001", "pages.xml").isEmpty());
    EXPECT_TRUE(fileServer(service, "EB1001", "pages.xml").isEmpty()) << "count 0 applies every time";
    // Another file of the same book is unaffected.
    EXPECT_FALSE(fileServer(service, "EB1001", "EB1001.xml").isEmpty());
    ASSERT_TRUE(service.clearMisbehaviour());
    // After clearing, the file is served again.
    EXPECT_FALSE(fileServer(service, "EB1001", "pages.xml").isEmpty());
}

TEST_F(SampleServiceTest, benchmarkBookServesAThousandPagesOfRealisticSizes) {
    const QByteArray manifest = fileServer(service, "BENCH1000", "pages.xml");
    // The benchmark manifest holds one Table2 element per page, 1000 in all.
    EXPECT_EQ(manifest.count("<Table2>"), 1000);
    const auto image = service.call("GET", "/bmo/BENCH1000.bmk/.1000_B.jpg").second;
    EXPECT_TRUE(isJpeg(image));
    EXPECT_GT(image.size(), 100 * 1024);
    EXPECT_GE(fileServer(service, "BENCH1000", ".0500.fdata").size(), 20 * 1024);
    EXPECT_GE(fileServer(service, "BENCH1000", ".0500.fsections").size(), 1000);
    EXPECT_TRUE(fileServer(service, "BENCH1000", "../pages.xml").isEmpty());
}

TEST_F(SampleServiceTest, unknownPathsAreLoggedAndAnswered404) {
    ASSERT_TRUE(service.clearRequests());
    // An unknown path must still be logged, with its decoded query.
    EXPECT_EQ(service.call("GET", "/no/such/path?x=1").first, 404);
    const auto logged = service.requests("/no/such/path");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.first().query.value("x").toString(), "1");
}

TEST_F(SampleServiceTest, refreshWithoutRotationKeepsTheOldRefreshToken) {
    ASSERT_TRUE(service.setRotateRefreshTokens(false));
    const auto demo = SampleService::demoAccount();
    const QString refreshToken =
        login(service, demo.username, demo.password).second.value("refresh_token").toString();
    // Two rounds with the same refresh token show that, with rotation off, it stays usable.
    for (int round = 0; round < 2; ++round) {
        const auto [status, body] =
            service.call("POST", "/k47/v1/refresh_token", form({{"refresh_token", refreshToken}}),
                         "application/x-www-form-urlencoded");
        ASSERT_EQ(status, 200) << round;
        EXPECT_FALSE(json(body).contains("refresh_token"));
        EXPECT_EQ(
            withBearer(service, "GET", "/k47/v1/myuser", json(body).value("access_token").toString()).first,
            200);
    }
}

TEST_F(SampleServiceTest, registeredAccountSignsInChangesItsPasswordAndIsDeleted) {
    const QByteArray registration = QJsonDocument(QJsonObject{{"f02", "newreader"},
                                                              {"f03", "first-secret"},
                                                              {"f04", "new@lumaret.test"},
                                                              {"f05", "newreader"},
                                                              {"phone", ""},
                                                              {"first_name", "New"},
                                                              {"last_name", "Reader"}})
                                        .toJson();
    const auto [status, body] = service.call("POST", "/k47/v1/register", registration);
    ASSERT_EQ(status, 200);
    EXPECT_TRUE(json(body).contains("user_id"));
    // Sending the same registration again is refused with 400.
    EXPECT_EQ(service.call("POST", "/k47/v1/register", registration).first, 400) << "the user name is taken";

    const QString token = login(service, "newreader", "first-secret").second.value("access_token").toString();
    ASSERT_FALSE(token.isEmpty());
    const SampleService::Headers bearer{{"Authorization", "Bearer " + token.toUtf8()}};
    // Sets the password to "second-secret". After that, the first password is refused and the
    // e-mail address signs in with the new password.
    EXPECT_EQ(service
                  .call("PUT", "/k47/v1/forgot_password",
                        R"({"oldPassword":"second-secret","newPassword":"second-secret"})",
                        "application/json", bearer)
                  .first,
              200);
    EXPECT_EQ(login(service, "newreader", "first-secret").first, 401);
    EXPECT_EQ(login(service, "new@lumaret.test", "second-secret").first, 200);

    // A known e-mail answers with "message" and an unknown one with "detail".
    EXPECT_TRUE(json(service.call("GET", "/k47/v1/reset_password?email=new%40lumaret.test").second)
                    .contains("message"));
    EXPECT_TRUE(json(service.call("GET", "/k47/v1/reset_password?email=nobody%40lumaret.test").second)
                    .contains("detail"));

    // After deletion, both the password and the token that was already issued are refused.
    const auto [deleteStatus, deleted] = service.call("DELETE", "/k47/v1/delete-account", {}, {}, bearer);
    EXPECT_EQ(deleteStatus, 200);
    EXPECT_EQ(json(deleted).value("status").toString(), "success");
    EXPECT_EQ(login(service, "newreader", "second-secret").first, 401);
    EXPECT_EQ(withBearer(service, "GET", "/k47/v1/myuser", token).first, 401);
}
