/*
 * Stands in for the platform's URL launcher in tests. A messenger pair links an app side, held as
 * an AppMessenger override while the recorder lives, to a plug-in channel whose calls are kept in
 * calls for assertions.
 */
#pragma once

// The URL launcher's channel on the plug-in side of a messenger pair: records every address it is
// asked to open and answers that it opened it.
#include "platform/channels/app_messenger.h"

#include <plugin/plugin_method_channel.h>

#include <QStringList>

#include <memory>
#include <optional>

namespace lumaret::test {

class LauncherRecorder {
public:
    LauncherRecorder() {
        LumaretMessengerPairCreate(&_plugin, &_app);
        _messenger.emplace(std::make_unique<AppMessenger>(_app));
        _channel = std::make_unique<PluginMethodChannel>(_plugin, "com.lumaret/url_launcher");
        _channel->setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            // Arguments that are not a map, or a url or mode that is missing or not a string,
            // leave that part empty. Each call still yields method, url and mode joined by spaces,
            // and is answered true.
            const auto* arguments = call.arguments.getIf<EncodableMap>();
            QString url;
            QString mode;
            if (arguments) {
                if (auto it = arguments->find(EncodableValue("url")); it != arguments->end())
                    if (const auto* text = it->second.getIf<std::string>())
                        url = QString::fromStdString(*text);
                if (auto it = arguments->find(EncodableValue("mode")); it != arguments->end())
                    if (const auto* text = it->second.getIf<std::string>())
                        mode = QString::fromStdString(*text);
            }
            calls << QString::fromStdString(call.method) + " " + url + " " + mode;
            result.success(EncodableValue(true));
        });
    }
    // Teardown runs in reverse of construction: the channel and the messenger override are
    // released before the pair they use is destroyed.
    ~LauncherRecorder() {
        _channel.reset();
        _messenger.reset();
        LumaretMessengerPairDestroy(_plugin);
    }
    LauncherRecorder(const LauncherRecorder&) = delete;
    LauncherRecorder& operator=(const LauncherRecorder&) = delete;

    QStringList calls;

private:
    LumaretMessengerRef _plugin = nullptr;
    LumaretMessengerRef _app = nullptr;
    // Held in an optional so the destructor can drop it explicitly, ahead of the pair.
    std::optional<ScopedOverride<AppMessenger>> _messenger;
    std::unique_ptr<PluginMethodChannel> _channel;
};

} // namespace lumaret::test
