#include "platform/sqlite/database_factory.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace lumaret {

namespace {

// Puts a new database file and its name in the folder on the disk, off the calling thread.
void syncToDiskInBackground(const QString& path) {
    QThreadPool::globalInstance()->start(
        [file = QFile::encodeName(path), folder = QFile::encodeName(QFileInfo(path).absolutePath())] {
            for (const QByteArray& name : {file, folder}) {
                const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    ::fsync(fd);
                    ::close(fd);
                }
            }
        });
}

} // namespace

void DatabaseFactory::loadLibrary() {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        throw DatabaseException(std::string("sqlite: cannot open an in-memory database: ") +
                                sqlite3_errstr(rc));
}

DatabaseFactory& DatabaseFactory::processDefault() {
    static DatabaseFactory sqlite;
    return sqlite;
}

QString DatabaseFactory::databasesPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/databases");
}

std::shared_ptr<Database> DatabaseFactory::open(const QString& name, int version, const OnCreate& onCreate,
                                                const OnUpgrade& onUpgrade) {
    const QString path = QFileInfo(name).isAbsolute() ? name : databasesPath() + QLatin1Char('/') + name;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw DatabaseException("sqlite: cannot create the folder of " + path.toStdString());
    // A file that is not there yet, or empty, holds nothing of the user's.
    const bool newFile = QFileInfo(path).size() == 0;
    sqlite3* handle = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string reason = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close_v2(handle);
        throw DatabaseException("sqlite: cannot open " + path.toStdString() + ": " + reason);
    }
    sqlite3_busy_timeout(handle, 5000);
    auto db = std::make_shared<Database>(handle, path);
    const int current = db->version();
    if (current < version) {
        // Creating the tables of a new file waits for no disk sync: a first start creates its
        // databases before its first screen, and the file holds nothing of the user's yet. A
        // killed process leaves an empty file or a hot journal, which the next opening rolls back
        // and creates again; the file is put on the disk in the background right after. Every
        // later write, an upgrade's too, waits for the disk as before (the connection's own level).
        const bool quickCreate = newFile && current == 0;
        const qint64 synchronous = db->firstIntValue(QStringLiteral("PRAGMA synchronous")).value_or(2);
        if (quickCreate)
            db->execute(QStringLiteral("PRAGMA synchronous = OFF"));
        createOrUpgrade(*db, current, version, onCreate, onUpgrade);
        if (quickCreate) {
            db->execute(QStringLiteral("PRAGMA synchronous = ") + QString::number(synchronous));
            syncToDiskInBackground(path);
        }
    }
    return db;
}

void DatabaseFactory::createOrUpgrade(Database& db, int current, int version, const OnCreate& onCreate,
                                      const OnUpgrade& onUpgrade) {
    db.transaction([&](Database& d) {
        if (current == 0) {
            if (onCreate)
                onCreate(d, version);
        } else if (onUpgrade) {
            onUpgrade(d, current, version);
        }
        d.setVersion(version);
    });
}

} // namespace lumaret
