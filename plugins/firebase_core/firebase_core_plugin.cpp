/*
 * Connects each Firebase core channel to one FirebaseAppRegistry operation. The constructor opens
 * one PluginMethodChannel per channel. answer installs a handler that checks the method name, runs
 * the operation on the shared registry and turns the envelope into a success or error reply. The
 * registration function creates the plugin on the heap and frees it from the registrar's shutdown
 * callback.
 */
#include "firebase_core_plugin.h"

#include "lumaret/plugins/firebase_core_channel.h"

#include <string>

namespace lumaret {

namespace fc = firebase_core;

FirebaseCorePlugin::FirebaseCorePlugin(LumaretMessengerRef messenger) : _messenger(messenger) {
    // These lambdas capture nothing, so each one converts to the plain Operation function pointer.
    answer(fc::kInitializeCoreChannel, fc::kInitializeCoreMethod,
           [](FirebaseAppRegistry& r, const EncodableValue&) { return r.initializeCore(); });
    answer(fc::kInitializeAppChannel, fc::kInitializeAppMethod,
           [](FirebaseAppRegistry& r, const EncodableValue& a) { return r.initializeApp(a); });
    answer(fc::kOptionsFromResourceChannel, fc::kOptionsFromResourceMethod,
           [](FirebaseAppRegistry& r, const EncodableValue&) { return r.optionsFromResource(); });
    answer(fc::kSetAutomaticDataCollectionEnabledChannel, fc::kSetAutomaticDataCollectionEnabledMethod,
           [](FirebaseAppRegistry& r, const EncodableValue& a) {
               return r.setAutomaticDataCollectionEnabled(a);
           });
    answer(fc::kSetAutomaticResourceManagementEnabledChannel,
           fc::kSetAutomaticResourceManagementEnabledMethod,
           [](FirebaseAppRegistry& r, const EncodableValue& a) {
               return r.setAutomaticResourceManagementEnabled(a);
           });
    answer(fc::kDeleteChannel, fc::kDeleteMethod,
           [](FirebaseAppRegistry& r, const EncodableValue& a) { return r.deleteApp(a); });
}

void FirebaseCorePlugin::answer(const char* channel, const char* method, Operation operation) {
    auto handler = std::make_unique<PluginMethodChannel>(_messenger, channel);
    // The handler captures this. That holds because the channels are owned by _channels and are
    // destroyed with the plugin.
    handler->setMethodCallHandler([this, method = std::string(method),
                                   operation](const MethodCall& call, const MethodResult& result) {
        // Each channel carries exactly one method, so any other name on it is reported as not
        // implemented.
        if (call.method != method) {
            result.notImplemented();
            return;
        }
        const MethodEnvelope reply = operation(_registry, call.arguments);
        // An error envelope without a message is sent with empty text.
        if (reply.success)
            result.success(reply.value);
        else
            result.error(reply.error.code, reply.error.message.value_or(std::string()), reply.error.details);
    });
    _channels.push_back(std::move(handler));
}

} // namespace lumaret

extern "C" void LumaretFirebaseCorePluginRegister(LumaretPluginRegistrarRef registrar) {
    // A null registrar registers nothing.
    if (!registrar)
        return;
    auto* plugin = new lumaret::FirebaseCorePlugin(LumaretPluginRegistrarGetMessenger(registrar));
    LumaretPluginRegistrarAddShutdownCallback(
        registrar, [](void* userData) { delete static_cast<lumaret::FirebaseCorePlugin*>(userData); },
        plugin);
}
