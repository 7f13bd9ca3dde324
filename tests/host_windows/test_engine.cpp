// A stand-in for the engine embedding library with the same C interface, for testing the host
// program under wine: it makes a real child window as the view and records every call.
#include "lumaret/engine.h"
#include "test_engine_objects.h"
#include "test_engine_settings.h"
#include "test_recorder.h"
#include "test_view.h"

using lumaret::test::TestEngineSettings;
using lumaret::test::TestRecorder;
using lumaret::test::TestView;

namespace {

// Turns null into an empty string, so a null field and an empty one look the same afterwards.
// entrypoint_given keeps that difference for the entry point.
std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

// Only these four top-level messages are logged; all others pass through without a record.
bool IsRecordedTopLevelMessage(unsigned int message) {
    switch (message) {
    case WM_FONTCHANGE:
    case WM_DPICHANGED:
    case WM_ACTIVATE:
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" {

// Only the assets path and the application library path are required; icu_data_path and the entry
// point may be null. The entry point and each argument are logged in hex, so "ab" is recorded as
// "hex:6162" and non-ASCII bytes stay unambiguous.
LUMARET_EXPORT LumaretEngineProjectRef LumaretEngineProjectCreate(const LumaretEngineProperties* properties) {
    if (properties == nullptr || properties->assets_path == nullptr ||
        properties->app_library_path == nullptr) {
        TestRecorder::Record("project_create refused");
        return nullptr;
    }
    auto* project = new LumaretEngineProject_();
    project->assets_path = Text(properties->assets_path);
    project->icu_data_path = Text(properties->icu_data_path);
    project->app_library_path = Text(properties->app_library_path);
    project->entrypoint_given = properties->entrypoint != nullptr;
    project->entrypoint = Text(properties->entrypoint);
    // entrypoint_argv must hold entrypoint_argc entries. A null entry becomes an empty argument.
    for (int i = 0; i < properties->entrypoint_argc; ++i) {
        project->arguments.push_back(Text(properties->entrypoint_argv[i]));
    }
    TestRecorder::Record("project_create assets=" + project->assets_path + " icu=" + project->icu_data_path +
                         " app=" + project->app_library_path + " entrypoint=" +
                         (project->entrypoint_given ? TestRecorder::Hex(project->entrypoint) : "null") +
                         " argc=" + TestRecorder::Number(properties->entrypoint_argc));
    for (size_t i = 0; i < project->arguments.size(); ++i) {
        TestRecorder::Record("arg " + TestRecorder::Number(static_cast<long long>(i)) + " " +
                             TestRecorder::Hex(project->arguments[i]));
    }
    return project;
}

LUMARET_EXPORT void LumaretEngineProjectDestroy(LumaretEngineProjectRef project) {
    TestRecorder::Record("project_destroy");
    delete project;
}

// The call is recorded before any failure check, so refused creations appear in the log. With fail
// set to "engine", the controller exists but GetEngine returns null. With "view", TestView::Create
// is skipped by the short-circuit. A failed Create also leaves view_made false.
LUMARET_EXPORT LumaretViewControllerRef LumaretViewControllerCreate(int width, int height,
                                                                    LumaretEngineProjectRef project) {
    TestRecorder::Record("controller_create width=" + TestRecorder::Number(width) + " height=" +
                         TestRecorder::Number(height) + " project=" + (project != nullptr ? "yes" : "no"));
    const std::string& fail = TestEngineSettings::Get().fail;
    if (project == nullptr || fail == "controller") {
        return nullptr;
    }
    auto* controller = new LumaretViewController_();
    controller->engine_made = fail != "engine";
    controller->view_made = fail != "view" && TestView::Create(controller, width, height);
    return controller;
}

// Destruction is recorded even for a null controller, so the log shows the host's cleanup call
// either way.
LUMARET_EXPORT void LumaretViewControllerDestroy(LumaretViewControllerRef controller) {
    TestRecorder::Record("controller_destroy");
    if (controller != nullptr) {
        TestView::Destroy(controller);
        delete controller;
    }
}

// A null controller and an engine that failed to be made both give null.
LUMARET_EXPORT LumaretEngineRef LumaretViewControllerGetEngine(LumaretViewControllerRef controller) {
    return controller != nullptr && controller->engine_made ? &controller->engine : nullptr;
}

LUMARET_EXPORT LumaretViewRef LumaretViewControllerGetView(LumaretViewControllerRef controller) {
    return controller != nullptr && controller->view_made ? &controller->view : nullptr;
}

// Every call is recorded; a frame is requested only when a controller is given.
LUMARET_EXPORT void LumaretViewControllerForceRedraw(LumaretViewControllerRef controller) {
    TestRecorder::Record("redraw");
    if (controller != nullptr) {
        TestView::RequestFrame(controller);
    }
}

// A claimed_message of 0 means nothing is claimed, and message 0 is never claimed. A claimed
// message is answered with 4242 and reported as handled; every other message is left to the host.
LUMARET_EXPORT bool LumaretViewControllerHandleTopLevelWindowProc(LumaretViewControllerRef /*controller*/,
                                                                  void* /*window*/, unsigned int message,
                                                                  uintptr_t /*wparam*/, intptr_t /*lparam*/,
                                                                  intptr_t* result) {
    if (IsRecordedTopLevelMessage(message)) {
        TestRecorder::Record("top_level_message " + TestRecorder::Number(message));
    }
    if (message != 0 && message == TestEngineSettings::Get().claimed_message) {
        *result = TestEngineSettings::kClaimedResult;
        return true;
    }
    return false;
}

LUMARET_EXPORT void* LumaretViewGetNativeWindow(LumaretViewRef view) {
    return view != nullptr ? view->window : nullptr;
}

// engine must not be null. A later call replaces the stored callback and data; this function only
// stores them.
LUMARET_EXPORT void LumaretEngineSetNextFrameCallback(LumaretEngineRef engine, LumaretVoidCallback callback,
                                                      void* user_data) {
    TestRecorder::Record("set_next_frame_callback");
    engine->next_frame_callback = callback;
    engine->next_frame_user_data = user_data;
}

LUMARET_EXPORT void LumaretEngineReloadSystemFonts(LumaretEngineRef /*engine*/) {
    TestRecorder::Record("reload_system_fonts");
}

// Registrars are found by key, so asking twice for one name returns the same registrar. New ones
// are appended, so registrar order is the order of first request, which is the order the plug-in
// order test reads back. A null name maps to the empty key.
LUMARET_EXPORT LumaretPluginRegistrarRef LumaretEngineGetPluginRegistrar(LumaretEngineRef engine,
                                                                         const char* plugin_name) {
    const std::string key = Text(plugin_name);
    LumaretPluginRegistrar_* registrar = nullptr;
    for (const auto& existing : engine->registrars) {
        if (existing->key == key) {
            registrar = existing.get();
        }
    }
    if (registrar == nullptr) {
        engine->registrars.push_back(std::make_unique<LumaretPluginRegistrar_>());
        registrar = engine->registrars.back().get();
        registrar->key = key;
    }
    TestRecorder::Record("registrar " + key + " " + TestRecorder::Pointer(registrar));
    return registrar;
}

LUMARET_EXPORT size_t LumaretEngineGetRegistrarCount(LumaretEngineRef engine) {
    return engine->registrars.size();
}

// An index past the end gives null rather than reading out of range.
LUMARET_EXPORT const char* LumaretEngineGetRegistrarKey(LumaretEngineRef engine, size_t index) {
    return index < engine->registrars.size() ? engine->registrars[index]->key.c_str() : nullptr;
}

LUMARET_EXPORT const char* LumaretEngineLastError(void) {
    return "";
}

// The DPI does not depend on the point: every point reports the one configured value.
LUMARET_EXPORT unsigned int LumaretGetDpiForPoint(int x, int y) {
    const unsigned int dpi = TestEngineSettings::Get().dpi;
    TestRecorder::Record("dpi_for_point " + TestRecorder::Number(x) + "," + TestRecorder::Number(y) + " " +
                         TestRecorder::Number(dpi));
    return dpi;
}

LUMARET_EXPORT unsigned int LumaretGetDpiForMonitor(void* /*monitor*/) {
    return TestEngineSettings::Get().dpi;
}

LUMARET_EXPORT void LumaretResyncOutputStreams(void) {
    TestRecorder::Record("resync_output_streams");
}

} // extern "C"
