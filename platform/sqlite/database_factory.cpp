#include "platform/sqlite/database_factory.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace lumaret {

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
        db->transaction([&](Database& d) {
            if (current == 0) {
                if (onCreate)
                    onCreate(d, version);
            } else if (onUpgrade) {
                onUpgrade(d, current, version);
            }
            d.setVersion(version);
        });
    }
    return db;
}

} // namespace lumaret
