#pragma once

// The wishlist database of a test: a file of its own in a temporary folder, made from a SQL
// script with the sqlite3 tool when one is given, and put in place of DbHelper's.
#include "core/storage/db_helper.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace lumaret::test {

class WishlistDatabase {
public:
    // Without a script DbHelper creates the file on first use.
    explicit WishlistDatabase(const QString& sqlScript = {}) {
        if (!sqlScript.isEmpty()) {
            QFile script(sqlScript);
            script.open(QIODevice::ReadOnly);
            QProcess sqlite;
            sqlite.start(QStringLiteral("sqlite3"), {path()});
            sqlite.write(script.readAll());
            sqlite.closeWriteChannel();
            sqlite.waitForFinished(10000);
            madeWithTool = sqlite.exitStatus() == QProcess::NormalExit && sqlite.exitCode() == 0;
        }
        helper.emplace(path());
        inPlace.emplace(*helper);
    }

    QString path() const { return dir.filePath(QStringLiteral("lumaret.db")); }

    QTemporaryDir dir;
    bool madeWithTool = false;
    std::optional<DbHelper> helper;
    std::optional<ScopedOverride<DbHelper>> inPlace;
};

} // namespace lumaret::test
