// Runs under run_with_keyring.sh: a private D-Bus session with an unlocked gnome-keyring.
#include "keychain_error.h"
#include "keychain_store.h"
#include "secure_storage_channel.h"

#include "tests/support/await.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumaret {
namespace {

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("LUMARET_KEYRING_READY"))
            GTEST_SKIP() << "no Secret Service: run through tests/plugins/run_with_keyring.sh";
    }
};

TEST_F(KeyringTest, KeychainStoreKeepsReadsAndRemovesEntries) {
    KeychainStore store(QStringLiteral("com.lumaret.test"), QDir::homePath() + QStringLiteral("/index.txt"));
    EXPECT_EQ(test::await(store.read(QStringLiteral("absent"))), std::nullopt);
    test::await(store.write(QStringLiteral("secure_auth_token"), QStringLiteral("tok-ไทย-1")));
    test::await(store.write(QStringLiteral("custom_unique_device_id"), QStringLiteral("id-1")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("secure_auth_token"))), QStringLiteral("tok-ไทย-1"));
    test::await(store.write(QStringLiteral("secure_auth_token"), QStringLiteral("tok-2")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("secure_auth_token"))), QStringLiteral("tok-2"));

    test::await(store.remove(QStringLiteral("secure_auth_token")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("secure_auth_token"))), std::nullopt);
    test::await(store.remove(QStringLiteral("secure_auth_token"))); // already gone: no error
    EXPECT_EQ(store.indexedKeys(), QStringList{QStringLiteral("custom_unique_device_id")});

    test::await(store.removeAll());
    EXPECT_EQ(test::await(store.read(QStringLiteral("custom_unique_device_id"))), std::nullopt);
    EXPECT_TRUE(store.indexedKeys().isEmpty());
}

} // namespace
} // namespace lumaret
