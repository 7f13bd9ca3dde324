/*
 * Keeps an in-memory table of Firebase apps by name and turns channel arguments into
 * MethodEnvelope replies. initializeApp checks its arguments and adds an entry. The flag setters
 * and deleteApp look an entry up through findApp. describe renders an entry as the app map that
 * initializeCore and initializeApp return. Every failed argument check becomes a "bad-argument"
 * error envelope rather than an exception.
 */
#include "firebase_app_registry.h"

#include "lumaret/plugins/firebase_core_channel.h"

namespace lumaret {

namespace fc = firebase_core;

namespace {

// Returns null both when the arguments are not a map and when the key is absent, so each caller
// tests a single pointer.
const EncodableValue* field(const EncodableValue& arguments, const char* key) {
    const auto* map = arguments.getIf<EncodableMap>();
    if (!map)
        return nullptr;
    auto it = map->find(EncodableValue(key));
    return it == map->end() ? nullptr : &it->second;
}

MethodEnvelope badArgument(const std::string& what) {
    return MethodEnvelope::ofError("bad-argument", what);
}

} // namespace

EncodableValue FirebaseAppRegistry::describe(const std::string& name, const App& app) {
    // Built entry by entry: a braced list would copy every value out of its const backing array.
    EncodableMap description;
    description.emplace(fc::kNameKey, name);
    description.emplace(fc::kOptionsKey, app.options);
    description.emplace(fc::kDataCollectionKey, app.dataCollection);
    description.emplace(fc::kPluginConstantsKey, EncodableMap{});
    return EncodableValue(std::move(description));
}

MethodEnvelope FirebaseAppRegistry::initializeCore() const {
    EncodableList list;
    // _apps is a std::map, so the list comes out sorted by app name, and it is empty when no app
    // has been initialised.
    for (const auto& [name, app] : _apps)
        list.push_back(describe(name, app));
    return MethodEnvelope::ofSuccess(EncodableValue(std::move(list)));
}

MethodEnvelope FirebaseAppRegistry::initializeApp(const EncodableValue& arguments) {
    const EncodableValue* nameValue = field(arguments, fc::kAppNameKey);
    const auto* name = nameValue ? nameValue->getIf<std::string>() : nullptr;
    if (!name || name->empty())
        return badArgument("initializeApp needs a non-empty appName");
    const EncodableValue* optionsValue = field(arguments, fc::kOptionsKey);
    const auto* options = optionsValue ? optionsValue->getIf<EncodableMap>() : nullptr;
    if (!options)
        return badArgument("initializeApp needs an options map");
    // Each option value must be text or null, so {apiKey: 5} is refused before anything is stored.
    for (const auto& [key, value] : *options) {
        if (!key.holds<std::string>() || !(value.holds<std::string>() || value.isNull()))
            return badArgument("Firebase options are text keys with text values");
    }
    // Initialising the same name again with equal options returns the existing app with its
    // current flags. {apiKey: "a"} followed by {apiKey: "b"} under one name fails with
    // duplicate-app instead.
    if (auto it = _apps.find(*name); it != _apps.end()) {
        if (it->second.options != *options)
            return MethodEnvelope::ofError("duplicate-app", "a Firebase app named " + *name +
                                                                " already exists with other options");
        return MethodEnvelope::ofSuccess(describe(*name, it->second));
    }
    // A new entry starts with data collection on and resource management off, from App's defaults.
    App& app = _apps[*name];
    app.options = *options;
    return MethodEnvelope::ofSuccess(describe(*name, app));
}

MethodEnvelope FirebaseAppRegistry::optionsFromResource() const {
    return MethodEnvelope::ofError("unavailable", "this platform has no Firebase options resource");
}

FirebaseAppRegistry::App* FirebaseAppRegistry::findApp(const EncodableValue& arguments, std::string* name,
                                                       MethodEnvelope* failure) {
    const EncodableValue* nameValue = field(arguments, fc::kAppNameKey);
    const auto* text = nameValue ? nameValue->getIf<std::string>() : nullptr;
    // An empty name passes this check but is never found, because initializeApp refuses empty
    // names, so it ends in no-app.
    if (!text) {
        *failure = badArgument("appName is missing");
        return nullptr;
    }
    auto it = _apps.find(*text);
    if (it == _apps.end()) {
        *failure =
            MethodEnvelope::ofError("no-app", "no Firebase app named " + *text + " has been initialised");
        return nullptr;
    }
    *name = *text;
    return &it->second;
}

MethodEnvelope FirebaseAppRegistry::setFlag(const EncodableValue& arguments, bool App::*flag) {
    std::string name;
    MethodEnvelope failure;
    App* app = findApp(arguments, &name, &failure);
    if (!app)
        return failure;
    const EncodableValue* enabled = field(arguments, fc::kEnabledKey);
    if (!enabled || !enabled->holds<bool>())
        return badArgument("enabled must be a bool");
    // The member pointer picks which switch changes, so both public setters share the lookup and
    // the bool check.
    app->*flag = *enabled->getIf<bool>();
    return MethodEnvelope::ofSuccess({});
}

MethodEnvelope FirebaseAppRegistry::setAutomaticDataCollectionEnabled(const EncodableValue& arguments) {
    return setFlag(arguments, &App::dataCollection);
}

MethodEnvelope FirebaseAppRegistry::setAutomaticResourceManagementEnabled(const EncodableValue& arguments) {
    return setFlag(arguments, &App::resourceManagement);
}

MethodEnvelope FirebaseAppRegistry::deleteApp(const EncodableValue& arguments) {
    std::string name;
    MethodEnvelope failure;
    if (!findApp(arguments, &name, &failure))
        return failure;
    // Later calls naming this app fail with no-app until it is initialised again, possibly with
    // other options.
    _apps.erase(name);
    return MethodEnvelope::ofSuccess({});
}

} // namespace lumaret
