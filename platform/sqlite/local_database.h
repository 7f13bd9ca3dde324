#pragma once

#include "platform/sqlite/database.h"
#include "platform/sqlite/database_factory.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

// One database file of the app, opened on first use through DatabaseFactory::current() and then
// kept open: the file name, the schema version and the create and upgrade steps are the
// subclass's, the one connection and its lazy opening are here. UI thread only; a failure to open
// reaches the caller of the operation that opened.
class LocalDatabase {
public:
    struct Schema {
        QString fileName; // inside the databases folder, or an absolute path
        int version = 1;
        DatabaseFactory::OnCreate onCreate;
        DatabaseFactory::OnUpgrade onUpgrade;
    };

    explicit LocalDatabase(Schema schema);
    virtual ~LocalDatabase();
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    const QString& fileName() const { return _schema.fileName; }
    int version() const { return _schema.version; }
    bool isOpen() const { return _database != nullptr; }

    // The one connection; the first call loads SQLite and opens (creates or upgrades) the file.
    QCoro::Task<std::shared_ptr<Database>> database();
    // Closes the connection; the next operation opens the file again.
    void close();

protected:
    // Opening is synchronous on this thread, so callers arriving together get the same connection.
    const std::shared_ptr<Database>& open();

private:
    Schema _schema;
    std::shared_ptr<Database> _database;
};

} // namespace lumaret
