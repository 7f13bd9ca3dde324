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
    // A book code names a book folder only when it is a safe component that does not start with
    // a dot: names beginning with one at the top of the cache are the cache's own (its scratch
    // folder, an unpack's staging folder), so no code from the service or row of the database
    // can reach them. File names inside a book folder may start with a dot (".0001_B.jpg").
    static bool isBookCode(const QString& code);

    // The folder of one book, or nullopt when the code is not a book code.
    static std::optional<QString> bookFolder(const QString& bookId);
    // code/fileName inside the cache, or nullopt when the code is not a book code or the file
    // name not a safe component.
    static std::optional<QString> filePath(const QString& bookId, const QString& fileName);

    // The folder that holds every file being written or checked before it takes its place in a
    // book folder: "<cache>/.scratch", with one folder per book code inside. A book's own files
    // may have any name, so a scratch file is told by its place, never by its name.
    static QString scratchFolderName() { return QStringLiteral(".scratch"); }
    static QString scratchFolder();
    // A fresh name in the book's scratch folder ("<cache>/.scratch/<code>/<16 hex digits>.part"),
    // the folder created; nullopt when the code is not a book code or the folder cannot be made.
    // Each call gives another name, so work that gave one up never writes under it again.
    static std::optional<QString> newScratchFile(const QString& bookId);

    // The book a file directly inside the cache folder belongs to: "EB1001" for its archive
    // "EB1001.zip", for the archive's scratch name while it downloads ("EB1001.~1a2b3c4d.zip",
    // the HTTP client's temporary name) and for a ".part" file of either.
    static QString bookOfCacheFile(const QString& fileName);
};

} // namespace lumaret
