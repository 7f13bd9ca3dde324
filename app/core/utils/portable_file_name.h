#pragma once

#include <QString>

namespace lumaret {

// Whether a name from the service may become a file name: one that exists on every desktop system
// the app runs on, checked before anything is asked or written. Windows is the strictest: none of
// <>:"/\|?*, no control character, no trailing dot or space, no device name (CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM1–COM9, COM¹–COM³, LPT1–LPT9, LPT¹–LPT³, in any case, with or without an
// extension). The length leaves room for the scratch mark a download adds beside the name, within
// the 255 bytes (UTF-8) or units (UTF-16) a name may have.
class PortableFileName {
public:
    static constexpr int kMaxBytes = 240;

    static bool isPortable(const QString& name);
};

} // namespace lumaret
