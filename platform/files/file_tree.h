#pragma once

#include <QString>

#include <functional>

namespace lumaret {

// Measures and deletes folder trees the way `du` and `rm -rf` do: one directory handle per
// folder, names resolved relative to it, links never followed (a link is counted as nothing
// and deleted as a link, never what it points at). Blocking: run it in a worker.
class FileTree {
public:
    // Called for each regular file directly inside the measured folder, with its name and length.
    using TopFileVisitor = std::function<void(const QString& name, qint64 bytes)>;

    // Total length of the regular files below `folder`; 0 when it is missing or not a folder (a
    // link to a folder included). An unreadable part ends the count with the sum so far.
    static qint64 totalBytes(const QString& folder, const TopFileVisitor& onTopFile = {});

    // Deletes `path` with everything below it (a file or a link is simply unlinked). true when
    // nothing is left at `path`.
    static bool remove(const QString& path);
};

} // namespace lumaret
