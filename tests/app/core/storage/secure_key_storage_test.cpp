/*
 * Tests SecureKeyStorage against FakeSecureStorage, which answers the secure-storage channel from
 * a map and records each call as a log line such as "delete secure_auth_token". A table first
 * fixes which errors count as keystore errors. The fixture tests then clear the session keys and
 * check the exact call order: each delete is followed by a read of the same key, a failed or
 * unconfirmed delete is tried once more, and a keystore error or a key that cannot be shown gone
 * ends in a deleteAll wipe. LogCapture sends Qt's message output into a list so tests can check
 * what was logged.
 */
#include "core/storage/secure_key_storage.h"
#include "core/storage/secure_storage_error.h"
#include "platform/channels/missing_plugin_exception.h"
#include "platform/channels/platform_exception.h"

#include "fake_secure_storage.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lumaret {
namespace {

// A global because qInstallMessageHandler takes a plain function pointer with no user data; while
// it is null, captured messages are dropped.
QStringList* capturedLog = nullptr;
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (capturedLog)
        *capturedLog << message;
}

// Collects the warnings written while it lives.
struct LogCapture {
    // The target list is set before the handler goes in, so the handler never writes through a
    // stale pointer.
    LogCapture() {
        capturedLog = &lines;
        previous = qInstallMessageHandler(capture);
    }
    // The earlier handler is put back first, so messages after this point reach it and not the
    // dropped path; only one LogCapture can be active, as they share the single global.
    ~LogCapture() {
        qInstallMessageHandler(previous);
        capturedLog = nullptr;
    }
    QStringList lines;
    QtMessageHandler previous;
};

// The cases expect only PlatformException to qualify, judged by its message alone: "timed out"
// under the code "keystore" is refused, a runtime_error whose text mentions the keystore is
// refused, and an empty exception_ptr gives false.
TEST(SecureKeyStorage, KeystoreErrorsAreRecognisedByTheirMessageOnly) {
    const std::pair<std::exception_ptr, bool> cases[] = {
        {std::make_exception_ptr(PlatformException("failed", "KeyStore is broken")), true},
        {std::make_exception_ptr(PlatformException("failed", "BAD_DECRYPT")), true},
        {std::make_exception_ptr(PlatformException("failed", "could not ENCRYPT")), true},
        {std::make_exception_ptr(PlatformException("failed", "Cipher not initialised")), true},
        {std::make_exception_ptr(PlatformException("failed", "pad block corrupted: Padding")), true},
        {std::make_exception_ptr(PlatformException("failed", "")), false},
        {std::make_exception_ptr(PlatformException("keystore", "timed out")), false},
        {std::make_exception_ptr(std::runtime_error("keystore decrypt")), false},
        {std::make_exception_ptr(MissingPluginException("c", "m")), false},
        {nullptr, false},
    };
    int i = 0;
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(SecureKeyStorage::isKeystoreError(error), expected) << "case " << i++;
}

// Member order matters: secure is built first, so its store exists and is installed when keys is
// built from it, and keys is destroyed before the fake tears down the messenger pair.
class SecureKeyStorageTest : public ::testing::Test {
protected:
    test::FakeSecureStorage secure;
    SecureKeyStorage keys{secure.store()};
};

TEST_F(SecureKeyStorageTest, ClearDeletesTheThreeKeysInOrderAndChecksEach) {
    // The device id is seeded to show that a logout leaves it in place.
    secure.entries = {
        {"secure_auth_token", "a"}, {"secure_refresh_token", "r"}, {"custom_unique_device_id", "d"}};
    EXPECT_EQ(test::await(keys.init()), &keys);
    test::await(keys.clearOnLogout());
    // secure_user_id is deleted and read back even though it was never stored.
    EXPECT_EQ(secure.log, (QStringList{"delete secure_auth_token", "read secure_auth_token",
                                       "delete secure_refresh_token", "read secure_refresh_token",
                                       "delete secure_user_id", "read secure_user_id"}));
    EXPECT_EQ(secure.entries.size(), 1u); // the device id survives a logout
    // Deleting absent keys succeeds and their reads answer null, so nothing here counts as a
    // failure.
    test::await(keys.clearOnLogout());    // a second logout: the keys are gone already, no error
}

TEST_F(SecureKeyStorageTest, AFailedDeleteIsRetriedOnce) {
    secure.entries = {{"secure_auth_token", "a"}};
    // A times value of 1 fails only the first delete; "D-Bus timeout" carries no keystore wording,
    // so the retry follows and no wipe.
    secure.failures["delete secure_auth_token"] = {"failed", "D-Bus timeout", 1};
    test::await(keys.clearAuthTokens());
    EXPECT_EQ(secure.log.count(QStringLiteral("delete secure_auth_token")), 2);
    EXPECT_FALSE(secure.log.contains(QStringLiteral("deleteAll")));
    EXPECT_FALSE(secure.entries.count("secure_auth_token"));
}

TEST_F(SecureKeyStorageTest, AKeystoreErrorWipesTheWholeStore) {
    secure.entries = {{"secure_auth_token", "a"}, {"custom_unique_device_id", "d"}};
    // The message mentions the keystore, so this one failure leads straight to a wipe that also
    // takes the device id.
    secure.failures["delete secure_auth_token"] = {"failed", "Keystore operation failed", 1};
    test::await(keys.clearAuthTokens());
    // mid(0, 2) shows the wipe comes right after the failed delete, with no retry between them.
    EXPECT_EQ(secure.log.mid(0, 2), (QStringList{"delete secure_auth_token", "deleteAll"}));
    EXPECT_TRUE(secure.entries.empty());
}

TEST_F(SecureKeyStorageTest, OtherDeleteFailuresAreSwallowed) {
    secure.entries = {{"secure_auth_token", "a"}, {"custom_unique_device_id", "d"}};
    // -1 fails every call with this key; the wipe is armed to fail as well.
    secure.failures["delete secure_user_id"] = {"failed", "nope", -1};
    secure.failures["deleteAll"] = {"failed", "nope", -1};
    // secure_user_id holds nothing, so its failed delete still leaves the session gone.
    EXPECT_NO_THROW(test::await(keys.clearAuthTokens()));
    EXPECT_FALSE(secure.entries.count("secure_auth_token"));
    EXPECT_EQ(secure.log.count(QStringLiteral("delete secure_user_id")), 1); // read back as gone: no retry
    EXPECT_FALSE(secure.log.contains(QStringLiteral("deleteAll")));          // not a keystore error: no wipe
    EXPECT_TRUE(secure.entries.count("custom_unique_device_id"));
}

// The sign-out recorded in the preferences makes it hold; the store's refusal is only logged.
TEST_F(SecureKeyStorageTest, ASessionThatCannotBeRemovedIsReportedWithoutItsValue) {
    secure.entries = {{"secure_auth_token", "s3cr3t-token"}, {"custom_unique_device_id", "d"}};
    // A sticky key answers its delete with success but keeps the value, so each read back still
    // finds it.
    secure.stickyKeys = {"secure_auth_token"};
    LogCapture log;
    EXPECT_NO_THROW(test::await(keys.clearAuthTokens()));
    EXPECT_EQ(secure.log.count(QStringLiteral("delete secure_auth_token")), 2);
    EXPECT_TRUE(secure.log.contains(QStringLiteral("deleteAll"))); // wiped before giving up
    EXPECT_FALSE(secure.entries.count("custom_unique_device_id"));
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.join('\n').contains(QStringLiteral("secure_auth_token")));
    // The key's name may appear in the warning, its value never.
    EXPECT_FALSE(log.lines.join('\n').contains(QStringLiteral("s3cr3t-token")));
}

TEST_F(SecureKeyStorageTest, AStoreThatCannotBeReadBackIsNotTakenAsCleared) {
    secure.entries = {{"secure_auth_token", "a"}};
    // Every read-back fails, so the delete can never be confirmed.
    secure.failures["read secure_auth_token"] = {"unavailable", "no Secret Service", -1};
    LogCapture log;
    EXPECT_NO_THROW(test::await(keys.clearAuthTokens()));
    EXPECT_EQ(secure.log.count(QStringLiteral("delete secure_auth_token")), 2) << "retried";
    EXPECT_TRUE(secure.log.contains(QStringLiteral("deleteAll"))) << "wiped before giving up";
    EXPECT_TRUE(log.lines.join('\n').contains(QStringLiteral("secure_auth_token")));
}

} // namespace
} // namespace lumaret
