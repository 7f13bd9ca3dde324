// The profile against the sample service: the stored and fresh profile with their fall-backs,
// the shelf check with its one re-run, the cached-book rows that keep a book's download mark,
// the device card's values, account deletion's outcomes and the page's language chip.
#include "modules/auth/auth_module.h"
#include "modules/auth/presentation/controllers/profile_controller.h"
#include "modules/auth/presentation/pages/profile_page.h"

#include "core/api/global_http_overrides.h"
#include "core/device/device_id_sources.h"
#include "core/device/device_util.h"
#include "core/localization/localization_controller.h"
#include "core/storage/app_prefs.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/services/cached_book_row_writer.h"
#include "platform/async/fake_clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>

#include <algorithm>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Shelf endpoints whose requests the tests count and whose answers answerEbooks replaces.
const QString kAddToShelf = QStringLiteral("/q58/v1/q58i075-add-to-shelf");
const QString kMyEbooks = QStringLiteral("/q58/v1/q58i075-my-ebooks");
const QString kMyShelf = QStringLiteral("/q58/v1/q58i075-my-shelf");

// Each read gives "device-1" and each write or delete does nothing, so the device id in rows and
// on the device card is known in advance.
class FixedDeviceId : public DeviceIdSources {
public:
    QCoro::Task<std::optional<QString>> readPreference() override { co_return QStringLiteral("device-1"); }
    QCoro::Task<> writePreference(QString) override { co_return; }
    QCoro::Task<std::optional<QString>> readSecure() override { co_return QStringLiteral("device-1"); }
    QCoro::Task<> writeSecure(QString) override { co_return; }
    QCoro::Task<> deleteSecure() override { co_return; }
};

// Counts the turns of the event loop: an event that posts itself anew each time it is delivered
// (Qt delivers what was posted during a delivery only at its next pass).
class TurnCounter : public QObject {
public:
    // The first event is posted here, so counting begins at the loop's next pass after
    // construction.
    TurnCounter() { QCoreApplication::postEvent(this, new QEvent(kTurn)); }
    int count() const { return _count; }

protected:
    // Events of other types go on to QObject. Each kTurn delivery adds one and posts the next, so
    // the count grows by exactly one per pass of the loop.
    bool event(QEvent* event) override {
        if (event->type() != kTurn)
            return QObject::event(event);
        ++_count;
        QCoreApplication::postEvent(this, new QEvent(kTurn));
        return true;
    }

private:
    // QEvent::User is the first type Qt leaves free for applications, so it cannot collide with
    // Qt's own events.
    static constexpr QEvent::Type kTurn = QEvent::User;
    int _count = 0;
};

// A second sample account, used where the shelf already holds each e-book and no add-to-shelf
// request is expected.
const test::SampleService::Account kFullShelf{QStringLiteral("fullshelf@lumaret.test"),
                                              QStringLiteral("Lumaret-Full-2568")};

class ProfileTest : public ::testing::Test {
protected:
    // The HTTP overrides and the fixed device id are installed before any request. A cached-book
    // database is then registered as a file in the app's directory. Only the "/profile" entry of
    // the auth routes is kept, next to a label for "/login", so sign-out and deletion have a route
    // to land on.
    void SetUp() override {
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        GlobalHttpOverrides::install();
        DeviceUtil::setIdSources(std::make_unique<FixedDeviceId>());
        database = Registry::instance().put(
            std::make_unique<CachedBookDatabase>(app.dir.filePath(QStringLiteral("cached.db"))), true);
        std::vector<RouteEntry> routes;
        routes.push_back(
            {QStringLiteral("/login"), [](const RouteSettings& s) { return new QLabel(s.name); }, {}, {}});
        AuthScreens screens;
        screens.profilePage = &ProfilePage::create;
        screens.bindProfile = &ProfilePage::bind;
        for (RouteEntry& entry : AuthModule::routes(std::move(screens)))
            if (entry.name == QLatin1String("/profile"))
                routes.push_back(std::move(entry));
        app.navigate(std::move(routes));
        app.root.resize(1280, 720);
    }
    // Settles first and only then clears the id sources, so no background task still reading the
    // device id finds them gone.
    void TearDown() override {
        settle();
        DeviceUtil::setIdSources(nullptr);
    }

    // Waits until the work a page or a sign-out started on its own has ended, so that none of it
    // reaches the next step's service or session.
    static void settle() {
        // Waits up to 20000 ms; if tasks remain, the message reports how many.
        EXPECT_TRUE(test::spinUntil([] { return fireAndForgetRunning() == 0; }, 20000))
            << fireAndForgetRunning() << " tasks still running";
    }

    // As a sign-in does: after any sign-out under way, a new session with the account's token.
    void signIn(const test::SampleService::Account& account) {
        // The token comes straight from the service for the account, not through a login page.
        // Awaiting signOutFinished first keeps a sign-out still running from an earlier step from
        // meeting the new session. checkLoginStatus then makes the auth manager read the stored
        // state.
        const QString token = service.accessToken(account);
        ASSERT_FALSE(token.isEmpty());
        test::await(app.auth->signOutFinished());
        registered<AppPrefs>().beginSession();
        test::await(registered<AppPrefs>().setToken(token));
        test::await(registered<AppPrefs>().setLoggedIn());
        app.auth->checkLoginStatus();
    }
    // A controller on its own, its start sequence not run.
    std::unique_ptr<ProfileController> controller() {
        // Built with its own repository and not registered, so each test controls when the loads
        // run and when the controller goes away.
        return std::make_unique<ProfileController>(std::make_unique<AuthRepository>());
    }
    // Asks the service directly for the account's e-book list and returns its data array, the
    // reference that rows are compared with.
    QJsonArray ebooksOf(const test::SampleService::Account& account) {
        const auto [status, body] =
            service.call("GET", "/q58/v1/q58i075-my-ebooks", {}, "application/json",
                         {{"Authorization", ("Bearer " + service.accessToken(account)).toUtf8()}});
        EXPECT_EQ(status, 200);
        return QJsonDocument::fromJson(body).object().value("data").toArray();
    }
    // The e-book list answers `items` and the shelf is as long, so nothing is added.
    void answerEbooks(const QJsonArray& items) {
        // Both totals equal the number of items: for 1000 items the list reports a total of 1000
        // and the shelf 1000, so the controller sees a full shelf and sends no add-to-shelf
        // request.
        const QByteArray ebooks = QJsonDocument(QJsonObject{{"data", items}, {"total", items.size()}})
                                      .toJson(QJsonDocument::Compact);
        const QByteArray shelf = QJsonDocument(QJsonObject{{"items", QJsonArray()}, {"total", items.size()}})
                                     .toJson(QJsonDocument::Compact);
        ASSERT_TRUE(
            service.setMisbehaviour({kMyEbooks, "body", 0, 0, 200, "GET", {}, ebooks, "application/json"}));
        ASSERT_TRUE(
            service.setMisbehaviour({kMyShelf, "body", 0, 0, 200, "GET", {}, shelf, "application/json"}));
    }
    // An undefined code leaves f10 out altogether, while null or an empty string is inserted as
    // given. For example, ebook("A1", 1) gives {"q58t050":{"f01":1,"f04":"Book
    // 1","f10":"A1"},"is_in_shelf":true}.
    static QJsonObject ebook(const QJsonValue& code, int productId) {
        QJsonObject book{{"f01", productId}, {"f04", "Book " + QString::number(productId)}};
        if (!code.isUndefined())
            book.insert("f10", code);
        return QJsonObject{{"q58t050", book}, {"is_in_shelf", true}};
    }
    static QJsonArray thousandEbooks() {
        QJsonArray items;
        for (int i = 0; i < 1000; ++i)
            items.append(ebook(QString("T%1").arg(i, 4, 10, QLatin1Char('0')), 5000 + i));
        return items;
    }
    // Keyed by the row's id column, which holds the book code; if an id repeated, the later row
    // would win.
    QHash<QString, CachedBookRow> rows() {
        QHash<QString, CachedBookRow> byId;
        for (const CachedBookRow& row : test::await(database->getAllBooks()))
            byId.insert(row.value("id").toString(), row);
        return byId;
    }

    test::SampleService service;
    // The expected cover URLs begin with pageImageServerUrl.
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()},
                                            {"pageImageServerUrl", service.baseUrl() + "/images"}}};
    test::SignedOutApp app;
    CachedBookDatabase* database = nullptr;
};

// With no stored user, the controller falls back to the guest name and the placeholder email, and
// the avatar shows the initial of that name.
TEST_F(ProfileTest, withNothingStoredTheCardShowsTheGuest) {
    NavigationService::current().offAllNamed(QStringLiteral("/profile"));
    auto* page = qobject_cast<ProfilePage*>(NavigationService::current().currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ProfileController::to().userName.value(), QStringLiteral("Guest User"));
    EXPECT_EQ(ProfileController::to().email.value(), ProfileController::placeholderEmail());
    EXPECT_EQ(page->avatar()->text(), QStringLiteral("G"));
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("ชื่อลูกค้า: Guest User"));
    EXPECT_TRUE(page->emailLabel()->text().endsWith(": " + ProfileController::placeholderEmail()));
}

TEST_F(ProfileTest, theStoredProfileFillsTheFieldsByTheirFallBacks) {
    struct Case {
        const char* name;
        QString stored;
        QString userName;
        QString email;
        QString userId;
        QString fullName;
    };
    // The cases trace the fall-backs. The display name is f02 or username, and is "User" when only
    // a first name exists. The email is f04 or email, and the user id is id (the number 12 becomes
    // "12") or f01. The full name is first_name or f05 joined with last_name, or else the display
    // name. Undecodable JSON, or an f02 that is not text, leaves every default in place.
    const Case cases[] = {
        {"first name without a last name", R"({"first_name":"Ann","f04":"ann@x.test","id":12})", "User",
         "ann@x.test", "12", "Ann"},
        {"display name and first and last name",
         R"({"f02":"bob","name":"ignored","f05":"Bob","last_name":"Ray","f01":"7"})", "bob", "", "7",
         "Bob Ray"},
        {"no first name: the display name", R"({"username":"carol","email":"c@x.test"})", "carol", "c@x.test",
         "", "carol"},
        {"undecodable text changes nothing", "{not json", "Guest User", ProfileController::placeholderEmail(),
         "", ""},
        {"a name that is not text ends the load", R"({"f02":5})", "Guest User",
         ProfileController::placeholderEmail(), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case saves over the stored user and builds a fresh controller, so no value carries
        // over from the case before.
        test::await(registered<AppPrefs>().saveUser(c.stored));
        auto profile = controller();
        test::await(profile->loadUserProfile());
        EXPECT_EQ(profile->userName.value(), c.userName);
        EXPECT_EQ(profile->email.value(), c.email);
        EXPECT_EQ(profile->userId.value(), c.userId);
        EXPECT_EQ(profile->fullName.value(), c.fullName);
    }
}

// The stale stored profile must give way to the service's answer, both in the controller's fields
// and in the preferences.
TEST_F(ProfileTest, aSignedInVisitTakesTheFreshProfileAndStoresIt) {
    signIn(test::SampleService::demoAccount());
    test::await(registered<AppPrefs>().saveUser(R"({"f02":"old name"})"));
    auto profile = controller();
    test::await(profile->loadUserProfile());
    const auto [status, body] =
        service.call("GET", "/k47/v1/myuser", {}, "application/json",
                     {{"Authorization", ("Bearer " + *registered<AppPrefs>().token()).toUtf8()}});
    ASSERT_EQ(status, 200);
    const QJsonObject fresh = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(profile->userName.value(), fresh.value("f02").toString());
    EXPECT_EQ(profile->email.value(), fresh.value("f04").toString());
    EXPECT_NE(profile->userName.value(), "old name");
    EXPECT_EQ(QJsonDocument::fromJson(registered<AppPrefs>().userJson()->toUtf8()).object(), fresh);
}

TEST_F(ProfileTest, aShortShelfIsFilledOnceAndTheRowsFollowTheReRun) {
    signIn(test::SampleService::demoAccount());
    const QJsonArray ebooks = ebooksOf(test::SampleService::demoAccount());
    // The demo account has 8 e-books. The ones flagged neither is_in_shelf nor is_shelved are
    // those the controller must add, one request each.
    ASSERT_EQ(ebooks.size(), 8);
    int unflagged = 0;
    for (const QJsonValue& item : ebooks)
        if (!item["is_in_shelf"].toBool() && !item["is_shelved"].toBool())
            ++unflagged;
    auto profile = controller();
    profile->userId.set(QStringLiteral("u-1"));
    service.clearRequests();
    test::await(profile->syncAndLoadBooks());
    EXPECT_EQ(service.requests(kAddToShelf).size(), unflagged);
    EXPECT_EQ(profile->syncRuns(), 2) << "one re-run after adding, then the rows";
    const QHash<QString, CachedBookRow> written = rows();
    EXPECT_EQ(written.size(), 8);
    for (const QJsonValue& item : ebooks) {
        const QJsonObject book = item["q58t050"].toObject();
        const CachedBookRow row = written.value(book["f10"].toString());
        EXPECT_EQ(row.value("title").toString(), book["f04"].toString());
        EXPECT_EQ(row.value("product_id").toLongLong(), book["f01"].toInteger());
        EXPECT_EQ(row.value("device_id").toString(), "device-1");
        // The cover is pageImageServerUrl + "/book_cover/cover_" + code + ".jpg"; for code T0001
        // that is <base>/images/book_cover/cover_T0001.jpg.
        EXPECT_EQ(row.value("coverUrl").toString(),
                  service.baseUrl() + "/images/book_cover/cover_" + book["f10"].toString() + ".jpg");
    }
}

// Regression: the re-run after books were added belonged to the page. Leaving the profile in the
// second before it wrote no rows for that visit; the rows are the user's, not the page's.
TEST_F(ProfileTest, theReRunWritesTheRowsAlsoWhenTheProfileWasLeftBeforeIt) {
    // The fake clock stands in for the wall clock within this scope, so the re-run delay passes
    // only when advance is called.
    FakeClock clock;
    ScopedOverride<Clock> clockOverride(clock);
    signIn(test::SampleService::demoAccount());
    const QJsonArray ebooks = ebooksOf(test::SampleService::demoAccount());
    ASSERT_FALSE(ebooks.isEmpty());
    auto profile = controller();
    profile->userId.set(QStringLiteral("u-1"));
    service.clearRequests();
    auto sync = profile->syncAndLoadBooks();
    // The first run has added the books and waits out the second before its re-run.
    ASSERT_TRUE(test::spinUntil(
        [&clock] { return clock.sleeps().contains(ProfileController::kRerunDelay.count()); }, 20000));
    EXPECT_FALSE(service.requests(kAddToShelf).isEmpty());
    EXPECT_TRUE(rows().isEmpty()) << "the first run writes no rows";
    // Destroying the controller stands for leaving the page; the sync task must still complete
    // after it.
    profile.reset();
    clock.advance(ProfileController::kRerunDelay);
    ASSERT_TRUE(test::spinUntil([&] { return rows().size() == ebooks.size(); }, 20000))
        << rows().size() << " rows of " << ebooks.size();
    for (const CachedBookRow& row : rows()) {
        EXPECT_EQ(row.value("user_id").toString(), "u-1");
        EXPECT_EQ(row.value("device_id").toString(), "device-1");
    }
    // The task is awaited only after the rows exist. The list count then shows that the re-run
    // fetched the list a second time.
    test::await(std::move(sync));
    EXPECT_EQ(service.requests(kMyEbooks).size(), 2) << "the re-run asked for the list again";
}

// The rows of a re-run are the session's: signing out in the second before it ends the run there.
TEST_F(ProfileTest, signingOutBeforeTheReRunEndsTheSynchronisation) {
    FakeClock clock;
    ScopedOverride<Clock> clockOverride(clock);
    signIn(test::SampleService::demoAccount());
    auto profile = controller();
    profile->userId.set(QStringLiteral("u-1"));
    service.clearRequests();
    auto sync = profile->syncAndLoadBooks();
    ASSERT_TRUE(test::spinUntil(
        [&clock] { return clock.sleeps().contains(ProfileController::kRerunDelay.count()); }, 20000));
    // Dropping the controller, clearing the stored auth and setting the logged-in state to false
    // together stand for leaving and signing out within that second.
    profile.reset();
    test::await(registered<AppPrefs>().clearAuth());
    app.auth->isLoggedState.set(false);
    clock.advance(ProfileController::kRerunDelay);
    test::await(std::move(sync));
    EXPECT_EQ(service.requests(kMyEbooks).size(), 1) << "no re-run for a session that has ended";
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ProfileTest, aFullShelfAddsNothingAndWritesTheRowsAtOnce) {
    signIn(kFullShelf);
    auto profile = controller();
    profile->userId.set(QStringLiteral("u-1"));
    service.clearRequests();
    test::await(profile->syncAndLoadBooks());
    EXPECT_TRUE(service.requests(kAddToShelf).isEmpty());
    // No books are added here, so one run suffices and syncRuns stays 1.
    EXPECT_EQ(profile->syncRuns(), 1);
    EXPECT_EQ(rows().size(), ebooksOf(kFullShelf).size());
}

TEST_F(ProfileTest, rowWritesKeepTheDownloadMarkAndTheLastAccessOfABookAlreadyRecorded) {
    signIn(kFullShelf);
    const QJsonArray ebooks = ebooksOf(kFullShelf);
    ASSERT_FALSE(ebooks.isEmpty());
    const QString code = ebooks[0]["q58t050"]["f10"].toString();
    // The pre-existing row carries download state. After the sync, title, user and device come
    // from the new data, while size, last access, download mark, page count, download time and
    // progress stay as recorded.
    test::await(database->insertOrUpdateBook({{"id", code},
                                              {"title", "before"},
                                              {"sizeMB", 12.5},
                                              {"last_accessed", 5},
                                              {"is_fully_downloaded", 1},
                                              {"total_pages", 8},
                                              {"downloaded_at", 123},
                                              {"progress", 0.5}}));
    auto profile = controller();
    profile->userId.set(QStringLiteral("u-9"));
    test::await(profile->syncAndLoadBooks());
    const CachedBookRow row = rows().value(code);
    EXPECT_EQ(row.value("title").toString(), ebooks[0]["q58t050"]["f04"].toString());
    EXPECT_EQ(row.value("user_id").toString(), "u-9");
    EXPECT_EQ(row.value("device_id").toString(), "device-1");
    EXPECT_EQ(row.value("is_shelved").toInt(), 1);
    EXPECT_EQ(row.value("is_fully_downloaded").toInt(), 1);
    EXPECT_EQ(row.value("total_pages").toInt(), 8);
    EXPECT_EQ(row.value("downloaded_at").toLongLong(), 123);
    EXPECT_EQ(row.value("last_accessed").toLongLong(), 5);
    EXPECT_DOUBLE_EQ(row.value("sizeMB").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(row.value("progress").toDouble(), 0.5);
    // A book seen for the first time gets its row with the last access set now.
    const CachedBookRow fresh = rows().value(ebooks[1]["q58t050"]["f10"].toString());
    // Greater than 5 because a new row's last access is set from the current time.
    EXPECT_GT(fresh.value("last_accessed").toLongLong(), 5);
    EXPECT_EQ(fresh.value("is_fully_downloaded").toInt(), 0);
}

TEST_F(ProfileTest, anItemWithoutNestedRecordGetsNoRowAndANonIntegerIdNoProductId) {
    // An item without the nested q58t050 record still yields a map from this call. Its title is
    // "Unknown Title" and its last_accessed is the passed time 99. "12a" is not an integer, so
    // product_id is left unset or null.
    const QVariantMap row =
        ProfileController::cachedRowFor(QJsonObject{{"f10", "X1"}, {"f01", "12a"}}, false, "d", "u", 99, {});
    EXPECT_FALSE(row.value("product_id").isValid() && !row.value("product_id").isNull());
    EXPECT_EQ(row.value("title").toString(), "Unknown Title");
    EXPECT_EQ(row.value("last_accessed").toLongLong(), 99);
    // With an existing row, its last_accessed of 7 and sizeMB of 3.0 win over the passed values,
    // and is_fully_downloaded is left out so the database keeps its own.
    const QVariantMap known = ProfileController::cachedRowFor(
        QJsonObject{{"f10", "X1"}, {"f01", 42}}, true, "d", "u", 99,
        {{"id", "X1"}, {"sizeMB", 3.0}, {"last_accessed", 7}, {"is_fully_downloaded", 1}});
    EXPECT_EQ(known.value("product_id").toLongLong(), 42);
    EXPECT_EQ(known.value("last_accessed").toLongLong(), 7);
    EXPECT_EQ(known.value("sizeMB").toDouble(), 3.0);
    EXPECT_FALSE(known.contains("is_fully_downloaded")) << "the mark is left to the row";
    // A QVariantMap returns its keys in sorted order, so this pins the exact set of columns a row
    // write carries.
    EXPECT_EQ(known.keys(), QStringList({"coverUrl", "device_id", "id", "is_shelved", "last_accessed",
                                         "product_id", "sizeMB", "title", "user_id"}));
}

// Regression: the rows stopped at the first e-book whose code was a number.
TEST_F(ProfileTest, everyEbookWithACodeGetsItsRowWhateverTheCodesJsonType) {
    signIn(kFullShelf);
    // The six codes cover text, a number, an empty string, an absent key, null, and text again.
    // Only A1, 1234 and C3 produce rows, with the number stored as the text "1234".
    answerEbooks({ebook("A1", 1), ebook(1234, 2), ebook("", 3), ebook(QJsonValue(QJsonValue::Undefined), 4),
                  ebook(QJsonValue(QJsonValue::Null), 5), ebook("C3", 6)});
    auto profile = controller();
    profile->userId.set(QStringLiteral("u-1"));
    test::await(profile->syncAndLoadBooks());
    QStringList written = rows().keys();
    written.sort();
    EXPECT_EQ(written, (QStringList{"1234", "A1", "C3"}));
    EXPECT_EQ(rows().value("1234").value("title").toString(), "Book 2");
    EXPECT_EQ(rows().value("1234").value("coverUrl").toString(),
              service.baseUrl() + "/images/book_cover/cover_1234.jpg");
}

// Regression: rows written before the user id was known showed on every account's offline shelf.
TEST_F(ProfileTest, noRowIsWrittenWithoutAUserId) {
    signIn(kFullShelf);
    auto profile = controller();
    // A controller fresh from controller() has an empty user id, which is the condition under
    // test.
    ASSERT_TRUE(profile->userId.value().isEmpty());
    test::await(profile->syncAndLoadBooks());
    EXPECT_TRUE(rows().isEmpty());
}

// Regression: one committed row per e-book on the UI thread froze the window 2.5 s for 1,000.
// The rows go in transactions, one a turn of the event loop at most, and the loop turns between
// two of them. How long a turn takes is a figure of the machine: bench/shelf_data_bench measures
// it (ProfileRows).
TEST_F(ProfileTest, writingTheRowsOfAThousandEbooksKeepsTheWindowResponsive) {
    signIn(kFullShelf);
    answerEbooks(thousandEbooks());
    auto profile = controller();
    profile->userId.set(QStringLiteral("u-1"));
    // The counter exists before the sync starts, so each batchWritten signal records the turn on
    // which its batch landed.
    TurnCounter turns;
    QList<int> batchTurns;
    QList<int> batchSizes;
    QObject::connect(&CachedBookRowWriter::instance(), &CachedBookRowWriter::batchWritten, &app.root,
                     [&](int written) {
                         batchTurns << turns.count();
                         batchSizes << written;
                     });
    test::await(profile->syncAndLoadBooks());
    EXPECT_EQ(rows().size(), 1000);
    // Expects 1000 / kRowsPerTransaction batches, each exactly kRowsPerTransaction rows long, so
    // every batch is full and none is left over.
    EXPECT_EQ(batchSizes, QList<int>(1000 / CachedBookDatabase::kRowsPerTransaction,
                                     static_cast<int>(CachedBookDatabase::kRowsPerTransaction)));
    // Strictly increasing turn counts mean that at least one pass of the event loop ran between
    // each two consecutive transactions.
    for (qsizetype i = 1; i < batchTurns.size(); ++i)
        EXPECT_GT(batchTurns[i], batchTurns[i - 1]) << "transactions " << i - 1 << " and " << i
                                                    << " went in without a turn of the event loop between";
}

// Regression: leaving the profile mid-way stopped its row writes: with 1,000 e-books and the page
// left after 100 rows, 875 books had no row (and no place on the offline shelf) until a later
// visit ran to its end. The rows belong to the user, not to the page.
TEST_F(ProfileTest, theRowsOfAProfileLeftMidWayAreAllWritten) {
    signIn(kFullShelf);
    answerEbooks(thousandEbooks());
    auto profile = controller();
    profile->userId.set(QStringLiteral("u-1"));
    auto sync = profile->syncAndLoadBooks();
    // At least 100 rows but fewer than 1000 marks the middle of the writes. Resetting the
    // controller there stands for leaving the page, and all 1000 rows must still arrive for u-1.
    ASSERT_TRUE(test::spinUntil([&] { return rows().size() >= 100; }, 20000));
    ASSERT_LT(rows().size(), 1000) << "the page is left mid-way";
    profile.reset();
    ASSERT_TRUE(test::spinUntil([&] { return rows().size() == 1000; }, 20000));
    for (const CachedBookRow& row : rows())
        EXPECT_EQ(row.value("user_id").toString(), "u-1");
    test::await(std::move(sync));
}

// The rows of an account that signs out stop there: the next account never gets them.
TEST_F(ProfileTest, signingOutStopsTheRowsOfTheAccountThatLeft) {
    signIn(kFullShelf);
    ASSERT_TRUE(app.auth->isLogged());
    answerEbooks(thousandEbooks());
    auto profile = controller();
    profile->userId.set(QStringLiteral("u-1"));
    auto sync = profile->syncAndLoadBooks();
    ASSERT_TRUE(test::spinUntil([&] { return rows().size() >= 100; }, 20000));
    // Only the logged-in state is dropped, with rows partly written. The count taken right after
    // must also be the final count.
    app.auth->isLoggedState.set(false);
    const qsizetype atSignOut = rows().size();
    test::await(std::move(sync));
    // Fifty passes of the loop give any queued batch the chance to land before the count is
    // compared, and no rows may stay queued in the writer.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rows().size(), atSignOut);
    EXPECT_LT(atSignOut, 1000);
    EXPECT_EQ(CachedBookRowWriter::instance().pendingRows(), 0);

    // An answer that arrives after sign-out writes nothing either.
    auto late = controller();
    late->userId.set(QStringLiteral("u-1"));
    test::await(late->syncAndLoadBooks());
    EXPECT_EQ(rows().size(), atSignOut);
}

TEST_F(ProfileTest, theDeviceCardShowsThisMachineOrNotAvailable) {
    auto profile = controller();
    // The device id comes from the fixed sources, while machine and os come from QSysInfo.
    test::await(profile->loadDeviceInfo());
    const QMap<QString, QString> info = profile->deviceInfo.value();
    EXPECT_EQ(info.value("device_id"), "device-1");
    EXPECT_EQ(info.value("machine"), QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(info.value("os"), QSysInfo::productType());

    // Registering the controller lets the page built next find it through ProfileController::to().
    Registry::instance().put(std::move(profile));
    ProfilePage page;
    struct Case {
        const char* name;
        QMap<QString, QString> info;
        QString device;
        QString os;
        QString model;
    };
    // deviceValue shows model, and modelValue shows machine or else model. osValue joins os and
    // os_version with a space, and any missing part reads N/A, so an empty map gives "N/A N/A".
    const Case cases[] = {
        {"nothing known", {}, "N/A", "N/A N/A", "N/A"},
        {"model only", {{"model", "Box"}}, "Box", "N/A N/A", "Box"},
        {"everything",
         {{"model", "Box"}, {"machine", "x86_64"}, {"os", "debian"}, {"os_version", "12"}},
         "Box",
         "debian 12",
         "x86_64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileController::to().deviceInfo.set(c.info);
        EXPECT_EQ(page.deviceValue(), c.device);
        EXPECT_EQ(page.osValue(), c.os);
        EXPECT_EQ(page.modelValue(), c.model);
    }
}

TEST_F(ProfileTest, deletingTheAccountReportsEachOutcome) {
    struct Case {
        const char* name;
        std::optional<test::SampleMisbehaviour> rule;
        QString snack;
        bool signedOut;
    };
    // A 200 whose body has status "error" counts as refused and shows the server's message, and a
    // 500 shows the generic error snack. A 200 with status "ok", or an untouched service, signs
    // out and goes to "/login".
    const Case cases[] = {
        {"refused in a 200",
         test::SampleMisbehaviour{"/k47/v1/delete-account",
                                  "body",
                                  0,
                                  1,
                                  200,
                                  "DELETE",
                                  {},
                                  R"({"status":"error","message":"Blocked"})",
                                  "application/json"},
         "ล้มเหลว | Blocked", false},
        {"done in a 200 that says ok",
         test::SampleMisbehaviour{"/k47/v1/delete-account",
                                  "body",
                                  0,
                                  1,
                                  200,
                                  "DELETE",
                                  {},
                                  R"({"status":"ok"})",
                                  "application/json"},
         "สำเร็จ | ลบบัญชีผู้ใช้งานเรียบร้อยแล้ว", true},
        {"server error", test::SampleMisbehaviour{"/k47/v1/delete-account", "status", 0, 1, 500},
         "เกิดข้อผิดพลาด | การเชื่อมต่อล้มเหลวหรือไม่มีสิทธิ์ดำเนินการ", false},
        {"deleted", std::nullopt, "สำเร็จ | ลบบัญชีผู้ใช้งานเรียบร้อยแล้ว", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case before may have signed out.
        signIn(test::SampleService::demoAccount());
        NavigationService::current().offAllNamed(QStringLiteral("/profile"));
        app.snacks.clear();
        service.clearMisbehaviour();
        if (c.rule) {
            ASSERT_TRUE(service.setMisbehaviour(*c.rule));
        }
        // deleteUserAccount is awaited, but the snack and the route change can come later, hence
        // spinUntil.
        test::await(ProfileController::to().deleteUserAccount());
        ASSERT_TRUE(test::spinUntil([this] { return !app.snacks.isEmpty(); }));
        EXPECT_EQ(app.snacks.first(), c.snack);
        if (c.signedOut) {
            EXPECT_TRUE(
                test::spinUntil([] { return NavigationService::current().currentRoute() == "/login"; }));
        } else {
            EXPECT_EQ(NavigationService::current().currentRoute(), "/profile");
        }
        // The page's synchronisation of this case ends here, not in the next one.
        NavigationService::current().offAllNamed(QStringLiteral("/login"));
        settle();
    }
}

TEST_F(ProfileTest, theLanguageChipSwitchesBetweenThaiAndEnglish) {
    // The default language is Thai, so the chip reads TH. Each click toggles the language, and the
    // texts follow once the localisation controller reports the new one.
    NavigationService::current().offAllNamed(QStringLiteral("/profile"));
    auto* page = qobject_cast<ProfilePage*>(NavigationService::current().currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->languageChip()->text(), "TH");
    page->languageChip()->click();
    ASSERT_TRUE(
        test::spinUntil([] { return registered<LocalizationController>().currentLanguage.value() == "en"; }));
    EXPECT_EQ(page->languageChip()->text(), "EN");
    EXPECT_EQ(page->logoutButton()->text(), "Logout");
    EXPECT_EQ(page->nameLabel()->text(), "Customer Name: Guest User");
    page->languageChip()->click();
    ASSERT_TRUE(
        test::spinUntil([] { return registered<LocalizationController>().currentLanguage.value() == "th"; }));
    EXPECT_EQ(page->logoutButton()->text(), QStringLiteral("ออกจากระบบ"));
}

// Leaving the profile unregisters its controller while the page widget lingers until deferred
// deletion. A language change in that gap must not reach the controller that is gone.
TEST_F(ProfileTest, aLanguageSwitchWhileALeftProfileAwaitsDeletionTouchesNoController) {
    NavigationService& nav = NavigationService::current();
    nav.offAllNamed(QStringLiteral("/profile"));
    QPointer<QWidget> page = nav.currentPage();
    nav.offAllNamed(QStringLiteral("/login"));
    ASSERT_FALSE(Registry::instance().isRegistered<ProfileController>());
    ASSERT_FALSE(page.isNull());
    test::await(registered<LocalizationController>().changeLanguage(QStringLiteral("en")));
    // Dispatches only the pending DeferredDelete events, which runs the page's queued deletion
    // without a full pass of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

} // namespace
} // namespace lumaret
