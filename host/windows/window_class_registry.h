#ifndef LUMARET_HOST_WINDOWS_WINDOW_CLASS_REGISTRY_H
#define LUMARET_HOST_WINDOWS_WINDOW_CLASS_REGISTRY_H

namespace lumaret {

// Knows whether the main window class is registered with the system. Created on first use and
// kept for the rest of the run.
class WindowClassRegistry {
public:
    static WindowClassRegistry& Instance();

    // Registers the class when it is not registered yet and returns its name.
    const wchar_t* GetWindowClass();
    // Unregisters the class (the last window object is gone) and clears the flag.
    void UnregisterWindowClass();

    bool class_registered() const { return class_registered_; }

private:
    WindowClassRegistry() = default;

    bool class_registered_ = false;
};

} // namespace lumaret

#endif
