// Runs under run_with_keyring.sh: a private D-Bus session with an unlocked gnome-keyring.
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "core/storage/secure_store.h"
#include "platform/channels/app_messenger.h"
#include "platform/registry/registry.h"
#include "secure_storage_plugin.h"

#include "keychain_error.h"
#include "keychain_store.h"
#include "lumaret/plugins/secure_storage_channel.h"

#include "tests/support/await.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumaret {
namespace {

// Skips every test of this fixture unless LUMARET_KEYRING_READY is set in the environment. Without
// a Secret Service each call would only fail, which tests nothing here.
class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("LUMARET_KEYRING_READY"))
            GTEST_SKIP() << "no Secret Service: run through tests/plugins/run_with_keyring.sh";
    }
};

// Reading a key that was never written answers nullopt, not an error.
TEST_F(KeyringTest, KeychainStoreKeepsReadsAndRemovesEntries) {
    KeychainStore store(QStringLiteral("com.lumaret.test"), QDir::homePath() + QStringLiteral("/index.txt"));
    EXPECT_EQ(test::await(store.read(QStringLiteral("absent"))), std::nullopt);
    // The value holds non-ASCII text, which must survive the round trip through the keyring
    // unchanged.
    test::await(store.write(QStringLiteral("secure_auth_token"), QStringLiteral("tok-ไทย-1")));
    test::await(store.write(QStringLiteral("custom_unique_device_id"), QStringLiteral("id-1")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("secure_auth_token"))), QStringLiteral("tok-ไทย-1"));
    // A second write to the same key replaces its value instead of failing or adding an entry.
    test::await(store.write(QStringLiteral("secure_auth_token"), QStringLiteral("tok-2")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("secure_auth_token"))), QStringLiteral("tok-2"));

    test::await(store.remove(QStringLiteral("secure_auth_token")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("secure_auth_token"))), std::nullopt);
    test::await(store.remove(QStringLiteral("secure_auth_token"))); // already gone: no error
    // After one of the two keys is removed, the index lists only the other.
    EXPECT_EQ(store.indexedKeys(), QStringList{QStringLiteral("custom_unique_device_id")});

    // removeAll empties both the keyring entries and the index.
    test::await(store.removeAll());
    EXPECT_EQ(test::await(store.read(QStringLiteral("custom_unique_device_id"))), std::nullopt);
    EXPECT_TRUE(store.indexedKeys().isEmpty());
}

// The shipped plug-in library on the plug-in side of a messenger pair, the app's client on the
// other: a session stored by AppPrefs is read back by a fresh start and removed by logout's deletes.
TEST_F(KeyringTest, AppSessionRoundTripThroughTheShippedPlugin) {
    LumaretMessengerRef pluginSide = nullptr;
    LumaretMessengerRef appSide = nullptr;
    // Creates two joined messengers. The plug-in is attached to one end and the app's AppMessenger
    // and SecureStore to the other, so every secure call crosses the messenger pair.
    LumaretMessengerPairCreate(&pluginSide, &appSide);
    const ScopedOverride<AppMessenger> messenger(std::make_unique<AppMessenger>(appSide));
    LumaretSecureStoragePluginAttach(pluginSide);
    auto secure = std::make_shared<SecureStore>(appSide);
    const QString prefsPath = QDir::homePath() + QStringLiteral("/app-prefs.ini");

    AppPrefs* prefs = test::await(AppPrefs::init(PreferencesStore::open(prefsPath), secure));
    test::await(prefs->setToken(QStringLiteral("access-ไทย")));
    test::await(prefs->setRefreshToken(QStringLiteral("refresh-1")));
    test::await(secure->write(QStringLiteral("custom_unique_device_id"), QStringLiteral("device-1")));
    // The second init after this reset must get the stored tokens back through the plug-in, as a
    // fresh start would.
    Registry::instance().reset();

    prefs = test::await(AppPrefs::init(PreferencesStore::open(prefsPath), secure));
    EXPECT_EQ(prefs->token(), QStringLiteral("access-ไทย"));
    EXPECT_EQ(prefs->refreshToken(), QStringLiteral("refresh-1"));

    SecureKeyStorage keys(secure);
    // Logout removes the auth and refresh tokens but keeps the device id, which the next check
    // reads back.
    test::await(keys.clearOnLogout());
    EXPECT_EQ(test::await(secure->read(QStringLiteral("secure_auth_token"))), std::nullopt);
    EXPECT_EQ(test::await(secure->read(QStringLiteral("secure_refresh_token"))), std::nullopt);
    EXPECT_EQ(test::await(secure->read(QStringLiteral("custom_unique_device_id"))),
              QStringLiteral("device-1"));

    // Unlike the logout deletes, removeAll also clears the device id.
    test::await(secure->removeAll());
    EXPECT_EQ(test::await(secure->read(QStringLiteral("custom_unique_device_id"))), std::nullopt);

    Registry::instance().reset();
    // The SecureStore is released here, before the messenger override is destroyed at the end of
    // the scope.
    secure.reset();
    // The attached plug-in stays for the process (as in the host), so the pair is left open too.
}

} // namespace
} // namespace lumaret
