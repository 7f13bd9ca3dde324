/*
 * Speaks to the secure-storage plug-in over its method channel. Each call packs its key (and
 * value) into a QVariantMap, invokes the named method and awaits the reply, and channel exceptions
 * pass straight through to the caller. One process-wide client is kept in a function-local
 * shared_ptr: shared() makes it over the current application messenger, and setShared can replace
 * it.
 */
#include "core/storage/secure_store.h"

#include "lumaret/plugins/secure_storage_channel.h"
#include "platform/channels/app_messenger.h"
#include "platform/channels/method_channel.h"

#include <QVariantMap>

namespace lumaret {

namespace {
// A function-local static, so the holder exists before its first use whatever the order of static
// initialisation. It stays null until shared() or setShared fills it.
std::shared_ptr<SecureStore>& sharedStore() {
    static std::shared_ptr<SecureStore> store;
    return store;
}

QString arg(const char* name) {
    return QString::fromLatin1(name);
}
} // namespace

std::shared_ptr<SecureStore> SecureStore::shared() {
    // After setShared(nullptr), the next call builds a fresh client over the application
    // messenger.
    if (!sharedStore())
        sharedStore() = std::make_shared<SecureStore>(AppMessenger::current().messenger());
    return sharedStore();
}

void SecureStore::setShared(std::shared_ptr<SecureStore> store) {
    sharedStore() = std::move(store);
}

// The store owns its channel; the messenger is only passed on to it.
SecureStore::SecureStore(LumaretMessenger_* messenger)
    : _channel(std::make_unique<MethodChannel>(arg(secure_storage::kChannel), messenger)) {}

SecureStore::~SecureStore() = default;

QCoro::Task<std::optional<QString>> SecureStore::read(QString key) {
    QVariantMap arguments;
    arguments.insert(arg(secure_storage::kArgKey), key);
    auto reading = _channel->invokeMethod(arg(secure_storage::kRead), arguments);
    const QVariant value = co_await std::move(reading);
    // A null reply and an invalid reply both mean nothing is stored. Any other reply goes through
    // toString, so an empty text stays an empty string rather than nullopt.
    if (value.isNull() || !value.isValid())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<> SecureStore::write(QString key, QString value) {
    QVariantMap arguments;
    arguments.insert(arg(secure_storage::kArgKey), key);
    arguments.insert(arg(secure_storage::kArgValue), value);
    auto writing = _channel->invokeMethod(arg(secure_storage::kWrite), arguments);
    co_await std::move(writing);
}

QCoro::Task<> SecureStore::remove(QString key) {
    QVariantMap arguments;
    arguments.insert(arg(secure_storage::kArgKey), key);
    auto removing = _channel->invokeMethod(arg(secure_storage::kDelete), arguments);
    co_await std::move(removing);
}

QCoro::Task<> SecureStore::removeAll() {
    // The delete-all method takes no arguments.
    auto wiping = _channel->invokeMethod(arg(secure_storage::kDeleteAll));
    co_await std::move(wiping);
}

} // namespace lumaret
