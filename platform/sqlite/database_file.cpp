/*
 * Manages the files of one store on disk with POSIX calls, so that each change of a name is atomic
 * and reaches the disk. Each rename uses rename(2), which replaces its target in one step, and is
 * followed by an fsync of the folder so that the new name survives a power cut. setAside first
 * picks a name not used by any earlier set, then moves the side files and finally the store.
 * takeFrom syncs the finished scratch file before it takes the store's name.
 */
#include "platform/sqlite/database_file.h"

#include "platform/sqlite/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace lumaret {

namespace {

const QString kScratchMark = QStringLiteral(".creating-");
const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};

void syncToDisk(const QString& path) {
    // Opening read-only also works for a folder, so the same routine can sync a folder's entries.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFolderOf(const QString& path) {
    syncToDisk(QFileInfo(path).absolutePath());
}

// rename(2) rather than QFile::rename, which copies when it cannot rename and refuses to replace.
bool renameFile(const QString& from, const QString& to, QString* error) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// A name counts as taken when the store or any of its side files exists, so kept side files never
// land on an earlier set.
bool anyExists(const QString& path) {
    if (QFileInfo::exists(path))
        return true;
    for (const QString& side : DatabaseFile::sideFilesOf(path)) {
        if (QFileInfo::exists(side))
            return true;
    }
    return false;
}

} // namespace

DatabaseFile::DatabaseFile(QString path) : _path(std::move(path)) {}

QStringList DatabaseFile::sideFilesOf(const QString& path) {
    QStringList sides;
    for (const char* suffix : kSideSuffixes)
        sides << path + QLatin1String(suffix);
    return sides;
}

QString DatabaseFile::scratchPath() const {
    // For example, "/data/notes.db" run by process 1234 gives "/data/notes.db.creating-1234".
    return _path + kScratchMark + QString::number(QCoreApplication::applicationPid());
}

bool DatabaseFile::holdsNothing() const {
    // A write-ahead log can hold every committed row of a store whose own file is still empty.
    const QFileInfo log(_path + QStringLiteral("-wal"));
    // A 0-byte store with no log, or with a 0-byte log, holds nothing; a 0-byte store beside a 32
    // KB log still holds rows.
    return QFileInfo(_path).size() == 0 && (!log.exists() || log.size() == 0);
}

void DatabaseFile::removeLeftovers() const {
    const QFileInfo store(_path);
    const QString scratchPrefix = store.fileName() + kScratchMark;
    const QDir folder = store.absoluteDir();
    // The pattern matches the scratch name of any process id; Hidden also lets a store whose name
    // starts with a dot match.
    for (const QString& name :
         folder.entryList({scratchPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
    if (!holdsNothing())
        return;
    QFile::remove(_path);
    for (const QString& side : sideFilesOf(_path))
        QFile::remove(side);
}

QString DatabaseFile::setAside() const {
    QString kept = _path + QStringLiteral(".damaged");
    // When "notes.db.damaged" is taken, the loop tries "notes.db.damaged-2", then "-3", and so on.
    for (int n = 2; anyExists(kept); ++n)
        kept = _path + QStringLiteral(".damaged-%1").arg(n);
    QString error;
    // The side files first: a journal left at the store's name would be played into the fresh
    // store that takes the name.
    const QStringList sides = sideFilesOf(_path);
    const QStringList keptSides = sideFilesOf(kept);
    // Both lists come from the same suffix table, so index i pairs files that have the same
    // suffix.
    for (qsizetype i = 0; i < sides.size(); ++i) {
        if (QFileInfo::exists(sides[i]) && !renameFile(sides[i], keptSides[i], &error))
            throw DatabaseException("sqlite: " + QFileInfo(sides[i]).fileName().toStdString() +
                                    " cannot be set aside: " + error.toStdString());
    }
    if (!renameFile(_path, kept, &error))
        throw DatabaseException("sqlite: the damaged " + QFileInfo(_path).fileName().toStdString() +
                                " cannot be set aside: " + error.toStdString());
    syncFolderOf(_path);
    return kept;
}

void DatabaseFile::takeFrom(const QString& scratch) const {
    // The contents are synced before the rename, so the store's name never points at data that is
    // not yet on disk.
    syncToDisk(scratch);
    QString error;
    if (!renameFile(scratch, _path, &error))
        throw DatabaseException("sqlite: the new " + QFileInfo(_path).fileName().toStdString() +
                                " cannot take its name: " + error.toStdString());
    syncFolderOf(_path);
}

} // namespace lumaret
