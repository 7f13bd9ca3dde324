#ifndef LUMARET_HOST_WINDOWS_ENGINE_WINDOW_H
#define LUMARET_HOST_WINDOWS_ENGINE_WINDOW_H

#include <memory>

#include "engine_project.h"
#include "engine_view_controller.h"
#include "win32_window.h"

namespace lumaret {

// The main window: runs the engine with the application code in its client area.
class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const EngineProject& project);
    ~EngineWindow() override;

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnCreate() override;
    void OnDestroyed() override;

private:
    EngineProject _project;
    std::unique_ptr<EngineViewController> engine_view_controller_;
};

} // namespace lumaret

#endif
