/*
 * Gives each controller a hidden popup holder window with a visible child view window inside it,
 * and stores the controller pointer in the child's user data before replacing the child's window
 * procedure. RequestFrame only posts a private message, which WindowProc turns into DrawFrame when
 * the message loop delivers it. Every frame records whether the root window is visible. Only the
 * first frame also takes and clears the engine's next-frame callback, calls it, records visibility
 * again and runs the after-first-frame actions. Destroy clears the user data first, so messages
 * that arrive late fall through to default handling.
 */
#include "test_view.h"

#include "after_first_frame_actions.h"
#include "test_recorder.h"

namespace lumaret::test {
namespace {

constexpr const wchar_t kViewClass[] = L"LUMARET_TEST_VIEW";
// Taken from the WM_APP range so it cannot collide with system or common-control messages.
constexpr UINT kFrameMessage = WM_APP + 1;

// Resolves the module that contains this function, which is this DLL rather than the host
// executable; the unchanged refcount means the handle must not be freed.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

void RegisterViewClass() {
    // The class is registered once per process; later Create calls skip registration.
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSW window_class{};
    // The class keeps the default procedure, so the holder window never draws frames; only the
    // child gets TestView::WindowProc, installed in Create.
    window_class.lpfnWndProc = ::DefWindowProcW;
    window_class.hInstance = ThisModule();
    window_class.lpszClassName = kViewClass;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    ::RegisterClassW(&window_class);
    registered = true;
}

} // namespace

bool TestView::Create(LumaretViewController_* controller, int width, int height) {
    RegisterViewClass();
    HINSTANCE module = ThisModule();
    // WS_POPUP without WS_VISIBLE keeps the holder hidden; the child below fills it at the same
    // width and height.
    controller->view.holder = ::CreateWindowExW(0, kViewClass, L"", WS_POPUP, 0, 0, width, height, nullptr,
                                                nullptr, module, nullptr);
    if (controller->view.holder == nullptr) {
        return false;
    }
    controller->view.window = ::CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width,
                                                height, controller->view.holder, nullptr, module, nullptr);
    // If the child fails, the holder stays in the controller for Destroy to remove. On success the
    // controller is stored before the procedure is swapped, so WindowProc finds it from its first
    // message.
    if (controller->view.window == nullptr) {
        return false;
    }
    ::SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    ::SetWindowLongPtrW(controller->view.window, GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(&TestView::WindowProc));
    return true;
}

void TestView::Destroy(LumaretViewController_* controller) {
    // User data is zeroed before destruction, so any frame message handled meanwhile finds no
    // controller and is not drawn.
    if (controller->view.window != nullptr) {
        ::SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, 0);
        ::DestroyWindow(controller->view.window);
        // Clearing the handles lets Destroy run twice and turns later RequestFrame calls into
        // no-ops.
        controller->view.window = nullptr;
    }
    if (controller->view.holder != nullptr) {
        ::DestroyWindow(controller->view.holder);
        controller->view.holder = nullptr;
    }
}

void TestView::RequestFrame(LumaretViewController_* controller) {
    // Each request queues its own message, so three requests give three frames.
    if (controller->view.window != nullptr) {
        ::PostMessageW(controller->view.window, kFrameMessage, 0, 0);
    }
}

LRESULT CALLBACK TestView::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* controller = reinterpret_cast<LumaretViewController_*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kFrameMessage && controller != nullptr) {
        DrawFrame(controller);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void TestView::DrawFrame(LumaretViewController_* controller) {
    LumaretEngine_& engine = controller->engine;
    HWND view = controller->view.window;
    // The root ancestor is the holder for as long as the child stays under it.
    HWND top_level = ::GetAncestor(view, GA_ROOT);
    TestRecorder::Record("frame top_level_visible=" +
                         TestRecorder::Number(::IsWindowVisible(top_level) ? 1 : 0));
    if (engine.first_frame_drawn) {
        return;
    }
    // The flag and the cleared fields are set before the callback runs, so a frame requested from
    // inside it cannot fire it a second time.
    engine.first_frame_drawn = true;
    LumaretVoidCallback callback = engine.next_frame_callback;
    void* user_data = engine.next_frame_user_data;
    engine.next_frame_callback = nullptr;
    engine.next_frame_user_data = nullptr;
    if (callback != nullptr) {
        TestRecorder::Record("next_frame_callback");
        callback(user_data);
    }
    // Recorded after the callback, so comparing the two lines shows whether the callback made the
    // root window visible.
    TestRecorder::Record("after_first_frame top_level_visible=" +
                         TestRecorder::Number(::IsWindowVisible(top_level) ? 1 : 0));
    AfterFirstFrameActions::Run(view);
}

} // namespace lumaret::test
