#pragma once

#include <QString>
#include <QStringList>

namespace lumaret {

// The files of one database on disk: the store itself and what SQLite keeps beside it (its
// journal, write-ahead log and shared-memory index), and the scratch name a new store is made
// under. Every step that moves a name waits for the disk before it returns.
class DatabaseFile {
public:
    explicit DatabaseFile(QString path);

    const QString& path() const { return _path; }
    // Where a new store is made before it takes its own name: in the same folder, so that the
    // rename is atomic; the process id keeps two running copies of the app apart.
    QString scratchPath() const;
    // No store at all, or an empty file: a creation that was cut before it wrote anything, with
    // nothing beside it that could hold committed rows.
    bool holdsNothing() const;

    // Removes what a cut creation left under the scratch names and, when the store holds
    // nothing, the empty file and its side files.
    void removeLeftovers() const;
    // Renames the store and its side files to a free name beside them, never over an earlier
    // one; the new name of the store. Throws DatabaseException when a rename fails.
    QString setAside() const;
    // Puts a finished store in `scratch` at this name at once (replacing an empty file there).
    // Throws DatabaseException when the rename fails.
    void takeFrom(const QString& scratch) const;

    // The names SQLite keeps beside a store at `path`.
    static QStringList sideFilesOf(const QString& path);

private:
    QString _path;
};

} // namespace lumaret
