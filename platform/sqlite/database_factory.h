#pragma once

#include "platform/registry/seam.h"
#include "platform/sqlite/database.h"

#include <functional>
#include <memory>

namespace lumaret {

// Opens database files in the platform's databases folder (<app data>/databases). The process
// default, DatabaseFactory::current(), is the SQLite factory; tests may put another in place
// (ScopedOverride<DatabaseFactory>).
class DatabaseFactory : public Seam<DatabaseFactory> {
public:
    using OnCreate = std::function<void(Database& db, int version)>;
    using OnUpgrade = std::function<void(Database& db, int oldVersion, int newVersion)>;

    virtual ~DatabaseFactory() = default;

    // Loads the SQLite library once by opening and closing an in-memory database.
    static void loadLibrary();

    virtual QString databasesPath() const;
    // Opens (creating when missing) `name` in the databases folder, or an absolute path as given.
    // Runs onCreate for a new file, or onUpgrade when the stored version is lower, in one
    // transaction together with the new version number. A stored version higher than `version`
    // is left as it is.
    virtual std::shared_ptr<Database> open(const QString& name, int version, const OnCreate& onCreate,
                                           const OnUpgrade& onUpgrade = {});

private:
    static void createOrUpgrade(Database& db, int current, int version, const OnCreate& onCreate,
                                const OnUpgrade& onUpgrade);

    friend class Seam<DatabaseFactory>;
    static DatabaseFactory& processDefault();
};

} // namespace lumaret
