#ifndef LUMARET_TESTS_HOST_WINDOWS_TEST_ENGINE_OBJECTS_H
#define LUMARET_TESTS_HOST_WINDOWS_TEST_ENGINE_OBJECTS_H

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "lumaret/engine.h"

// The test engine's versions of the engine's opaque handles.

struct LumaretEngineProject_ {
    std::string assets_path;
    std::string icu_data_path;
    std::string app_library_path;
    std::string entrypoint;
    bool entrypoint_given = false;
    std::vector<std::string> arguments;
};

struct LumaretPluginRegistrar_ {
    std::string key;
};

struct LumaretView_ {
    HWND holder = nullptr; // hidden top-level window the view lives in until the host adopts it
    HWND window = nullptr; // the view itself, a child window
};

struct LumaretEngine_ {
    std::vector<std::unique_ptr<LumaretPluginRegistrar_>> registrars;
    LumaretVoidCallback next_frame_callback = nullptr;
    void* next_frame_user_data = nullptr;
    bool first_frame_drawn = false;
};

struct LumaretViewController_ {
    LumaretEngine_ engine;
    LumaretView_ view;
    bool engine_made = true;
    bool view_made = true;
};

#endif
