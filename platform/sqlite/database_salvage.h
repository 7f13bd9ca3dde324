#pragma once

#include <QString>

namespace lumaret {

class Database;

// Carries the rows that still read out of a damaged store into a fresh one with the app's schema.
class DatabaseSalvage {
public:
    // For every table of `fresh`, reads the damaged store's table of the same name, as far as
    // SQLite can read it, and inserts the columns both have; a row the fresh table refuses is
    // skipped, a table that cannot be read at all too. The damaged file is opened read-only and
    // never changed. The number of rows carried.
    static int carryRows(Database& fresh, const QString& damagedPath);
};

} // namespace lumaret
