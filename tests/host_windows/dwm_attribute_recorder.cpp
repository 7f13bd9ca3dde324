// Stands in for the desktop window manager's dwmapi.dll in the test runs (wine's draws no dark
// frame, so its answer cannot be seen): records every window attribute the host sets.
#include <windows.h>

#include "test_recorder.h"

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD value_size) {
    using lumaret::test::TestRecorder;
    std::string line = "dwm_set_window_attribute window=" + TestRecorder::Pointer(window) +
                       " attribute=" + TestRecorder::Number(attribute) +
                       " size=" + TestRecorder::Number(value_size);
    if (value != nullptr && value_size == sizeof(BOOL)) {
        line += " value=" + TestRecorder::Number(*static_cast<const BOOL*>(value));
    }
    TestRecorder::Record(line);
    return S_OK;
}
