#ifndef LUMARET_TESTS_HOST_WINDOWS_AFTER_FIRST_FRAME_ACTIONS_H
#define LUMARET_TESTS_HOST_WINDOWS_AFTER_FIRST_FRAME_ACTIONS_H

#include <windows.h>

#include <string>

namespace lumaret::test {

// The steps a test asks the test engine to take once the first frame is out, in order, all
// inside the host's own process and on its UI thread:
//   state         record the top-level window's rectangle, client size and visibility, the
//                 view's rectangle and parent, and whether the view has the keyboard focus
//   fontchange    send the top-level window the font-change message and record its answer
//   dpichanged    send it a DPI change to 144 with the suggested rectangle (100,120)-(1700,1020)
//   resize        resize it to 1000 by 700
//   focus_top     put the keyboard focus on the top-level window itself
//   activate      send it the activation message
//   theme_dark / theme_light / theme_unset
//                 set "AppsUseLightTheme" to 0 or 1, or delete it
//   colorization  send it the desktop window manager's colour-scheme change message
//   close         post it the close message
class AfterFirstFrameActions {
public:
    static void Run(HWND view);

private:
    static void RunStep(const std::string& step, HWND view, HWND top_level);
    static void RecordState(HWND view, HWND top_level);
    static void SetLightTheme(const DWORD* value);
};

} // namespace lumaret::test

#endif
