/*
 * Opens the one connection on first use, through the current factory after loading SQLite, and
 * keeps it until close(); database() returns open() from a coroutine that never suspends.
 */
#include "platform/sqlite/local_database.h"

namespace lumaret {

LocalDatabase::LocalDatabase(Schema schema) : _schema(std::move(schema)) {}

LocalDatabase::~LocalDatabase() = default;

const std::shared_ptr<Database>& LocalDatabase::open() {
    // A failed open throws with _database still empty, so the next call tries again.
    if (!_database) {
        DatabaseFactory::loadLibrary();
        _database = DatabaseFactory::current().open(_schema.fileName, _schema.version, _schema.onCreate,
                                                    _schema.onUpgrade);
    }
    return _database;
}

QCoro::Task<std::shared_ptr<Database>> LocalDatabase::database() {
    co_return open();
}

void LocalDatabase::close() {
    if (_database)
        _database->close();
    _database.reset();
}

} // namespace lumaret
