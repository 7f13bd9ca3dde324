#include "engine_view_controller.h"

namespace lumaret {

EngineViewController::EngineViewController(int width, int height, const EngineProject& project) {
  LumaretEngineProjectRef engine_project = project.CreateEngineProject();
  if (engine_project == nullptr) {
    return;
  }
  // The controller borrows the project only while it is being created.
  controller_ = LumaretViewControllerCreate(width, height, engine_project);
  LumaretEngineProjectDestroy(engine_project);
}

EngineViewController::~EngineViewController() {
  if (controller_ != nullptr) {
    LumaretViewControllerDestroy(controller_);
  }
}

LumaretEngineRef EngineViewController::engine() const {
  return controller_ != nullptr ? LumaretViewControllerGetEngine(controller_) : nullptr;
}

LumaretViewRef EngineViewController::view() const {
  return controller_ != nullptr ? LumaretViewControllerGetView(controller_) : nullptr;
}

HWND EngineViewController::view_window() const {
  LumaretViewRef engine_view = view();
  return engine_view != nullptr ? static_cast<HWND>(LumaretViewGetNativeWindow(engine_view)) : nullptr;
}

void EngineViewController::ForceRedraw() {
  if (controller_ != nullptr) {
    LumaretViewControllerForceRedraw(controller_);
  }
}

std::optional<LRESULT> EngineViewController::HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                                      LPARAM lparam) {
  if (controller_ == nullptr) {
    return std::nullopt;
  }
  intptr_t result = 0;
  if (LumaretViewControllerHandleTopLevelWindowProc(controller_, window, message, static_cast<uintptr_t>(wparam),
                                                    static_cast<intptr_t>(lparam), &result)) {
    return static_cast<LRESULT>(result);
  }
  return std::nullopt;
}

}  // namespace lumaret
