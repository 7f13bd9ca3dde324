#pragma once

#include "codec/method_envelope.h"

#include <map>
#include <string>

namespace lumaret {

// The Firebase apps initialised in this process, by name. There is no Firebase SDK behind it on
// desktop: the registry keeps what the application configured so that initialisation succeeds.
class FirebaseAppRegistry {
public:
    MethodEnvelope initializeCore() const;
    MethodEnvelope initializeApp(const EncodableValue& arguments);
    MethodEnvelope optionsFromResource() const;
    MethodEnvelope setAutomaticDataCollectionEnabled(const EncodableValue& arguments);
    MethodEnvelope setAutomaticResourceManagementEnabled(const EncodableValue& arguments);
    MethodEnvelope deleteApp(const EncodableValue& arguments);

private:
    struct App {
        EncodableMap options;
        bool dataCollection = true;
        bool resourceManagement = false;
    };
    static EncodableValue describe(const std::string& name, const App& app);
    App* findApp(const EncodableValue& arguments, std::string* name, MethodEnvelope* failure);
    // Sets one of an app's switches from {appName, enabled}.
    MethodEnvelope setFlag(const EncodableValue& arguments, bool App::*flag);

    std::map<std::string, App> _apps;
};

} // namespace lumaret
