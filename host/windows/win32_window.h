#ifndef LUMARET_HOST_WINDOWS_WIN32_WINDOW_H
#define LUMARET_HOST_WINDOWS_WIN32_WINDOW_H

#include <windows.h>

#include <string>

namespace lumaret {

// The number of live Win32Window objects; the window class is unregistered when it drops to 0.
extern int open_window_count;

// A top-level window that follows the monitor's DPI and the system's light or dark frame, and
// hosts one child content window filling its client area.
class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
        Point(unsigned int x, unsigned int y) : x(x), y(y) {}
    };

    struct Size {
        unsigned int width;
        unsigned int height;
        Size(unsigned int width, unsigned int height) : width(width), height(height) {}
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the native window, hidden, at origin and size given in logical pixels and scaled
    // for the DPI of the monitor nearest to the origin. Returns false when the window or what
    // OnCreate builds in it cannot be made.
    bool CreateNativeWindow(const std::wstring& title, const Point& origin, const Size& size);
    // Shows the window normally. Returns false when there is no native window.
    bool ShowNativeWindow();
    // Destroys the native window, if any; unregisters the window class after the last object.
    void DestroyNativeWindow();

    // Makes content a child of this window filling the client area, with the keyboard focus.
    void AttachContentView(HWND content);
    // When set, destroying the native window ends the message loop.
    void SetQuitWhenClosed(bool quit_when_closed);
    // The client rectangle of the native window.
    RECT ContentBounds() const;

    HWND window_handle() const { return window_handle_; }
    HWND child_content() const { return child_content_; }

    // The registered window procedure of the class.
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) noexcept;

protected:
    // Virtual slots, in this order after the destructor.
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    // Called once the native window exists; false makes creation fail.
    virtual bool OnCreate();
    // Called when the native window is being destroyed.
    virtual void OnDestroyed();

private:
    // Sets the dark frame when the system asks applications to be dark, the light one otherwise;
    // changes nothing when the setting cannot be read.
    static void ApplySystemTheme(HWND window);
    // Lets the system scale the non-client area for the monitor's DPI where it offers that.
    static void EnableNonClientScaling(HWND window);
    static Win32Window* GetThisFromHandle(HWND window) noexcept;

    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
    bool quit_when_closed_ = false;
};

} // namespace lumaret

#endif
