#include <windows.h>

#include <objbase.h>

#include <memory>

#include "engine_project.h"
#include "engine_window.h"
#include "utils.h"

int APIENTRY wWinMain(_In_ HINSTANCE /*instance*/, _In_opt_ HINSTANCE /*previous*/,
                      _In_ wchar_t* /*command_line*/, _In_ int /*show_command*/) {
    // Diagnostics go to the parent's console; a debugger without one gets a console of its own.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
        lumaret::OpenDebugConsole();
    }

    // The engine and the plug-ins use COM on this, the UI thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    lumaret::EngineProject project(L"data");
    project.set_entrypoint_arguments(lumaret::CommandLineArgumentsUtf8());

    auto window = std::make_unique<lumaret::EngineWindow>(project);
    const lumaret::Win32Window::Point origin(10, 10);
    const lumaret::Win32Window::Size size(1280, 720);
    if (!window->CreateNativeWindow(L"lumaret", origin, size)) {
        // COM stays initialised on this path: the process ends right away.
        window.reset();
        return EXIT_FAILURE;
    }
    window->SetQuitWhenClosed(true);

    MSG message;
    while (true) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            break;
        }
        if (got == -1) {
            // A failed read is not the quit message: keep serving the window.
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    window.reset();
    return EXIT_SUCCESS;
}
