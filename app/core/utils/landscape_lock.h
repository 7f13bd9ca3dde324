#pragma once

namespace lumaret {

// The reader's one process-wide landscape flag: set while a reading page is open with a book shown
// landscape-only (one page at a time, no zoom), cleared when that page closes. Read by the page-flip
// view and the reader's screens. UI thread only.
class LandscapeLock {
public:
    static bool landscapeLocked() { return _locked; }
    static void setLandscapeLocked(bool locked) { _locked = locked; }

private:
    static inline bool _locked = false;
};

} // namespace lumaret
