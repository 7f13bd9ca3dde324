#ifndef LUMARET_TESTS_HOST_WINDOWS_TEST_VIEW_H
#define LUMARET_TESTS_HOST_WINDOWS_TEST_VIEW_H

#include "test_engine_objects.h"

namespace lumaret::test {

// The test engine's view: a real child window that "draws" a frame on the event loop after each
// redraw request and fires the engine's next-frame callback after the first one.
class TestView {
public:
    static bool Create(LumaretViewController_* controller, int width, int height);
    static void Destroy(LumaretViewController_* controller);
    // Asks for a frame; it is drawn from the message loop, never inside this call.
    static void RequestFrame(LumaretViewController_* controller);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void DrawFrame(LumaretViewController_* controller);
};

} // namespace lumaret::test

#endif
