#pragma once

#include <QString>

namespace lumaret {

// The folder of the running program: relative project paths are taken from here, never from the
// current directory (a program started from a shortcut or another folder must find its data).
class ProgramFolder {
public:
    static QString path();
    // An absolute path stays as it is; a relative one is joined to the program's folder.
    static QString resolve(const QString& path);
};

} // namespace lumaret
