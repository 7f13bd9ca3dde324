/*
 * Sets up a shelf test: SetUp registers the cached-books and notes databases and a download
 * service in the global Registry, then hands the shelf routes plus a placeholder "/start" page to
 * the signed-out app. open() resets navigation to "/start", pushes the requested route, waits on
 * ShelfController until its four loading flags have cleared, and then sizes the window. Because of
 * this wait, a test's own list values are not overwritten by a start-up load that ends later. The
 * static helpers build the JSON book records and ShelfItems that tests put into those lists.
 */
#pragma once

// The shelf routes over a registered shelf controller whose calls all fail fast (a closed
// loopback port), so each test sets the controller's lists itself once its start-up has settled.
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/providers/note_database.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "modules/shelf/shelf_module.h"

#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

namespace lumaret::test {

class ShelfScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Registry& registry = Registry::instance();
        registry.put(std::make_unique<CachedBookDatabase>(app.dir.filePath(QStringLiteral("cached.db"))),
                     true);
        // As start-up does: the reader a tile opens finds the notes and the download service.
        registry.put(std::make_unique<NoteDatabase>(app.dir.filePath(QStringLiteral("notes.db"))), true);
        // The download service reports zero free space and a fixed device id.
        registry.put(std::make_unique<BookDownloadService>(BookDownloadService::Sources{
                         []() -> QCoro::Task<qint64> { co_return 0; },
                         []() -> QCoro::Task<QString> { co_return QStringLiteral("shelf-test-device"); }}),
                     true);
        std::vector<RouteEntry> routes = ShelfModule::routes();
        // A bare label showing its own route name gives every shelf page a page beneath it to go
        // back to.
        routes.push_back(
            {QStringLiteral("/start"), [](const RouteSettings& s) { return new QLabel(s.name); }, {}, {}});
        app.navigate(std::move(routes));
        app.root.resize(1280, 720);
    }

    // Opens `route` over "/start" and waits until the controller's first loads are over.
    template <class Page> Page* open(const QString& route, QSize size = {1280, 720}) {
        NavigationService& nav = NavigationService::current();
        // Clearing the stack first means every open() starts from exactly one page, whatever the
        // previous test left.
        nav.offAllNamed(QStringLiteral("/start"));
        nav.toNamed(route);
        auto* page = qobject_cast<Page*>(nav.currentPage());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros may only be used in functions
        // returning void.
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        ShelfController& shelf = ShelfController::to();
        // A timeout here fails the test but still goes on to resize and return the page.
        EXPECT_TRUE(spinUntil([&shelf] {
            return !shelf.isLoadingMyBooks.value() && !shelf.isLoadingAllCourses.value() &&
                   !shelf.isLoadingBestSellers.value() && !shelf.isLoadingDigitalBooks.value();
        }));
        resizeWindow(size);
        // The page is expected to fill the window exactly, e.g. 1280×720 by default.
        EXPECT_EQ(page->size(), size);
        return page;
    }

    void resizeWindow(QSize size) {
        app.root.resize(size);
        app.root.show();
        // The resize and show only reach the page's geometry once pending events have been run.
        QCoreApplication::processEvents();
    }

    static ShelfController& shelf() { return ShelfController::to(); }

    static QJsonObject book(const QString& code, const QString& title = {}, bool digital = false) {
        // With no title, the code doubles as the title: "EB1000" becomes "Book EB1000".
        QJsonObject record{{"f10", code}, {"f04", title.isEmpty() ? "Book " + code : title}};
        if (digital)
            record.insert("q58t030", QJsonObject{{"f01", 107}, {"f02", "Digital Book"}});
        return record;
    }
    static ShelfItem item(const QString& code, bool digital = false) {
        // The record sits under "q58t050", the key ShelfItem is built from here.
        return ShelfItem(QJsonObject{{"q58t050", book(code, {}, digital)}});
    }
    static QList<QJsonObject> books(int count, const QString& prefix = QStringLiteral("EB")) {
        QList<QJsonObject> list;
        // The codes count up from 1000, so books(3) gives EB1000, EB1001 and EB1002.
        for (int i = 0; i < count; ++i)
            list << book(prefix + QString::number(1000 + i));
        return list;
    }

    // Declared before app, so these settings exist before the app is built and outlive it.
    TestSettings settings{QJsonObject{{"baseUrlLumaret", "http://127.0.0.1:9"},
                                      {"archiveServerUrl", "http://127.0.0.1:9"},
                                      {"fileServerUrl", "http://127.0.0.1:9"},
                                      {"pageImageServerUrl", "http://127.0.0.1:9"}}};
    SignedOutApp app;
};

} // namespace lumaret::test
