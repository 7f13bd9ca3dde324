/*
 * Registers the one window class that every Win32Window uses, routing its messages to
 * Win32Window::StaticWindowProc. Registration happens lazily on the first request, and the flag
 * lets a later request register the class again after UnregisterWindowClass.
 */
#include "window_class_registry.h"

#include <windows.h>

#include "resource.h"
#include "win32_window.h"

namespace lumaret {
namespace {

constexpr const wchar_t kWindowClassName[] = L"LUMARET_MAIN_WINDOW";

} // namespace

WindowClassRegistry& WindowClassRegistry::Instance() {
    // Never freed: the flag must outlive every window object, including static ones.
    static WindowClassRegistry* instance = new WindowClassRegistry();
    return *instance;
}

const wchar_t* WindowClassRegistry::GetWindowClass() {
    if (!class_registered_) {
        WNDCLASSW window_class{};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = Win32Window::StaticWindowProc;
        window_class.cbClsExtra = 0;
        window_class.cbWndExtra = 0;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        // The icon comes from the executable's own resources.
        window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
        window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // With no background brush, the system does not erase the client area before painting.
        window_class.hbrBackground = nullptr;
        window_class.lpszMenuName = nullptr;
        window_class.lpszClassName = kWindowClassName;
        ::RegisterClassW(&window_class);
        class_registered_ = true;
    }
    return kWindowClassName;
}

void WindowClassRegistry::UnregisterWindowClass() {
    ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr));
    class_registered_ = false;
}

} // namespace lumaret
