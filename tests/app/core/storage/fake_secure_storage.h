#pragma once

#include "core/storage/secure_store.h"
#include "lumaret/plugins/secure_storage_channel.h"
#include "platform/channels/app_messenger.h"

#include <plugin/plugin_method_channel.h>

#include <QStringList>

#include <lumaret/engine.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumaret::test {

// A recording stand-in for the secure-storage plug-in on the plug-in side of a messenger pair.
// The app side is installed as the process-wide secure store while it lives.
class FakeSecureStorage {
public:
    struct Failure {
        std::string code;
        std::string message;
        int times = 1; // how many calls fail (-1: all)
    };

    FakeSecureStorage() {
        LumaretMessengerPairCreate(&_pluginSide, &_appSide);
        _messenger.emplace(std::make_unique<AppMessenger>(_appSide));
        _channel = std::make_unique<PluginMethodChannel>(_pluginSide, secure_storage::kChannel);
        _channel->setMethodCallHandler(
            [this](const MethodCall& call, const MethodResult& result) { answer(call, result); });
        _store = std::make_shared<SecureStore>(_appSide);
        SecureStore::setShared(_store);
    }
    ~FakeSecureStorage() {
        SecureStore::setShared(nullptr);
        _store.reset();
        _channel.reset();
        _messenger.reset();
        LumaretMessengerPairDestroy(_pluginSide);
    }
    FakeSecureStorage(const FakeSecureStorage&) = delete;
    FakeSecureStorage& operator=(const FakeSecureStorage&) = delete;

    std::shared_ptr<SecureStore> store() const { return _store; }
    // The plug-in side of the pair, for tests that answer further channels beside this one.
    LumaretMessengerRef pluginSide() const { return _pluginSide; }

    std::map<std::string, std::string> entries;
    // "read secure_auth_token", "write secure_auth_token", "delete secure_auth_token", "deleteAll".
    QStringList log;
    // Keyed like the log lines ("delete secure_auth_token", "deleteAll").
    std::map<std::string, Failure> failures;
    // Keys whose delete answers success but leaves the value in place.
    std::set<std::string> stickyKeys;
    // A locked keyring: every read answers "not found", every delete answers done and removes
    // nothing, every write fails.
    bool locked = false;
    // When set, the channel has no handler at all (no plug-in, no Secret Service).
    void removeHandler() { _channel->setMethodCallHandler({}); }
    // The next call keyed by each of these (like the log lines) waits unanswered until release().
    std::set<std::string> held;
    bool isHolding() const { return !_waiting.empty(); }
    // Answers the held calls, in the order they came.
    void release() {
        std::vector<std::function<void()>> waiting;
        waiting.swap(_waiting);
        for (const auto& respond : waiting)
            respond();
    }

private:
    static std::string text(const EncodableValue& args, const char* name) {
        if (const auto* map = std::get_if<EncodableMap>(&args.variant())) {
            auto it = map->find(EncodableValue(name));
            if (it != map->end())
                if (const auto* s = std::get_if<std::string>(&it->second.variant()))
                    return *s;
        }
        return {};
    }

    void answer(const MethodCall& call, const MethodResult& result) {
        const std::string key = text(call.arguments, secure_storage::kArgKey);
        const std::string line =
            call.method == secure_storage::kDeleteAll ? call.method : call.method + " " + key;
        log << QString::fromStdString(line);
        if (held.erase(line) > 0) {
            _waiting.push_back([this, call, result, key, line] { respond(call, result, key, line); });
            return;
        }
        respond(call, result, key, line);
    }

    void respond(const MethodCall& call, const MethodResult& result, const std::string& key,
                 const std::string& line) {
        if (auto it = failures.find(line); it != failures.end() && it->second.times != 0) {
            if (it->second.times > 0)
                --it->second.times;
            result.error(it->second.code, it->second.message);
            return;
        }
        if (locked) {
            if (call.method == secure_storage::kWrite)
                result.error("locked", "the keyring is locked");
            else
                result.success();
            return;
        }
        if (call.method == secure_storage::kRead) {
            auto it = entries.find(key);
            result.success(it == entries.end() ? EncodableValue() : EncodableValue(it->second));
        } else if (call.method == secure_storage::kWrite) {
            entries[key] = text(call.arguments, secure_storage::kArgValue);
            result.success();
        } else if (call.method == secure_storage::kDelete) {
            if (!stickyKeys.count(key))
                entries.erase(key);
            result.success();
        } else if (call.method == secure_storage::kDeleteAll) {
            for (auto it = entries.begin(); it != entries.end();)
                it = stickyKeys.count(it->first) ? std::next(it) : entries.erase(it);
            result.success();
        } else {
            result.notImplemented();
        }
    }

    LumaretMessengerRef _pluginSide = nullptr;
    LumaretMessengerRef _appSide = nullptr;
    std::optional<ScopedOverride<AppMessenger>> _messenger;
    std::unique_ptr<PluginMethodChannel> _channel;
    std::shared_ptr<SecureStore> _store;
    std::vector<std::function<void()>> _waiting;
};

} // namespace lumaret::test
