/*
 * Checks AppPrefs over a recording preferences store and a fake secure storage. The tests cover
 * defaults for absent keys, values kept across a reopen, partial base-URL updates, tokens kept in
 * the secure store with copies in memory, the order of a sign-out and the recorded sign-out that
 * outlasts tokens a keyring kept, per-session ids, recovery from damaged or unwritable preference
 * files, and the move of legacy tokens. Each test opens prefs through open(), which hands both
 * stores to AppPrefs::init and returns the registered instance. Tests that reopen empty the
 * registry first. The writes list records each store write as "set key" or "remove key", so tests
 * can check order.
 */
#include "core/storage/app_prefs.h"
#include "core/storage/preferences_error.h"
#include "core/storage/storage_keys.h"
#include "platform/registry/registry.h"

#include "fake_secure_storage.h"
#include "recording_preferences_store.h"
#include "tests/support/await.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

class AppPrefsTest : public ::testing::Test {
protected:
    // Emptying the registry drops the registered AppPrefs, so AppPrefsInstance and the next test's
    // open() start with none registered.
    void TearDown() override { Registry::instance().reset(); }

    // The file sits in a "prefs" subfolder of the temporary folder. seed() and the damaged-file
    // tests create that folder themselves.
    QString path() const { return dir.path() + QStringLiteral("/prefs/preferences.ini"); }
    // Writes values straight into the file, as an earlier run (or version) left them.
    void seed(const QVariantMap& values) {
        QDir().mkpath(dir.path() + QStringLiteral("/prefs"));
        // QSettings writes pending values when it is destroyed at the end of seed(), so the file
        // is complete before open() reads it.
        QSettings settings(path(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }
    AppPrefs& open() {
        // init's awaited result is dereferenced to reach the registered prefs. writes collects the
        // recording store's log of every write.
        return *test::await(AppPrefs::init(std::make_unique<test::RecordingPreferencesStore>(path(), &writes),
                                           secure.store()));
    }

    QTemporaryDir dir;
    test::FakeSecureStorage secure;
    QStringList writes;
};

TEST_F(AppPrefsTest, AbsentKeysGiveTheirDefaults) {
    AppPrefs& prefs = open();
    EXPECT_EQ(&registered<AppPrefs>(), &prefs);
    EXPECT_EQ(Registry::instance().find<AppPrefs>(), &prefs);
    // Defaults seen here: language "th", an empty string for a book's epub position, and an empty
    // optional for every other value.
    EXPECT_EQ(prefs.language(), QStringLiteral("th"));
    EXPECT_EQ(prefs.userJson(), std::nullopt);
    EXPECT_EQ(prefs.baseUrlLumaret(), std::nullopt);
    EXPECT_EQ(prefs.isVideoAutoplayEnabled(), std::nullopt);
    EXPECT_EQ(prefs.epubCfi(QStringLiteral("B1")), QString());
    EXPECT_EQ(prefs.token(), std::nullopt);
    EXPECT_EQ(prefs.refreshToken(), std::nullopt);
}

TEST_F(AppPrefsTest, ValuesSurviveAReopenWithTheirTypes) {
    {
        AppPrefs& prefs = open();
        test::await(prefs.setLanguage(QStringLiteral("en")));
        test::await(prefs.setLoggedIn());
        test::await(prefs.saveUser(QStringLiteral(R"({"f02":"สมชาย"})")));
        test::await(prefs.setIsVideoAutoplayEnabled(false));
        EXPECT_EQ(prefs.isVideoAutoplayEnabled(), false); // the loaded copy answers at once
    }
    // The registry is emptied so the second open() registers a fresh AppPrefs that reads the file
    // back.
    Registry::instance().reset();
    AppPrefs& reopened = open();
    EXPECT_EQ(reopened.language(), QStringLiteral("en"));
    EXPECT_EQ(reopened.userJson(), QStringLiteral(R"({"f02":"สมชาย"})"));
    EXPECT_EQ(reopened.isVideoAutoplayEnabled(), false);
    // The logged-in marker is read straight from the store and comes back as the bool true.
    EXPECT_EQ(reopened.store().flag(storage_keys::kIsLoggedIn), true);
    test::await(reopened.setIsVideoAutoplayEnabled(true));
    // A fresh store on the same path confirms the change reached the file, not only the in-memory
    // copy.
    EXPECT_EQ(PreferencesStore::open(path())->flag(storage_keys::kIsVideoAutoplayEnabled), true);
}

TEST_F(AppPrefsTest, UpdateBaseUrlsKeepsWhatIsEmptyOrAbsent) {
    AppPrefs& prefs = open();
    test::await(prefs.updateBaseUrls(QStringLiteral("https://api.example.com/"),
                                     QStringLiteral("https://v.example.com"), std::nullopt,
                                     QStringLiteral("https://t.example.com"), QString()));
    // Second call: an empty string and absent values leave earlier URLs alone. The Lumaret URL
    // survives an empty argument, tarvex keeps its first value, and skelvar, empty then absent, is
    // never written.
    test::await(prefs.updateBaseUrls(QString(), std::nullopt, QStringLiteral("https://q.example.com"),
                                     std::nullopt, std::nullopt));
    EXPECT_EQ(prefs.baseUrlLumaret(), QStringLiteral("https://api.example.com/"));
    EXPECT_EQ(prefs.store().text(storage_keys::kBaseUrlVorentix), QStringLiteral("https://v.example.com"));
    EXPECT_EQ(prefs.store().text(storage_keys::kBaseUrlQuillon), QStringLiteral("https://q.example.com"));
    EXPECT_EQ(prefs.store().text(storage_keys::kBaseUrlTarvex), QStringLiteral("https://t.example.com"));
    EXPECT_FALSE(prefs.store().contains(storage_keys::kBaseUrlSkelvar));
    // Four writes in total, in argument order within each call. This shows that empty and absent
    // arguments cause no write at all, not a rewrite of the old value.
    EXPECT_EQ(writes, (QStringList{"set base_url_lumaret", "set base_url_vorentix", "set base_url_tarvex",
                                   "set base_url_quillon"}));
}

TEST_F(AppPrefsTest, TokensLiveInTheSecureStoreWithCopiesInMemory) {
    // The fake's entries are keyed by raw secure names. open() is expected to load both tokens
    // into memory.
    secure.entries = {{"secure_auth_token", "access-1"}, {"secure_refresh_token", "refresh-1"}};
    AppPrefs& prefs = open();
    EXPECT_EQ(prefs.token(), QStringLiteral("access-1"));
    EXPECT_EQ(prefs.refreshToken(), QStringLiteral("refresh-1"));

    test::await(prefs.setToken(QStringLiteral("access-2")));
    test::await(prefs.setRefreshToken(QStringLiteral("refresh-2")));
    EXPECT_EQ(prefs.token(), QStringLiteral("access-2"));
    EXPECT_EQ(secure.entries.at("secure_auth_token"), "access-2");
    EXPECT_EQ(secure.entries.at("secure_refresh_token"), "refresh-2");
    EXPECT_FALSE(prefs.store().contains(storage_keys::kLegacyAuthToken)); // never in the preferences
}

TEST_F(AppPrefsTest, ClearAuthForgetsTheSessionInOrderAndKeepsTheRest) {
    // The seeded auth_token lets clearAuth be seen removing a legacy key too, while the seeded
    // language and autoplay values must survive it.
    seed({{"auth_token", "old"}, {"selected_language", "en"}, {"is_video_autoplay_enabled", false}});
    secure.entries = {{"secure_auth_token", "access-1"}};
    AppPrefs& prefs = open();
    test::await(prefs.setLoggedIn());
    test::await(prefs.saveUser(QStringLiteral("{}")));
    writes.clear();

    // clearAuth is started but not awaited, so the token copies can be checked while its writes
    // are still pending.
    auto clearing = prefs.clearAuth();
    EXPECT_EQ(prefs.token(), std::nullopt); // forgotten before any write completes
    EXPECT_EQ(prefs.refreshToken(), std::nullopt);
    test::await(std::move(clearing));

    // signed_out is set before anything is removed, then each session key is removed in turn. The
    // next test shows that this marker alone keeps leftover tokens from being taken.
    EXPECT_EQ(writes, (QStringList{"set signed_out", "remove auth_token", "remove refresh_token",
                                   "remove is_logged_in", "remove user_data"}));
    EXPECT_EQ(prefs.userJson(), std::nullopt);
    EXPECT_EQ(prefs.language(), QStringLiteral("en"));
    EXPECT_EQ(prefs.isVideoAutoplayEnabled(), false);
    EXPECT_FALSE(PreferencesStore::open(path())->contains(storage_keys::kIsLoggedIn));
}

// A sign-out whose secure deletes a locked keyring only pretended to carry out: the next start
// takes none of the tokens left behind, old or migrated, and deletes them.
TEST_F(AppPrefsTest, ARecordedSignOutHoldsOverTokensTheStoreKept) {
    const std::map<std::string, std::string> left = {{"secure_auth_token", "access-1"},
                                                     {"secure_refresh_token", "refresh-1"},
                                                     {"custom_unique_device_id", "d"}};
    secure.entries = left;
    // The first open's clearAuth records the sign-out. The secure entries are then restored as if
    // the deletes never happened, and a legacy token is seeded in the file.
    test::await(open().clearAuth());
    Registry::instance().reset();
    secure.entries = left; // what the locked keyring kept
    seed({{"auth_token", "legacy-access"}});
    secure.log.clear();

    AppPrefs& reopened = open();
    EXPECT_EQ(reopened.token(), std::nullopt);
    EXPECT_EQ(reopened.refreshToken(), std::nullopt);
    EXPECT_TRUE(reopened.isSignedOut());
    // On start only the two token entries are deleted. The device id entry is kept, and the seeded
    // legacy token is not taken either.
    EXPECT_EQ(secure.log, (QStringList{"delete secure_auth_token", "delete secure_refresh_token"}));
    EXPECT_EQ(secure.entries, (std::map<std::string, std::string>{{"custom_unique_device_id", "d"}}));
}

TEST_F(AppPrefsTest, TheNextSignInEndsTheRecordedSignOut) {
    AppPrefs& prefs = open();
    test::await(prefs.clearAuth());
    test::await(prefs.setToken(QStringLiteral("access-2")));
    // A sign-in stores the new token and then lifts the marker, so a reopen takes that token
    // again.
    test::await(prefs.clearSignedOut());
    EXPECT_FALSE(prefs.isSignedOut());
    Registry::instance().reset();
    EXPECT_EQ(open().token(), QStringLiteral("access-2"));
}

// Every opening, sign-in and sign-out starts a session of its own.
TEST_F(AppPrefsTest, EachSignInAndSignOutStartsANewSession) {
    AppPrefs& prefs = open();
    // The id from opening is the first entry. beginSession, clearAuth and a reopen each add one,
    // and neighbouring ids must differ.
    QList<quint64> seen{prefs.sessionId()};
    prefs.beginSession();
    seen << prefs.sessionId();
    auto clearing = prefs.clearAuth();
    seen << prefs.sessionId(); // ended at once, before any write completes
    test::await(std::move(clearing));
    // Awaiting the clear does not start yet another session beyond the one clearAuth began at
    // once.
    EXPECT_EQ(prefs.sessionId(), seen.last());
    Registry::instance().reset();
    seen << open().sessionId();
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]);
}

// Preferences Qt cannot parse are kept under another name and the store starts afresh; a sound
// file is left where it is.
TEST_F(AppPrefsTest, ADamagedFileIsSetAsideAndTheStoreStartsFromDefaults) {
    // Four contents: an unclosed section header at the start, one further down, a well-formed file
    // and an empty file. Only the first two count as damaged.
    const struct {
        QByteArray content;
        bool damaged;
    } cases[] = {
        {"[General\nselected_language=en\n", true},
        {"[General]\nselected_language=en\n[Other\n", true},
        {"[General]\nselected_language=en\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        // Each case starts from an empty folder, so a file set aside by an earlier case is not
        // taken for this case's.
        QDir(dir.path() + QStringLiteral("/prefs")).removeRecursively();
        QDir().mkpath(dir.path() + QStringLiteral("/prefs"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();

        const auto store = PreferencesStore::open(path());
        // A set-aside path exists only for damaged contents.
        EXPECT_EQ(store->setAsidePath().has_value(), c.damaged);
        // Every case holds a line that still reads.
        EXPECT_EQ(store->text(storage_keys::kSelectedLanguage).has_value(), !c.content.isEmpty());
        if (!c.damaged)
            continue;
        QFile kept(*store->setAsidePath());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The kept copy holds the damaged bytes unchanged.
        EXPECT_EQ(kept.readAll(), c.content);
        // After setting aside, writes go to a fresh file at the original path, and a new store
        // reads them back.
        test::await(store->setValue(storage_keys::kSelectedLanguage, QStringLiteral("en")));
        EXPECT_EQ(PreferencesStore::open(path())->text(storage_keys::kSelectedLanguage),
                  QStringLiteral("en"));
        // A second damaged file never replaces the first one set aside.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Again");
        file.close();
        const auto again = PreferencesStore::open(path());
        ASSERT_TRUE(again->setAsidePath().has_value());
        // A second damaged file gets a different set-aside name, and the first kept file is still
        // there.
        EXPECT_NE(*again->setAsidePath(), *store->setAsidePath());
        EXPECT_TRUE(QFile::exists(*store->setAsidePath()));
    }
}

// What a damaged file still says is carried into the fresh one: above all the device id's
// preference copy (without it the cached rows keyed by the old id are no longer found) and a
// recorded sign-out.
TEST_F(AppPrefsTest, TheKeysOfADamagedFileThatStillReadAreCarriedOver) {
    QDir().mkpath(dir.path() + QStringLiteral("/prefs"));
    // The file opens with an unclosed header, so it counts as damaged. The device id, the sign-out
    // flag and the escaped user JSON before the second broken header are expected to come through.
    const QByteArray content = "[General\n"
                               "custom_unique_device_id=4d1c-device\n"
                               "signed_out=true\n"
                               "user_data=\"{\\\"f04\\\":\\\"\xe0\xb8\xaa\\\"}\"\n"
                               "[Other\n"
                               "selected_language=en\n"
                               "is_video_autoplay_enabled=fal";
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    auto store = PreferencesStore::open(path());
    ASSERT_TRUE(store->setAsidePath().has_value());
    QFile kept(*store->setAsidePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content);
    // The set-aside succeeded, so the store is backed by a file and not only by memory.
    EXPECT_FALSE(store->isInMemoryOnly());
    EXPECT_EQ(store->text(storage_keys::kCustomUniqueDeviceId), QStringLiteral("4d1c-device"));
    EXPECT_EQ(store->flag(storage_keys::kSignedOut), true);
    EXPECT_EQ(store->text(storage_keys::kUserData), QStringLiteral(R"({"f04":"ส"})"));

    // In the fresh file, not only in memory.
    const auto reread = PreferencesStore::open(path());
    EXPECT_FALSE(reread->setAsidePath().has_value()) << "the fresh file reads";
    EXPECT_EQ(reread->text(storage_keys::kCustomUniqueDeviceId), QStringLiteral("4d1c-device"));
    EXPECT_EQ(reread->flag(storage_keys::kSignedOut), true);
    EXPECT_EQ(reread->text(storage_keys::kUserData), QStringLiteral(R"({"f04":"ส"})"));

    // The recorded sign-out holds: the tokens are not taken.
    secure.entries = {{"secure_auth_token", "access-1"}};
    // A store opened straight on the path is enough for AppPrefs::init. The carried-over sign-out
    // keeps the secure token from being taken.
    AppPrefs& prefs = *test::await(AppPrefs::init(PreferencesStore::open(path()), secure.store()));
    EXPECT_TRUE(prefs.isSignedOut());
    EXPECT_EQ(prefs.token(), std::nullopt);
}

// A damaged file that cannot be renamed (here its kept name would be longer than a name may be,
// which no permission overrides) is left as it is; the store runs on the defaults in memory with
// the keys that still read, and no write touches the file.
TEST_F(AppPrefsTest, ADamagedFileThatCannotBeSetAsideLeavesTheStoreInMemory) {
    QDir().mkpath(dir.path() + QStringLiteral("/prefs"));
    const QString longPath = dir.path() + QStringLiteral("/prefs/") + QString(250, QLatin1Char('p'));
    const QByteArray content = "[General\ncustom_unique_device_id=4d1c-device\nsigned_out=true\n";
    QFile file(longPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    std::unique_ptr<PreferencesStore> store;
    // Opening must not throw even though the rename fails.
    ASSERT_NO_THROW(store = PreferencesStore::open(longPath));
    EXPECT_TRUE(store->isInMemoryOnly());
    EXPECT_FALSE(store->setAsidePath().has_value());
    EXPECT_EQ(store->text(storage_keys::kCustomUniqueDeviceId), QStringLiteral("4d1c-device"));
    EXPECT_EQ(store->flag(storage_keys::kSignedOut), true);
    // selected_language was never in this content, so it stays absent.
    EXPECT_EQ(store->text(storage_keys::kSelectedLanguage), std::nullopt);

    // The write and the removal change only the values in memory. The check at the end shows the
    // file bytes untouched.
    test::await(store->setValue(storage_keys::kSelectedLanguage, QStringLiteral("en")));
    test::await(store->remove(storage_keys::kSignedOut));
    EXPECT_EQ(store->text(storage_keys::kSelectedLanguage), QStringLiteral("en"));
    EXPECT_FALSE(store->contains(storage_keys::kSignedOut));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content) << "the damaged file stays as it was";
}

TEST_F(AppPrefsTest, LegacyTokenMovesIntoTheSecureStore) {
    seed({{"auth_token", "legacy-access"}, {"refresh_token", "legacy-refresh"}});
    AppPrefs& prefs = open();
    EXPECT_EQ(prefs.token(), QStringLiteral("legacy-access"));
    EXPECT_EQ(prefs.refreshToken(), QStringLiteral("legacy-refresh"));
    // The move copies both legacy tokens into the secure store and removes them from the file, as
    // a reread on the same path confirms.
    EXPECT_EQ(secure.entries.at("secure_auth_token"), "legacy-access");
    EXPECT_EQ(secure.entries.at("secure_refresh_token"), "legacy-refresh");
    const auto reread = PreferencesStore::open(path());
    EXPECT_FALSE(reread->contains(storage_keys::kLegacyAuthToken));
    EXPECT_FALSE(reread->contains(storage_keys::kLegacyRefreshToken));
}

TEST_F(AppPrefsTest, LegacyTokenStaysInThePreferencesUntilTheSecureWriteSucceeds) {
    seed({{"auth_token", "legacy-access"}});
    // Only the secure write of the access token fails here.
    secure.failures["write secure_auth_token"] = {"unavailable",
                                                  "The name org.freedesktop.secrets was not provided", -1};
    AppPrefs& prefs = open();
    EXPECT_EQ(prefs.token(), QStringLiteral("legacy-access")); // still signed in this run
    // The legacy key stays in the file, so the token is not lost while the secure write cannot be
    // done.
    EXPECT_TRUE(PreferencesStore::open(path())->contains(storage_keys::kLegacyAuthToken));

    secure.failures.clear();
    Registry::instance().reset();
    // The next start, with the secure store working, completes the move and removes the legacy
    // key.
    open();
    EXPECT_EQ(secure.entries.at("secure_auth_token"), "legacy-access");
    EXPECT_FALSE(PreferencesStore::open(path())->contains(storage_keys::kLegacyAuthToken));
}

TEST_F(AppPrefsTest, DamagedSecureStoreIsWipedAndCountsAsSignedOut) {
    secure.entries = {{"secure_auth_token", "x"}, {"custom_unique_device_id", "id"}};
    // A decryption failure on read is expected to wipe the whole secure store, device id included,
    // and start with no token.
    secure.failures["read secure_auth_token"] = {"failed", "BAD_DECRYPT: decryption failed", 1};
    AppPrefs& prefs = open();
    EXPECT_EQ(prefs.token(), std::nullopt);
    EXPECT_TRUE(secure.log.contains(QStringLiteral("deleteAll")));
    EXPECT_TRUE(secure.entries.empty());
}

TEST_F(AppPrefsTest, OtherReadFailuresNeitherWipeNorStopStartUp) {
    secure.entries = {{"custom_unique_device_id", "id"}};
    // A different read failure leaves the stored entry alone, and start-up still finishes with no
    // token.
    secure.failures["read secure_auth_token"] = {"access_denied", "locked", 1};
    EXPECT_EQ(open().token(), std::nullopt);
    EXPECT_FALSE(secure.log.contains(QStringLiteral("deleteAll")));
    EXPECT_EQ(secure.entries.size(), 1u);
}

TEST_F(AppPrefsTest, WithoutASecureStoragePluginTheAppStillStartsSignedOut) {
    // With no secure storage handler, open still succeeds, with no token and the default language.
    secure.removeHandler();
    AppPrefs& prefs = open();
    EXPECT_EQ(prefs.token(), std::nullopt);
    EXPECT_EQ(prefs.language(), QStringLiteral("th"));
}

TEST_F(AppPrefsTest, AWriteTheFileRefusesIsReportedAndNotKept) {
    AppPrefs& prefs = open();
    // The folder of the file becomes a plain file: nothing can be saved there (even as root).
    const QString folder = dir.path() + QStringLiteral("/prefs");
    // Replacing the folder with a plain file of the same name leaves no writable path beneath it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failed write throws PreferencesError, and the in-memory language stays "th", so memory
    // never runs ahead of the file.
    EXPECT_THROW(test::await(prefs.setLanguage(QStringLiteral("en"))), PreferencesError);
    EXPECT_EQ(prefs.language(), QStringLiteral("th"));
    // Opening a store under that path throws as well, unlike a damaged file, which falls back to
    // memory.
    EXPECT_THROW(PreferencesStore::open(folder + QStringLiteral("/preferences.ini")), PreferencesError);
}

TEST(AppPrefsInstance, ReadingBeforeInitIsAnError) {
    ASSERT_FALSE(Registry::instance().isRegistered<AppPrefs>());
    // With nothing registered, registered<AppPrefs>() throws RegistryError instead of returning
    // anything.
    EXPECT_THROW(registered<AppPrefs>(), RegistryError);
}

} // namespace
} // namespace lumaret
