/*
 * Ties a C++ object to its native window. CreateNativeWindow passes the object as the creation
 * parameter, StaticWindowProc stores it in the window's user data on WM_NCCREATE, and every later
 * message is routed to the virtual HandleWindowMessage. WM_DESTROY clears the handle and runs
 * DestroyNativeWindow, which calls OnDestroyed and unregisters the shared class once
 * open_window_count reaches 0. The frame's dark mode follows the user's setting at creation and on
 * colorization changes, and the child content is kept filling the client area with the focus.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "lumaret/engine.h"
#include "window_class_registry.h"

namespace lumaret {

// Counts objects, not native windows. The destructor lowers it before calling DestroyNativeWindow,
// so the last object's destruction sees 0 and unregisters the class.
int open_window_count = 0;

namespace {

// The frame attribute for the dark title bar (documented from Windows 10 20H1 on).
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

constexpr const wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";

// Truncates toward zero: 101 logical pixels at scale 1.5 give 151.
int Scale(unsigned int source, double scale_factor) {
    return static_cast<int>(source * scale_factor);
}

} // namespace

Win32Window::Win32Window() {
    ++open_window_count;
}

Win32Window::~Win32Window() {
    --open_window_count;
    DestroyNativeWindow();
}

bool Win32Window::CreateNativeWindow(const std::wstring& title, const Point& origin, const Size& size) {
    // Any earlier native window is destroyed first, so one object owns at most one; OnDestroyed
    // runs even when there was none.
    DestroyNativeWindow();

    const wchar_t* window_class = WindowClassRegistry::Instance().GetWindowClass();

    const unsigned int dpi = LumaretGetDpiForPoint(static_cast<int>(origin.x), static_cast<int>(origin.y));
    // 96 DPI is scale 1.0. A monitor at 144 DPI gives 1.5, so a 1280 x 720 size becomes 1920 x
    // 1080 physical pixels, and the origin is scaled the same way.
    const double scale_factor = dpi / 96.0;

    // Without WS_VISIBLE the window starts hidden. The last argument reaches StaticWindowProc on
    // WM_NCCREATE, which sets window_handle_ before CreateWindowExW returns, so OnCreate can
    // already use it.
    HWND window = ::CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW,
                                    Scale(origin.x, scale_factor), Scale(origin.y, scale_factor),
                                    Scale(size.width, scale_factor), Scale(size.height, scale_factor),
                                    nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window == nullptr) {
        return false;
    }

    ApplySystemTheme(window);

    return OnCreate();
}

bool Win32Window::ShowNativeWindow() {
    if (window_handle_ == nullptr) {
        return false;
    }
    ::ShowWindow(window_handle_, SW_SHOWNORMAL);
    return true;
}

void Win32Window::DestroyNativeWindow() {
    OnDestroyed();
    if (window_handle_ != nullptr) {
        // The handle is cleared before DestroyWindow because WM_DESTROY re-enters this method
        // through HandleWindowMessage; with the handle already null, that inner call does not
        // destroy the window twice.
        HWND window = window_handle_;
        window_handle_ = nullptr;
        ::DestroyWindow(window);
    }
    // While this object is alive the count is at least 1, so only the call from the last
    // destructor unregisters.
    if (open_window_count == 0) {
        WindowClassRegistry::Instance().UnregisterWindowClass();
    }
}

void Win32Window::AttachContentView(HWND content) {
    child_content_ = content;
    ::SetParent(content, window_handle_);
    const RECT frame = ContentBounds();
    ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(child_content_);
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed) {
    quit_when_closed_ = quit_when_closed;
}

RECT Win32Window::ContentBounds() const {
    RECT frame{};
    ::GetClientRect(window_handle_, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::StaticWindowProc(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam) noexcept {
    // WM_NCCREATE is the first message carrying lpCreateParams. Messages that arrive before it
    // find no stored pointer and go straight to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(that));
        // Non-client DPI scaling has to be turned on while WM_NCCREATE is handled, before the
        // frame is laid out.
        EnableNonClientScaling(window);
        that->window_handle_ = window;
    } else if (Win32Window* that = GetThisFromHandle(window)) {
        return that->HandleWindowMessage(window, message, wparam, lparam);
    }
    // WM_NCCREATE also ends up here, and the default result lets creation continue.
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        window_handle_ = nullptr;
        DestroyNativeWindow();
        if (quit_when_closed_) {
            ::PostQuitMessage(0);
        }
        return 0;

    case WM_DPICHANGED: {
        // lparam points at the rectangle the system suggests for the new DPI; adopting it keeps
        // the window's logical size when it moves between monitors.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE: {
        if (child_content_ != nullptr) {
            const RECT frame = ContentBounds();
            ::MoveWindow(child_content_, frame.left, frame.top, frame.right - frame.left,
                         frame.bottom - frame.top, TRUE);
        }
        return 0;
    }

    case WM_ACTIVATE:
        // Activation hands the keyboard focus to the content rather than leaving it on the frame.
        if (child_content_ != nullptr) {
            ::SetFocus(child_content_);
        }
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;

    default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32Window::OnCreate() {
    return true;
}

void Win32Window::OnDestroyed() {}

void Win32Window::ApplySystemTheme(HWND window) {
    DWORD light_mode = 0;
    DWORD light_mode_size = sizeof(light_mode);
    // Fails when the value is missing or is not a DWORD, and then the frame is left unchanged.
    const LSTATUS result = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme,
                                          RRF_RT_REG_DWORD, nullptr, &light_mode, &light_mode_size);
    if (result != ERROR_SUCCESS) {
        return;
    }
    // A stored 0 means applications should be dark.
    const BOOL enable_dark_mode = light_mode == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &enable_dark_mode, sizeof(enable_dark_mode));
}

void Win32Window::EnableNonClientScaling(HWND window) {
    // Looked up at run time because older systems lack the function; the library reference is
    // released right after the call.
    HMODULE user32 = ::LoadLibraryW(L"User32.dll");
    if (user32 == nullptr) {
        return;
    }
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
    auto enable_non_client_dpi_scaling = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable_non_client_dpi_scaling != nullptr) {
        enable_non_client_dpi_scaling(window);
    }
    ::FreeLibrary(user32);
}

Win32Window* Win32Window::GetThisFromHandle(HWND window) noexcept {
    // Null until WM_NCCREATE stores the pointer.
    return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

} // namespace lumaret
