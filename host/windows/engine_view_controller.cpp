/*
 * Wraps one engine view controller handle. Each method checks the handle before calling the
 * engine, so after a failed creation the getters give null, ForceRedraw does nothing and
 * HandleTopLevelWindowProc gives nullopt.
 */
#include "engine_view_controller.h"

namespace lumaret {

EngineViewController::EngineViewController(int width, int height, const EngineProject& project) {
    LumaretEngineProjectRef engine_project = project.CreateEngineProject();
    // A refused project leaves _controller null, which every other method then checks.
    if (engine_project == nullptr) {
        return;
    }
    // The controller borrows the project only while it is being created.
    _controller = LumaretViewControllerCreate(width, height, engine_project);
    // The project is released whether or not the controller was created.
    LumaretEngineProjectDestroy(engine_project);
}

EngineViewController::~EngineViewController() {
    if (_controller != nullptr) {
        LumaretViewControllerDestroy(_controller);
    }
}

LumaretEngineRef EngineViewController::engine() const {
    return _controller != nullptr ? LumaretViewControllerGetEngine(_controller) : nullptr;
}

LumaretViewRef EngineViewController::view() const {
    return _controller != nullptr ? LumaretViewControllerGetView(_controller) : nullptr;
}

HWND EngineViewController::view_window() const {
    LumaretViewRef engine_view = view();
    // Null when there is no view; otherwise the engine's native window handle is cast to an HWND.
    return engine_view != nullptr ? static_cast<HWND>(LumaretViewGetNativeWindow(engine_view)) : nullptr;
}

void EngineViewController::ForceRedraw() {
    if (_controller != nullptr) {
        LumaretViewControllerForceRedraw(_controller);
    }
}

std::optional<LRESULT> EngineViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                      WPARAM wparam, LPARAM lparam) {
    if (_controller == nullptr) {
        return std::nullopt;
    }
    intptr_t result = 0;
    // The message arguments are cast to the fixed-width types of the engine's interface; result is
    // read only when the engine reports the message as handled, and nullopt lets the caller fall
    // through to its own handling.
    if (LumaretViewControllerHandleTopLevelWindowProc(_controller, window, message,
                                                      static_cast<uintptr_t>(wparam),
                                                      static_cast<intptr_t>(lparam), &result)) {
        return static_cast<LRESULT>(result);
    }
    return std::nullopt;
}

} // namespace lumaret
