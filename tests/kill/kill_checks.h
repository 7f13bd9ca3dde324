#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace lumaret::killtest {

// What must hold after a kill: only whole files under final names, nothing left over once the
// app has started again, and databases that open with every row they acknowledged.
class KillChecks {
public:
    // Files below `folder` (by relative path) under a final name whose bytes are not the ones
    // `expected` names for that path. In a book folder every name is final; in the free-EPUB
    // folder scratch names are left to leftovers().
    static QStringList partialFiles(const QString& folder, const QHash<QString, QByteArray>& expected);

    // What work left in the book cache (anything in its scratch folder, a file beside the book
    // folders, an unpack's staging folder) and in the free-EPUB folder (scratch files).
    static QStringList leftovers(const QString& cacheFolder, const QString& epubFolder);

    // Problems of one database file: an integrity check that is not "ok", a schema version other
    // than `version`, or a value of `column` in `table` from `present` that is missing.
    static QStringList databaseProblems(const QString& file, int version, const QString& table,
                                        const QString& column, const QStringList& present);

    // The entries of a ZIP archive by name (files only).
    static QHash<QString, QByteArray> archiveEntries(const QByteArray& archive);
};

} // namespace lumaret::killtest
