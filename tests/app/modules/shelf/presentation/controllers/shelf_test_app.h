/*
 * Builds, in a fixed order, the environment every shelf test shares. Members initialise first in
 * declaration order: the sample service comes before the settings so its base URL can fill them,
 * and the clock and connectivity come before their overrides. The constructor body then puts the
 * fake clock in place, fixes the device id, registers the database and download service, stores
 * the account's token, navigates the app and wipes the book cache and cover memos. On destruction
 * the controller goes first, then the device id sources, then the members in reverse order.
 */
#pragma once

// The services the shelf controller reaches, as start-up registers them, against a sample service:
// the preferences and navigation of a signed-out app (snack bars collected as "title | message"),
// the demo account's token, a fixed device id, the cached-books database in a temporary file, the
// download service, an online network and a fake clock. Everything goes with the object.
#include "core/device/connectivity_check.h"
#include "core/device/device_id_sources.h"
#include "core/device/device_util.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_cover_service.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "platform/async/fake_clock.h"
#include "platform/registry/registry.h"
#include "shared/widgets/custom_dialog_card.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>

#include <memory>

namespace lumaret::test {

// "dev-1", found after `delay` on the injectable clock.
class FixedDeviceId : public DeviceIdSources {
public:
    // With a positive delay readPreference sleeps on the current clock, so under a FakeClock the
    // test must advance it before the id comes back; the fixture passes no delay.
    explicit FixedDeviceId(std::chrono::milliseconds delay = {}) : _delay(delay) {}
    QCoro::Task<std::optional<QString>> readPreference() override {
        if (_delay.count() > 0) {
            auto wait = Clock::current().sleep(_delay);
            co_await std::move(wait);
        }
        co_return QStringLiteral("dev-1");
    }
    QCoro::Task<> writePreference(QString) override { co_return; }
    QCoro::Task<std::optional<QString>> readSecure() override { co_return QStringLiteral("dev-1"); }
    QCoro::Task<> writeSecure(QString) override { co_return; }
    QCoro::Task<> deleteSecure() override { co_return; }

private:
    std::chrono::milliseconds _delay;
};

// isOnline answers whatever `online` holds, true by default.
class FixedConnectivity : public ConnectivityCheck {
public:
    QCoro::Task<bool> isOnline() override { co_return online; }
    bool online = true;
};

class ShelfTestApp {
public:
    explicit ShelfTestApp(const SampleService::Account& account = SampleService::demoAccount()) {
        // Set first, so the services built below read the fake clock.
        clockOverride.emplace(clock);
        DeviceUtil::setIdSources(std::make_unique<FixedDeviceId>());
        Registry& registry = Registry::instance();
        // The registry keeps the database and `database` only points at it. Its file lives in the
        // temporary directory, so each fixture starts with an empty database.
        database = registry.put(
            std::make_unique<CachedBookDatabase>(dir.filePath(QStringLiteral("books.db"))), true);
        // The first source yields 2^40 and the second "dev-1", the same id FixedDeviceId gives.
        downloads = registry.put(std::make_unique<BookDownloadService>(BookDownloadService::Sources{
                                     []() -> QCoro::Task<qint64> { co_return qint64(1) << 40; },
                                     []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); }}),
                                 true);
        // Stores the account's token, so the controller's requests are made as that account.
        session.storedToken = service.accessToken(account);
        app.navigate({});
        // The cache directory is removed and recreated empty, and the cover memos are cleared, so
        // books and covers from an earlier test do not carry over.
        QDir(BookCacheLocation::directory()).removeRecursively();
        QDir().mkpath(BookCacheLocation::directory());
        BookCoverService::resetFreeSpaceMemo();
        for (const QString& code : BookCoverService::cachedCovers())
            BookCoverService::forget(code);
    }
    ~ShelfTestApp() {
        // The test's own controller is destroyed first, while the clock, connectivity and app
        // members it may reach still exist.
        controller.reset();
        DeviceUtil::setIdSources(nullptr);
    }
    ShelfTestApp(const ShelfTestApp&) = delete;
    ShelfTestApp& operator=(const ShelfTestApp&) = delete;

    // A controller of the test's own: its onInit does not run.
    ShelfController& makeController() {
        // Replacing `controller` destroys the previous one, so each call returns a fresh
        // controller.
        controller = std::make_unique<ShelfController>(std::make_unique<ShelfRepository>());
        return *controller;
    }
    // The registered controller, started as a route's binding starts it.
    ShelfController& registerController() {
        // Owned by the registry, not by `controller`; removing it from the registry deletes it.
        return *Registry::instance().put(
            std::make_unique<ShelfController>(std::make_unique<ShelfRepository>()));
    }

    // The confirmation and error cards open now.
    QList<CustomDialogCard*> dialogs() const { return app.root.findChildren<CustomDialogCard*>(); }
    QList<SampleRequest> requests(const QString& prefix) const { return service.requests(prefix); }
    // Codes of the covers fetched: file-server requests whose pBookPage is tconfig.fcover, read
    // from pBook.
    QStringList requestedCovers() const {
        QStringList codes;
        for (const SampleRequest& r : service.requests(QStringLiteral("/files/wDrowload.aspx"))) {
            if (r.query.value(QStringLiteral("pBookPage")).toString() == QLatin1String("tconfig.fcover"))
                codes << r.query.value(QStringLiteral("pBook")).toString();
        }
        return codes;
    }
    // Stores the user as compact JSON through AppPrefs; the offline shelf picks its books by this
    // user.
    void saveUser(const QJsonObject& user) {
        test::await(registered<AppPrefs>().saveUser(
            QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))));
    }

    SampleService service;
    QTemporaryDir dir;
    // Every server URL points at the sample service, which is why `service` is declared first.
    TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()},
                                      {"fileServerUrl", service.baseUrl() + "/files"},
                                      {"pageImageServerUrl", service.baseUrl() + "/images"},
                                      {"archiveServerUrl", service.baseUrl() + "/archive"}}};
    TestSession session;
    FakeClock clock;
    // Optional so it can be set in the constructor body, after `clock` exists.
    std::optional<ScopedOverride<Clock>> clockOverride;
    FixedConnectivity connectivity;
    ScopedOverride<ConnectivityCheck> connectivityOverride{connectivity};
    SignedOutApp app;
    CachedBookDatabase* database = nullptr;
    BookDownloadService* downloads = nullptr;
    std::unique_ptr<ShelfController> controller;
};

// A shelf item as the service sends it.
inline QJsonObject shelfEntry(const QString& code, const QString& title, int productId, bool digital = false,
                              bool onShelf = true) {
    QJsonObject book{{"f10", code}, {"f04", title}, {"f01", productId}};
    if (digital)
        book.insert("q58t030", QJsonObject{{"f01", 107}, {"f02", "Digital Book"}});
    return QJsonObject{{"q58t050", book}, {"is_in_shelf", onShelf}, {"is_shelved", onShelf}};
}

// Compact JSON bytes, as the sample service takes for a body.
inline QByteArray jsonBytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace lumaret::test
