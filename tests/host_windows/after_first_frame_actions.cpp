/*
 * Runs the comma-separated steps from the test settings, in that order, against the view's root
 * window on the calling thread. Each step's name is written to the recorder before it acts, so the
 * log shows which step caused the records that follow it. Steps either send or post window
 * messages, resize or focus the window, record its geometry, or change the user's light-theme
 * registry value.
 */
#include "after_first_frame_actions.h"

#include "test_engine_settings.h"
#include "test_recorder.h"

namespace lumaret::test {
namespace {

// The registry key under HKEY_CURRENT_USER that holds the AppsUseLightTheme value written by the
// theme steps.
constexpr const wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Formats a rectangle as "left,top,right,bottom", for example "0,0,1000,700".
std::string Rect(const RECT& rect) {
    return TestRecorder::Number(rect.left) + "," + TestRecorder::Number(rect.top) + "," +
           TestRecorder::Number(rect.right) + "," + TestRecorder::Number(rect.bottom);
}

} // namespace

void AfterFirstFrameActions::Run(HWND view) {
    // GA_ROOT walks up the parent chain to the outermost window. Every step acts on it, and the
    // view itself is used only by the state step.
    HWND top_level = ::GetAncestor(view, GA_ROOT);
    for (const std::string& step : TestEngineSettings::Get().actions) {
        RunStep(step, view, top_level);
    }
}

// Sent messages run to completion before the next step starts. close is posted instead, so it is
// handled only after Run returns to the message loop, and any steps listed after it still run
// first.
void AfterFirstFrameActions::RunStep(const std::string& step, HWND view, HWND top_level) {
    // The step name is recorded first, so an unknown step appears twice: once here and once as
    // unknown_action.
    TestRecorder::Record("action " + step);
    if (step == "state") {
        RecordState(view, top_level);
    } else if (step == "fontchange") {
        // SendMessageW returns the window procedure's result, so the recorded answer shows whether
        // the host or the engine answered.
        const LRESULT answer = ::SendMessageW(top_level, WM_FONTCHANGE, 0, 0);
        TestRecorder::Record("fontchange_answer " + TestRecorder::Number(answer));
    } else if (step == "dpichanged") {
        // The new DPI of 144 goes in both halves of wParam (x and y). The rectangle can live on
        // the stack because SendMessageW returns only after the message has been handled.
        RECT suggested{100, 120, 1700, 1020};
        ::SendMessageW(top_level, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    } else if (step == "resize") {
        ::SetWindowPos(top_level, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (step == "focus_top") {
        ::SetFocus(top_level);
    } else if (step == "activate") {
        ::SendMessageW(top_level, WM_ACTIVATE, WA_ACTIVE, 0);
    } else if (step == "theme_dark") {
        // AppsUseLightTheme 0 selects dark and 1 selects light. The change only reaches the window
        // if it later reacts to the registry.
        const DWORD dark = 0;
        SetLightTheme(&dark);
    } else if (step == "theme_light") {
        const DWORD light = 1;
        SetLightTheme(&light);
    } else if (step == "theme_unset") {
        // A null value deletes AppsUseLightTheme, which leaves the theme unset.
        SetLightTheme(nullptr);
    } else if (step == "colorization") {
        ::SendMessageW(top_level, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    } else if (step == "close") {
        ::PostMessageW(top_level, WM_CLOSE, 0, 0);
    } else {
        TestRecorder::Record("unknown_action " + step);
    }
}

void AfterFirstFrameActions::RecordState(HWND view, HWND top_level) {
    RECT window_rect{};
    ::GetWindowRect(top_level, &window_rect);
    RECT client{};
    ::GetClientRect(top_level, &client);
    // The view's screen rectangle is mapped into the top-level window's client coordinates. The
    // recorded view_rect is therefore relative to the client area, and 0,0 means the view starts
    // at its top-left corner.
    RECT view_rect{};
    ::GetWindowRect(view, &view_rect);
    ::MapWindowPoints(HWND_DESKTOP, top_level, reinterpret_cast<POINT*>(&view_rect), 2);
    TestRecorder::Record(
        "state top_level=" + TestRecorder::Pointer(top_level) + " window_rect=" + Rect(window_rect) +
        " client=" + Rect(client) + " view_rect=" + Rect(view_rect) +
        " view_parent_is_top_level=" + TestRecorder::Number(::GetParent(view) == top_level ? 1 : 0) +
        " visible=" + TestRecorder::Number(::IsWindowVisible(top_level) ? 1 : 0) +
        " focus_on_view=" + TestRecorder::Number(::GetFocus() == view ? 1 : 0));
}

// RegCreateKeyExW opens the key, or creates it if it is missing. Only a failure to open is
// recorded; failures to set or delete the value go unnoticed.
void AfterFirstFrameActions::SetLightTheme(const DWORD* value) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        TestRecorder::Record("theme_write_failed");
        return;
    }
    if (value != nullptr) {
        ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(value),
                         sizeof(*value));
    } else {
        ::RegDeleteValueW(key, L"AppsUseLightTheme");
    }
    ::RegCloseKey(key);
}

} // namespace lumaret::test
