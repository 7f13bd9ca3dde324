/*
 * A base for wishlist tests, giving each test its own database file (created by DbHelper, since no
 * script is given), a signed-out app, and a launcher that records URLs in place of the real
 * UrlLauncher. Members are built in declaration order: settings, database, app, launcher, then its
 * override. Because of that order, both overrides exist before SetUp registers a new
 * WishlistController and waits for its first load. add and addBooks drive the controller's add
 * path and wait until loading ends each time, so later rows are reliably newer.
 */
#pragma once

// A wishlist over a database of its own, with the services its screens need and a launcher that
// records the links it is handed.
#include "core/utils/url_launcher.h"
#include "modules/wishlist/presentation/controllers/wishlist_controller.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/modules/wishlist/wishlist_database.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"

#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

namespace lumaret::test {

// canLaunch records each URL in asked and answers appInstalled; launch records each URL in opened
// and answers opens. By default the app counts as not installed and opening succeeds.
class RecordingLauncher : public UrlLauncher {
public:
    bool canLaunch(const QUrl& url) override {
        asked << url;
        return appInstalled;
    }
    bool launch(const QUrl& url) override {
        opened << url;
        return opens;
    }

    bool appInstalled = false;
    bool opens = true;
    QList<QUrl> asked;
    QList<QUrl> opened;
};

class WishlistFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app.navigate({});
        root.resize(1280, 720);
        controller = Registry::instance().put(std::make_unique<WishlistController>(), true);
        // An ASSERT in SetUp stops the setup, so a load that never ends fails the test before its
        // body runs.
        ASSERT_TRUE(spinUntil([this] { return !controller->isLoading.value(); }));
    }

    void add(const QString& code, const QString& title) {
        // f10 is the book code and f04 the title, the keys the controller reads.
        await(controller->addInterestedBook(QJsonObject{{"f10", code}, {"f04", title}}));
        ASSERT_TRUE(spinUntil([this] { return !controller->isLoading.value(); }));
    }
    // Gives codes EB2000 through EB(2000 + count - 1) and titles "Book 0" onward, added oldest
    // first.
    void addBooks(int count) {
        for (int i = 0; i < count; ++i)
            add(QStringLiteral("EB%1").arg(2000 + i), QStringLiteral("Book %1").arg(i));
    }

    // The LINE account id and web origin make up the inquiry links; the server and placeholder
    // image URLs point at a local address.
    TestSettings settings{QJsonObject{{"lineOfficialAccountId", "@lumaret-test"},
                                      {"lineWebOrigin", "https://line.example"},
                                      {"archiveServerUrl", "http://127.0.0.1:9"},
                                      {"placeholderImageUrl", "http://127.0.0.1:9/140x190"}}};
    WishlistDatabase database;
    SignedOutApp app;
    RecordingLauncher launcher;
    // Declared after launcher, so the override is removed before the launcher it refers to is
    // destroyed.
    ScopedOverride<UrlLauncher> launcherInPlace{launcher};
    QWidget& root = app.root;
    WishlistController* controller = nullptr;
};

} // namespace lumaret::test
