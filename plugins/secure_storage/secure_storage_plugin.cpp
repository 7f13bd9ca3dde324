#include "secure_storage_plugin.h"

#include "keychain_error.h"
#include "keychain_store.h"
#include "lumaret/plugins/secure_storage_channel.h"
#include "secure_storage_handler.h"

#include <plugin/plugin_method_channel.h>

#include <QString>

#include <exception>
#include <memory>

namespace {
// Every entry is kept under the application's own service name in the keychain.
constexpr const char* kService = "com.lumaret";

// The plug-in lives for the rest of the process: the engine gives no unregister call, and the
// messenger must never outlive a handler it points to.
struct Plugin {
    explicit Plugin(LumaretMessengerRef messenger)
        : channel(messenger, lumaret::secure_storage::kChannel), store(QString::fromLatin1(kService)),
          handler(store) {}
    lumaret::PluginMethodChannel channel;
    lumaret::KeychainStore store;
    lumaret::SecureStorageHandler handler;
};

// Answers one call when the keychain has finished; catches everything, so dropping the task
// is safe (its frame ends with it).
QCoro::Task<> answer(lumaret::SecureStorageHandler* handler, lumaret::MethodCall call,
                     lumaret::MethodResult result) {
    using namespace lumaret;
    try {
        const std::optional<EncodableValue> value = co_await handler->handle(std::move(call));
        if (value)
            result.success(*value);
        else
            result.notImplemented();
    } catch (const KeychainError& e) {
        result.error(e.code().toStdString(), e.message().toStdString());
    } catch (const std::exception& e) {
        result.error(secure_storage::kErrorFailed, e.what());
    } catch (...) {
        result.error(secure_storage::kErrorFailed, "unknown failure");
    }
}
} // namespace

extern "C" void LumaretSecureStoragePluginAttach(LumaretMessengerRef messenger) {
    using namespace lumaret;
    if (!messenger)
        return;
    auto* plugin = new Plugin(messenger);
    SecureStorageHandler* handler = &plugin->handler;
    plugin->channel.setMethodCallHandler(
        [handler](const MethodCall& call, const MethodResult& result) { answer(handler, call, result); });
}

extern "C" void LumaretSecureStoragePluginRegister(LumaretPluginRegistrarRef registrar) {
    if (registrar)
        LumaretSecureStoragePluginAttach(LumaretPluginRegistrarGetMessenger(registrar));
}
