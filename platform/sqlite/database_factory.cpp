/*
 * Opens a store through open(), which resolves the path, removes what a cut creation left, and
 * then takes one of three paths. A missing store is built under a scratch name and renamed into
 * place. A readable store is upgraded when its stored version is lower. A store that fails the
 * integrity check is closed, set aside through DatabaseFile, and replaced by a fresh store that
 * carries over the rows that still read; this is logged and passed to the process-wide damage
 * reporter. Creation and upgrade each run in one transaction with setVersion, and every connection
 * handed back comes from openFile.
 */
#include "platform/sqlite/database_factory.h"

#include "platform/sqlite/database_file.h"
#include "platform/sqlite/database_salvage.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace lumaret {

namespace {

std::shared_ptr<Database> openFile(const QString& path) {
    sqlite3* handle = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails, so its message is read from that
        // handle before it is closed; with no handle, only the result code can be described.
        const std::string reason = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close_v2(handle);
        throw DatabaseException("sqlite: cannot open " + path.toStdString() + ": " + reason, rc);
    }
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(handle, 5000);
    return std::make_shared<Database>(handle, path);
}

// What makes the store unreadable, or nothing when it reads. Opening succeeds on any file; the
// damage shows at the first read, so every page is read once here. Errors that are not damage (a
// lock held too long, a failing disk) reach the caller: the file may be sound.
std::optional<QString> damageOf(Database& db) {
    try {
        const QList<QVariantMap> problems = db.rawQuery(QStringLiteral("PRAGMA quick_check"));
        // An empty result gives an empty map at index 0, so first is then an empty string.
        const QString first = problems.value(0).value(QStringLiteral("quick_check")).toString();
        // Only a single row reading "ok" counts as sound; otherwise each row describes one
        // problem.
        if (problems.size() == 1 && first == QLatin1String("ok"))
            return std::nullopt;
        // With no text in the first row, a generic reason stands in, so the report never carries
        // an empty reason.
        return first.isEmpty() ? QStringLiteral("the integrity check found problems") : first;
    } catch (const DatabaseException& e) {
        // A busy lock or an I/O error rethrows here, so a file that may be sound is never set
        // aside.
        if (!e.isDamage())
            throw;
        return QString::fromStdString(e.what());
    }
}

DatabaseFactory::DamageReporter& damageReporter() {
    // Built on first use; an empty function means nobody is told of damage.
    static DatabaseFactory::DamageReporter reporter;
    return reporter;
}

} // namespace

void DatabaseFactory::setDamageReporter(DamageReporter reporter) {
    damageReporter() = std::move(reporter);
}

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
    // A relative name goes under the databases folder: "notes.db" becomes "<app
    // data>/databases/notes.db".
    const QString path = QFileInfo(name).isAbsolute() ? name : databasesPath() + QLatin1Char('/') + name;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw DatabaseException("sqlite: cannot create the folder of " + path.toStdString());
    const DatabaseFile file(path);
    // Runs before the existence check, so an empty file left by a cut creation is removed and the
    // store is then built anew.
    file.removeLeftovers();
    if (!QFileInfo::exists(path)) {
        create(file, version, onCreate, {});
        // Opened again because create closes its own connection on the scratch file before the
        // rename.
        return openFile(path);
    }
    auto db = openFile(path);
    const std::optional<QString> damage = damageOf(*db);
    if (!damage) {
        const int current = db->version();
        // A stored version equal to or above the requested one is left untouched.
        if (current < version)
            createOrUpgrade(*db, current, version, onCreate, onUpgrade);
        return db;
    }
    // Closed before the rename so that no connection still holds the file being moved.
    db->close();
    // keptAs is filled before create runs, because create reads the damaged file from that name;
    // rowsCarried stays 0 until create returns.
    DatabaseDamage report{path, file.setAside(), *damage, 0};
    report.rowsCarried = create(file, version, onCreate, report.keptAs);
    qWarning().noquote() << "[Database]" << path << "could not be read (" + *damage + "); it was kept as"
                         << report.keptAs << "and a fresh store carries" << report.rowsCarried
                         << "rows that still read";
    if (damageReporter())
        damageReporter()(report);
    return openFile(path);
}

int DatabaseFactory::create(const DatabaseFile& file, int version, const OnCreate& onCreate,
                            const QString& carryFrom) {
    // Made whole under another name and renamed into place: a power cut leaves no store or a
    // whole one, never a file of the right size that holds nothing.
    const QString scratch = file.scratchPath();
    int carried = 0;
    try {
        auto db = openFile(scratch);
        // Full sync on the scratch store, so each commit is on disk before takeFrom renames it
        // into place.
        db->execute(QStringLiteral("PRAGMA synchronous = FULL"));
        db->transaction([&](Database& d) {
            if (onCreate)
                onCreate(d, version);
            d.setVersion(version);
            // Rows are carried in the same transaction as the schema and version, so the scratch
            // store holds all of them or none.
            if (!carryFrom.isEmpty())
                carried = DatabaseSalvage::carryRows(d, carryFrom);
        });
        db->close();
        file.takeFrom(scratch);
    } catch (...) {
        QFile::remove(scratch);
        for (const QString& side : DatabaseFile::sideFilesOf(scratch))
            QFile::remove(side);
        throw;
    }
    return carried;
}

void DatabaseFactory::createOrUpgrade(Database& db, int current, int version, const OnCreate& onCreate,
                                      const OnUpgrade& onUpgrade) {
    db.transaction([&](Database& d) {
        // A stored version of 0 is treated as a store whose schema was never made, so onCreate
        // runs instead of onUpgrade.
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
