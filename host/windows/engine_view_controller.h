#ifndef LUMARET_HOST_WINDOWS_ENGINE_VIEW_CONTROLLER_H
#define LUMARET_HOST_WINDOWS_ENGINE_VIEW_CONTROLLER_H

#include <windows.h>

#include <optional>

#include "engine_project.h"
#include "lumaret/engine.h"

namespace lumaret {

// Owns one engine with its view: creating it starts the engine with the application code,
// deleting it shuts the engine down.
class EngineViewController {
public:
    EngineViewController(int width, int height, const EngineProject& project);
    ~EngineViewController();

    EngineViewController(const EngineViewController&) = delete;
    EngineViewController& operator=(const EngineViewController&) = delete;

    // Null when the engine could not be started.
    LumaretEngineRef engine() const;
    // Null when the view could not be made.
    LumaretViewRef view() const;
    // The native window of the view (null without a view).
    HWND view_window() const;

    void ForceRedraw();
    // The engine's answer to a top-level window message, when it handles it.
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    LumaretViewControllerRef _controller = nullptr;
};

} // namespace lumaret

#endif
