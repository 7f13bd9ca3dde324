// The C interface of the engine: thin conversions between the opaque handles and the classes.
#include "engine_instance.h"
#include "engine_project.h"
#include "engine_view.h"
#include "last_error.h"
#include "messenger_hub.h"
#include "program_folder.h"
#include "texture_registry.h"
#include "view_controller.h"

#include <lumaret/engine.h>

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>

using namespace lumaret;

namespace {

// Handles are plain casts of object addresses, so each converts back to exactly the pointer that
// was handed out.
EngineProject* projectOf(LumaretEngineProjectRef ref) {
    return reinterpret_cast<EngineProject*>(ref);
}
ViewController* controllerOf(LumaretViewControllerRef ref) {
    return reinterpret_cast<ViewController*>(ref);
}
EngineInstance* engineOf(LumaretEngineRef ref) {
    return reinterpret_cast<EngineInstance*>(ref);
}
EngineView* viewOf(LumaretViewRef ref) {
    return reinterpret_cast<EngineView*>(ref);
}
PluginRegistrar* registrarOf(LumaretPluginRegistrarRef ref) {
    return reinterpret_cast<PluginRegistrar*>(ref);
}
MessengerEndpoint* endpointOf(LumaretMessengerRef ref) {
    return reinterpret_cast<MessengerEndpoint*>(ref);
}
TextureRegistry* texturesOf(LumaretTextureRegistrarRef ref) {
    return reinterpret_cast<TextureRegistry*>(ref);
}

// The reverse casts, used when returning objects the engine owns as opaque handles.
LumaretViewRef viewRef(EngineView* view) {
    return reinterpret_cast<LumaretViewRef>(view);
}
LumaretTextureRegistrarRef texturesRef(TextureRegistry* textures) {
    return reinterpret_cast<LumaretTextureRegistrarRef>(textures);
}

// Messenger pairs made without an engine, by their plug-in side.
std::mutex pairsMutex;
// Function-local static map, built on first use. It keeps each standalone hub alive until
// LumaretMessengerPairDestroy is called with the plug-in side handle.
std::map<MessengerEndpoint*, std::shared_ptr<MessengerHub>>& standalonePairs() {
    static std::map<MessengerEndpoint*, std::shared_ptr<MessengerHub>> pairs;
    return pairs;
}

// Logical DPI times the device pixel ratio, rounded; for example, 96 logical at ratio 1.5 gives
// 144. Without a screen, 96 is returned.
unsigned int dpiOf(const QScreen* screen) {
    if (!screen)
        return 96;
    return static_cast<unsigned int>(std::lround(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
}

} // namespace

extern "C" {

LumaretEngineProjectRef LumaretEngineProjectCreate(const LumaretEngineProperties* properties) {
    // Cleared first so LumaretEngineLastError describes only this call's failure.
    LastError::clear();
    // Both required paths must be non-null and non-empty; the ICU path and entrypoint are
    // optional.
    if (!properties || !properties->assets_path || !*properties->assets_path ||
        !properties->app_library_path || !*properties->app_library_path) {
        LastError::set("the engine project needs an assets path and an application code path");
        return nullptr;
    }
    // A negative count, or a positive count with no array, is rejected; a count of 0 accepts a
    // null array.
    if (properties->entrypoint_argc < 0 ||
        (properties->entrypoint_argc > 0 && !properties->entrypoint_argv)) {
        LastError::set("the engine project's argument list is inconsistent");
        return nullptr;
    }
    auto* project = new EngineProject();
    project->assetsPath = ProgramFolder::resolve(QString::fromUtf8(properties->assets_path));
    if (properties->icu_data_path && *properties->icu_data_path)
        project->icuDataPath = ProgramFolder::resolve(QString::fromUtf8(properties->icu_data_path));
    project->appLibraryPath = ProgramFolder::resolve(QString::fromUtf8(properties->app_library_path));
    if (properties->entrypoint)
        project->entrypoint = properties->entrypoint;
    for (int i = 0; i < properties->entrypoint_argc; ++i)
        project->arguments.emplace_back(properties->entrypoint_argv[i] ? properties->entrypoint_argv[i] : "");
    return reinterpret_cast<LumaretEngineProjectRef>(project);
}

void LumaretEngineProjectDestroy(LumaretEngineProjectRef project) {
    delete projectOf(project);
}

LumaretViewControllerRef LumaretViewControllerCreate(int width, int height, LumaretEngineProjectRef project) {
    LastError::clear();
    if (!project) {
        LastError::set("no engine project was given");
        return nullptr;
    }
    auto controller = ViewController::create(width, height, *projectOf(project));
    // Ownership passes to the caller, who frees it with LumaretViewControllerDestroy.
    return reinterpret_cast<LumaretViewControllerRef>(controller.release());
}

void LumaretViewControllerDestroy(LumaretViewControllerRef controller) {
    delete controllerOf(controller);
}

LumaretEngineRef LumaretViewControllerGetEngine(LumaretViewControllerRef controller) {
    // A borrowed handle into the controller: nothing here frees it, and a null controller gives
    // null.
    return controller ? reinterpret_cast<LumaretEngineRef>(&controllerOf(controller)->engine()) : nullptr;
}

LumaretViewRef LumaretViewControllerGetView(LumaretViewControllerRef controller) {
    return controller ? viewRef(controllerOf(controller)->view()) : nullptr;
}

void LumaretViewControllerForceRedraw(LumaretViewControllerRef controller) {
    if (controller && controllerOf(controller)->view())
        controllerOf(controller)->view()->forceRedraw();
}

bool LumaretViewControllerHandleTopLevelWindowProc(LumaretViewControllerRef, void*, unsigned int, uintptr_t,
                                                   intptr_t, intptr_t*) {
    return false; // no window messages reach the engine on this platform
}

void* LumaretViewGetNativeWindow(LumaretViewRef view) {
    // In Qt, winId() creates the native window if the widget does not have one yet.
    return view ? reinterpret_cast<void*>(viewOf(view)->winId()) : nullptr;
}

void LumaretViewSetTitle(LumaretViewRef view, const char* title) {
    // A null title sets an empty title.
    if (view)
        viewOf(view)->setWindowTitle(QString::fromUtf8(title ? title : ""));
}

void LumaretViewSetPosition(LumaretViewRef view, int x, int y) {
    if (view)
        viewOf(view)->move(x, y);
}

void LumaretViewShow(LumaretViewRef view) {
    if (view)
        viewOf(view)->show();
}

bool LumaretViewIsVisible(LumaretViewRef view) {
    return view && viewOf(view)->isVisible();
}

// Returns 1 without running when no application object exists; otherwise returns the event loop's
// exit code.
int LumaretRunEventLoop(void) {
    if (!QCoreApplication::instance())
        return 1;
    return QCoreApplication::exec();
}

void LumaretEngineSetNextFrameCallback(LumaretEngineRef engine, LumaretVoidCallback callback,
                                       void* user_data) {
    // Ignored when the engine has no view; the view keeps only the most recent callback.
    if (engine && engineOf(engine)->view())
        engineOf(engine)->view()->setNextFrameCallback(callback, user_data);
}

void LumaretEngineReloadSystemFonts(LumaretEngineRef engine) {
    // Only a widget application has an application-wide widget font to re-apply.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Re-applying the platform's general font makes every widget pick up changed system fonts.
    QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // update() only schedules a repaint, so the view redraws later with the new font.
    if (engine && engineOf(engine)->view())
        engineOf(engine)->view()->update();
}

LumaretPluginRegistrarRef LumaretEngineGetPluginRegistrar(LumaretEngineRef engine, const char* plugin_name) {
    if (!engine || !plugin_name) {
        LastError::set("a plug-in registrar needs an engine and a key");
        return nullptr;
    }
    // registrar() creates a registrar the first time a key is used, so repeated calls with one key
    // return the same pointer.
    return reinterpret_cast<LumaretPluginRegistrarRef>(engineOf(engine)->registrar(plugin_name));
}

size_t LumaretEngineGetRegistrarCount(LumaretEngineRef engine) {
    return engine ? engineOf(engine)->registrars().size() : 0;
}

const char* LumaretEngineGetRegistrarKey(LumaretEngineRef engine, size_t index) {
    // Indexes follow the order in which keys were first requested.
    if (!engine || index >= engineOf(engine)->registrars().size())
        return nullptr;
    // The string belongs to the registrar, which the engine keeps for its whole life.
    return engineOf(engine)->registrars()[index]->key.c_str();
}

LumaretMessengerRef LumaretEngineGetMessenger(LumaretEngineRef engine) {
    // The plug-in side and the app side are separate handles on one hub: a send on one is
    // delivered to handlers set on the other.
    return engine ? MessengerHub::ref(engineOf(engine)->messenger().pluginSide()) : nullptr;
}

LumaretMessengerRef LumaretEngineGetAppMessenger(LumaretEngineRef engine) {
    return engine ? MessengerHub::ref(engineOf(engine)->messenger().appSide()) : nullptr;
}

LumaretTextureRegistrarRef LumaretEngineGetTextureRegistrar(LumaretEngineRef engine) {
    return engine ? texturesRef(&engineOf(engine)->textures()) : nullptr;
}

LumaretMessengerRef LumaretPluginRegistrarGetMessenger(LumaretPluginRegistrarRef registrar) {
    // Goes through the registrar's engine, so every registrar of one engine gets the same plug-in
    // side handle.
    return registrar
               ? LumaretEngineGetMessenger(reinterpret_cast<LumaretEngineRef>(registrarOf(registrar)->engine))
               : nullptr;
}

LumaretTextureRegistrarRef LumaretPluginRegistrarGetTextureRegistrar(LumaretPluginRegistrarRef registrar) {
    return registrar ? texturesRef(&registrarOf(registrar)->engine->textures()) : nullptr;
}

LumaretViewRef LumaretPluginRegistrarGetView(LumaretPluginRegistrarRef registrar) {
    return registrar ? viewRef(registrarOf(registrar)->engine->view()) : nullptr;
}

void LumaretPluginRegistrarAddShutdownCallback(LumaretPluginRegistrarRef registrar,
                                               LumaretVoidCallback callback, void* user_data) {
    // Null callbacks are dropped. Stored callbacks run in EngineInstance::shutDown, latest
    // registrar and latest callback first.
    if (registrar && callback)
        registrarOf(registrar)->shutdownCallbacks.emplace_back(callback, user_data);
}

const char* LumaretEngineLastError(void) {
    // The text is per thread and is empty after a call that cleared it and then succeeded.
    return LastError::text();
}

unsigned int LumaretGetDpiForPoint(int x, int y) {
    // Without a GUI application there are no screens to ask, so 96 is returned.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    // A point outside every screen falls back to the primary screen.
    return dpiOf(screen ? screen : QGuiApplication::primaryScreen());
}

unsigned int LumaretGetDpiForMonitor(void*) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    // The monitor argument is not used: this is always the primary screen's DPI.
    return dpiOf(QGuiApplication::primaryScreen());
}

void LumaretResyncOutputStreams(void) {
    // No console is attached on this platform; make what was written so far visible.
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    std::cerr.flush();
}

bool LumaretMessengerSend(LumaretMessengerRef messenger, const char* channel, const uint8_t* message,
                          size_t message_size) {
    // A send without a reply is a send with a null reply, so the receiver gets response handle 0.
    return LumaretMessengerSendWithReply(messenger, channel, message, message_size, nullptr, nullptr);
}

bool LumaretMessengerSendWithReply(LumaretMessengerRef messenger, const char* channel, const uint8_t* message,
                                   size_t message_size, LumaretBinaryReply reply, void* user_data) {
    MessengerHub* hub = MessengerHub::of(messenger);
    // Fails on a null messenger and whenever hub->send refuses: a null channel, a shut-down hub,
    // or no application to post to.
    return hub && hub->send(endpointOf(messenger), channel, message, message_size, reply, user_data);
}

void LumaretMessengerSendResponse(LumaretMessengerRef messenger, LumaretMessageResponseHandleRef handle,
                                  const uint8_t* data, size_t data_size) {
    // Ignored for a null messenger; the hub ignores handle 0.
    if (MessengerHub* hub = MessengerHub::of(messenger))
        hub->respond(handle, data, data_size);
}

void LumaretMessengerSetCallback(LumaretMessengerRef messenger, const char* channel,
                                 LumaretMessageCallback callback, void* user_data) {
    if (MessengerHub* hub = MessengerHub::of(messenger))
        hub->setHandler(endpointOf(messenger), channel, callback, user_data);
}

void LumaretMessengerPairCreate(LumaretMessengerRef* plugin_side, LumaretMessengerRef* app_side) {
    // Creates a pair that belongs to no engine.
    auto hub = MessengerHub::create();
    if (plugin_side)
        *plugin_side = MessengerHub::ref(hub->pluginSide());
    if (app_side)
        *app_side = MessengerHub::ref(hub->appSide());
    std::lock_guard lock(pairsMutex);
    // Stored under the plug-in side, because that is the handle LumaretMessengerPairDestroy looks
    // up; the app side handle finds nothing there.
    standalonePairs().emplace(hub->pluginSide(), std::move(hub));
}

void LumaretMessengerPairDestroy(LumaretMessengerRef plugin_side) {
    std::shared_ptr<MessengerHub> hub;
    {
        std::lock_guard lock(pairsMutex);
        auto it = standalonePairs().find(endpointOf(plugin_side));
        // Unknown handles, including one already destroyed, are ignored, so a second destroy of
        // the same pair does nothing.
        if (it == standalonePairs().end())
            return;
        hub = std::move(it->second);
        standalonePairs().erase(it);
    }
    // Called outside pairsMutex. retire shuts the hub down, answering what is owed, and keeps it
    // in a list that is never freed, so both endpoint handles still point into a live hub.
    MessengerHub::retire(std::move(hub));
}

int64_t LumaretTextureRegistrarRegister(LumaretTextureRegistrarRef registrar) {
    // A null registrar gives texture id 0.
    return registrar ? texturesOf(registrar)->add() : 0;
}

void LumaretTextureRegistrarUnregister(LumaretTextureRegistrarRef registrar, int64_t texture_id) {
    if (registrar)
        texturesOf(registrar)->remove(texture_id);
}

bool LumaretTextureUpdate(LumaretTextureRegistrarRef registrar, int64_t texture_id, const uint8_t* argb32,
                          int width, int height, int bytes_per_line) {
    // Returns false for a null registrar.
    return registrar && texturesOf(registrar)->update(texture_id, argb32, width, height, bytes_per_line);
}

bool LumaretTextureCopyFrame(LumaretTextureRegistrarRef registrar, int64_t texture_id, uint8_t* buffer,
                             size_t buffer_size, int* width, int* height, int* bytes_per_line) {
    // Outputs are zeroed on this path too, so callers never read stale sizes after a failure.
    if (!registrar) {
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        if (bytes_per_line)
            *bytes_per_line = 0;
        return false;
    }
    return texturesOf(registrar)->copyFrame(texture_id, buffer, buffer_size, width, height, bytes_per_line);
}

void LumaretTextureSetFrameCallback(LumaretTextureRegistrarRef registrar, int64_t texture_id,
                                    LumaretTextureFrameCallback callback, void* user_data) {
    // Ignored for a null registrar.
    if (registrar)
        texturesOf(registrar)->setFrameCallback(texture_id, callback, user_data);
}

} // extern "C"
