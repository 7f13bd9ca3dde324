#pragma once

#include <QString>

#include <optional>

namespace lumaret {

// Where the book cache lives: a folder of its own under the application-data location (never the
// user's Documents folder itself, so upkeep can only ever measure and delete our own files).
// Also the one gate through which service-supplied names become path components.
class BookCacheLocation {
public:
    // Resolved once per run: "<app data>/book_cache", else "<temp>/lumaret_book_cache", created
    // with its parents. Empty only when no candidate could be created.
    static QString directory();

    // A book code or file name is usable as a path component only when it is one non-empty
    // segment without '/', '\', NUL, and is not "." or "..".
    static bool isSafeComponent(const QString& name);

    // The folder of one book, or nullopt when the code is not a safe component.
    static std::optional<QString> bookFolder(const QString& bookId);
    // code/fileName inside the cache, or nullopt when either is not a safe component.
    static std::optional<QString> filePath(const QString& bookId, const QString& fileName);

    // The suffix of files that are still being written or checked; never a cache hit.
    static QString temporarySuffix() { return QStringLiteral(".part"); }

    // The book a file directly inside the cache folder belongs to: "EB1001" for its archive
    // "EB1001.zip", for the archive's scratch name while it downloads ("EB1001.~1a2b3c4d.zip",
    // the HTTP client's temporary name) and for a ".part" file of either.
    static QString bookOfCacheFile(const QString& fileName);

    // A name that only unfinished work writes: a ".part" file, or the HTTP client's scratch
    // name for a file being downloaded ("tconfig.~1a2b3c4d.fcover"). Never a finished file.
    static bool isScratchFile(const QString& fileName);
};

} // namespace lumaret
