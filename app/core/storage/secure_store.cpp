#include "core/storage/secure_store.h"

#include "platform/channels/app_messenger.h"
#include "platform/channels/method_channel.h"
#include "plugins/secure_storage/secure_storage_channel.h"

#include <QVariantMap>

namespace lumaret {

namespace {
std::shared_ptr<SecureStore>& sharedStore() {
    static std::shared_ptr<SecureStore> store;
    return store;
}

QString arg(const char* name) {
    return QString::fromLatin1(name);
}
} // namespace

std::shared_ptr<SecureStore> SecureStore::shared() {
    if (!sharedStore())
        sharedStore() = std::make_shared<SecureStore>(AppMessenger::get());
    return sharedStore();
}

void SecureStore::setShared(std::shared_ptr<SecureStore> store) {
    sharedStore() = std::move(store);
}

SecureStore::SecureStore(LumaretMessenger_* messenger)
    : _channel(std::make_unique<MethodChannel>(arg(secure_storage::kChannel), messenger)) {}

SecureStore::~SecureStore() = default;

QCoro::Task<std::optional<QString>> SecureStore::read(QString key) {
    // The arguments are built before the co_await: GCC 12 miscompiles braced temporaries in it.
    QVariantMap arguments;
    arguments.insert(arg(secure_storage::kArgKey), key);
    const QVariant value = co_await _channel->invokeMethod(arg(secure_storage::kRead), arguments);
    if (value.isNull() || !value.isValid())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<> SecureStore::write(QString key, QString value) {
    QVariantMap arguments;
    arguments.insert(arg(secure_storage::kArgKey), key);
    arguments.insert(arg(secure_storage::kArgValue), value);
    co_await _channel->invokeMethod(arg(secure_storage::kWrite), arguments);
}

QCoro::Task<> SecureStore::remove(QString key) {
    QVariantMap arguments;
    arguments.insert(arg(secure_storage::kArgKey), key);
    co_await _channel->invokeMethod(arg(secure_storage::kDelete), arguments);
}

QCoro::Task<> SecureStore::removeAll() {
    co_await _channel->invokeMethod(arg(secure_storage::kDeleteAll));
}

} // namespace lumaret
