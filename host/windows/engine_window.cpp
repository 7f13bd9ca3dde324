#include "engine_window.h"

#include "register_all_plugins.h"

namespace lumaret {

EngineWindow::EngineWindow(const EngineProject& project) : _project(project) {}

EngineWindow::~EngineWindow() = default;

bool EngineWindow::OnCreate() {
    if (!Win32Window::OnCreate()) {
        return false;
    }

    const RECT frame = ContentBounds();
    // Starting the engine runs the application code; a new controller replaces an earlier one.
    engine_view_controller_ =
        std::make_unique<EngineViewController>(frame.right - frame.left, frame.bottom - frame.top, _project);
    LumaretEngineRef engine = engine_view_controller_->engine();
    if (engine == nullptr || engine_view_controller_->view() == nullptr) {
        return false;
    }
    RegisterAllPlugins(engine);
    AttachContentView(engine_view_controller_->view_window());

    // The window stays hidden until the engine has a frame to show, so it never flashes empty.
    LumaretEngineSetNextFrameCallback(
        engine, [](void* user_data) { static_cast<EngineWindow*>(user_data)->ShowNativeWindow(); }, this);

    // A first frame even before any input arrives.
    engine_view_controller_->ForceRedraw();
    return true;
}

void EngineWindow::OnDestroyed() {
    if (engine_view_controller_) {
        // Deleting the controller shuts the engine down.
        engine_view_controller_ = nullptr;
    }
    Win32Window::OnDestroyed();
}

LRESULT EngineWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (engine_view_controller_) {
        if (std::optional<LRESULT> result =
                engine_view_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
            return *result;
        }
    }

    switch (message) {
    case WM_FONTCHANGE:
        if (engine_view_controller_) {
            if (LumaretEngineRef engine = engine_view_controller_->engine()) {
                LumaretEngineReloadSystemFonts(engine);
            }
        }
        break;
    default:
        break;
    }

    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

} // namespace lumaret
