#pragma once

#include <memory>
#include <utility>

namespace lumaret {

template <class T> class ScopedOverride;

// A platform seam: the one object of kind T that product code talks to (the clock, the database
// factory, the messenger, the image loader, the navigator). current() answers the innermost live
// ScopedOverride<T>, else the process default, which T makes in a private static
// processDefault() (declaring Seam<T> a friend) and keeps for the whole run.
//
// Product services are not seams: they live in the Registry.
template <class T> class Seam {
public:
    static T& current() {
        T* replacement = _override;
        return replacement ? *replacement : T::processDefault();
    }
    static bool isOverridden() { return _override != nullptr; }

private:
    friend class ScopedOverride<T>;
    static inline T* _override = nullptr;
};

// Puts a stand-in in place of T's process default for as long as it lives; its destruction
// restores whatever was in place before, so overrides nest. Borrows the stand-in, or owns it when
// handed a unique_ptr.
template <class T> class [[nodiscard]] ScopedOverride {
public:
    explicit ScopedOverride(T& replacement) : _previous(std::exchange(Seam<T>::_override, &replacement)) {}
    explicit ScopedOverride(std::unique_ptr<T> replacement) : ScopedOverride(*replacement) {
        _owned = std::move(replacement);
    }
    ~ScopedOverride() { Seam<T>::_override = _previous; }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    T* _previous;
    std::unique_ptr<T> _owned;
};

} // namespace lumaret
