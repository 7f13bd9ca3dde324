#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace lumaret {

class DatabaseException : public std::runtime_error {
public:
    explicit DatabaseException(const std::string& what, int code = 0)
        : std::runtime_error(what), _code(code) {}

    // SQLite's primary result code, or 0 when the fault was found by our own code.
    int code() const { return _code; }
    // SQLite cannot read the file as a database (damaged, cut short, or not one at all): waiting
    // or trying again changes nothing.
    bool isDamage() const;

private:
    int _code;
};

enum class ConflictAlgorithm { Abort, Replace, Ignore, Fail, Rollback };

struct QueryOptions {
    QStringList columns; // empty: every column
    QString where;       // with ? placeholders only
    QVariantList whereArgs;
    QString orderBy; // column names and ASC/DESC from our own code
    std::optional<int> limit;
    std::optional<int> offset;
    bool distinct = false;
};

// One open SQLite database. Values are always bound as parameters; table and column names come
// from our own code and are checked to be plain identifiers. Not thread-safe: use it on one thread.
class Database {
public:
    // Takes ownership of the handle.
    Database(sqlite3* handle, QString path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return _path; }
    int version();
    void setVersion(int version);

    void execute(const QString& sql, const QVariantList& args = {});
    // The new row id.
    qint64 insert(const QString& table, const QVariantMap& values,
                  ConflictAlgorithm conflict = ConflictAlgorithm::Abort);
    // The number of changed rows.
    int update(const QString& table, const QVariantMap& values, const QString& where = {},
               const QVariantList& whereArgs = {}, ConflictAlgorithm conflict = ConflictAlgorithm::Abort);
    int remove(const QString& table, const QString& where = {}, const QVariantList& whereArgs = {});
    QList<QVariantMap> query(const QString& table, const QueryOptions& options = {});
    QList<QVariantMap> rawQuery(const QString& sql, const QVariantList& args = {});
    // Hands each result row over as it is read, so that the rows before a failing step are
    // already the caller's when the failure is thrown.
    void forEachRow(const QString& sql, const std::function<void(const QVariantMap&)>& use,
                    const QVariantList& args = {});
    // The first column of the first row as an integer, or nullopt when there is none (or NULL).
    std::optional<qint64> firstIntValue(const QString& sql, const QVariantList& args = {});

    // Runs work inside one transaction: committed when it returns, rolled back when it throws.
    void transaction(const std::function<void(Database&)>& work);

    void close();
    bool isOpen() const { return _handle != nullptr; }

private:
    void withStatement(const QString& sql, const QVariantList& args,
                       const std::function<void(sqlite3_stmt*)>& use);
    int runStatement(const QString& sql, const QVariantList& args,
                     const std::function<void(const QVariantMap&)>& onRow);
    [[noreturn]] void fail(const QString& what, int code) const;

    sqlite3* _handle;
    QString _path;
    int _transactionDepth = 0;
};

} // namespace lumaret
