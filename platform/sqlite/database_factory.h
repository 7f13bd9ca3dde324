#pragma once

#include "platform/registry/seam.h"
#include "platform/sqlite/database.h"

#include <functional>
#include <memory>

namespace lumaret {

class DatabaseFile;

// A store SQLite could not read, set aside beside the fresh one that replaced it.
struct DatabaseDamage {
    QString path;   // the store's own file
    QString keptAs; // where the damaged file (and what SQLite kept beside it) now lies
    QString reason; // what SQLite said of it
    int rowsCarried = 0;
};

// Opens database files in the platform's databases folder (<app data>/databases). The process
// default, DatabaseFactory::current(), is the SQLite factory; tests may put another in place
// (ScopedOverride<DatabaseFactory>).
class DatabaseFactory : public Seam<DatabaseFactory> {
public:
    using OnCreate = std::function<void(Database& db, int version)>;
    using OnUpgrade = std::function<void(Database& db, int oldVersion, int newVersion)>;
    using DamageReporter = std::function<void(const DatabaseDamage& damage)>;

    virtual ~DatabaseFactory() = default;

    // Loads the SQLite library once by opening and closing an in-memory database.
    static void loadLibrary();
    // Told once of every damaged store that open() set aside (process-wide; empty: nobody).
    static void setDamageReporter(DamageReporter reporter);

    virtual QString databasesPath() const;
    // Opens (creating when missing) `name` in the databases folder, or an absolute path as given.
    // Runs onCreate for a new file, or onUpgrade when the stored version is lower, in one
    // transaction together with the new version number. A stored version higher than `version`
    // is left as it is. A new file is made whole under a scratch name and then renamed into
    // place. A file SQLite cannot read is set aside beside a fresh store that carries over the
    // rows that still read, and told to the damage reporter; a file that cannot be set aside
    // stays as it is and the opening throws.
    virtual std::shared_ptr<Database> open(const QString& name, int version, const OnCreate& onCreate,
                                           const OnUpgrade& onUpgrade = {});

private:
    // Creates the store at file's name through its scratch name, carrying the rows that still
    // read from a damaged store at carryFrom (when given); the number of rows carried.
    static int create(const DatabaseFile& file, int version, const OnCreate& onCreate,
                      const QString& carryFrom);
    static void createOrUpgrade(Database& db, int current, int version, const OnCreate& onCreate,
                                const OnUpgrade& onUpgrade);

    friend class Seam<DatabaseFactory>;
    static DatabaseFactory& processDefault();
};

} // namespace lumaret
