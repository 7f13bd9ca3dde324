/*
 * Wraps one SQLite connection behind Qt types. Every call goes through withStatement, which
 * prepares the SQL, checks the argument count, binds the QVariants and hands the statement on.
 * runStatement steps the statement, turns each row into a map keyed by column name and returns the
 * change count. insert, update, remove and query build SQL from checked identifiers with ?
 * placeholders for values. transaction nests through savepoints using a depth counter.
 */
#include "platform/sqlite/database.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace lumaret {

namespace {

void checkIdentifier(const QString& name) {
    // Table and column names are spliced into the SQL text. Only a letter or underscore followed
    // by letters, digits and underscores passes, so "my table" or "a;b" throws.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw DatabaseException("database: not a plain identifier: " + name.toStdString());
}

QString conflictClause(ConflictAlgorithm c) {
    switch (c) {
    case ConflictAlgorithm::Abort:
        return {};
    case ConflictAlgorithm::Replace:
        return QStringLiteral(" OR REPLACE");
    case ConflictAlgorithm::Ignore:
        return QStringLiteral(" OR IGNORE");
    case ConflictAlgorithm::Fail:
        return QStringLiteral(" OR FAIL");
    case ConflictAlgorithm::Rollback:
        return QStringLiteral(" OR ROLLBACK");
    }
    return {};
}

void bindValue(sqlite3_stmt* stmt, int index, const QVariant& v) {
    // Both an invalid and a null QVariant bind as SQL NULL.
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    // Booleans become 0 or 1, and every listed integer type binds as a 64-bit integer. Any other
    // type, such as a date, binds as its string form in UTF-8.
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array dies when this
        // function returns.
        sqlite3_bind_blob64(stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text64(stmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int column) {
    // Integers always come back as qint64, and SQL NULL comes back as an invalid QVariant.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                          sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    default:
        return QVariant();
    }
}

} // namespace

bool DatabaseException::isDamage() const {
    // Only the low byte, the primary result code, is compared, so extended codes for a corrupt
    // file or a file that is not a database also count as damage.
    return (_code & 0xff) == SQLITE_CORRUPT || (_code & 0xff) == SQLITE_NOTADB;
}

Database::Database(sqlite3* handle, QString path) : _handle(handle), _path(std::move(path)) {}

Database::~Database() {
    close();
}

void Database::close() {
    if (_handle) {
        // Clearing the handle lets close run again from the destructor without effect. Later
        // statements then throw "database: closed".
        sqlite3_close_v2(_handle);
        _handle = nullptr;
    }
}

void Database::fail(const QString& what, int code) const {
    // With a handle, the connection's latest error message is used; without one, SQLite's generic
    // text for the code is used.
    const char* message = _handle ? sqlite3_errmsg(_handle) : sqlite3_errstr(code);
    throw DatabaseException(
        QStringLiteral("%1: %2 (%3)").arg(what, QString::fromUtf8(message)).arg(code).toStdString(), code);
}

void Database::withStatement(const QString& sql, const QVariantList& args,
                             const std::function<void(sqlite3_stmt*)>& use) {
    if (!_handle)
        throw DatabaseException("database: closed");
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v2(_handle, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("prepare"), rc);
    // The guard finalizes the statement on every exit, including the exceptions thrown below and
    // any thrown from use.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    // A mismatch throws before anything is bound, for example two ? marks with three arguments.
    if (sqlite3_bind_parameter_count(stmt) != args.size())
        throw DatabaseException(QStringLiteral("database: %1 parameters expected, %2 given")
                                    .arg(sqlite3_bind_parameter_count(stmt))
                                    .arg(args.size())
                                    .toStdString());
    for (int i = 0; i < args.size(); ++i)
        bindValue(stmt, i + 1, args.at(i));
    use(stmt);
}

int Database::runStatement(const QString& sql, const QVariantList& args,
                           const std::function<void(const QVariantMap&)>& onRow) {
    withStatement(sql, args, [&](sqlite3_stmt* stmt) {
        const int columns = sqlite3_column_count(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // Without a row callback, the rows are still stepped through but not converted.
            if (!onRow)
                continue;
            QVariantMap row;
            for (int c = 0; c < columns; ++c)
                row.insert(QString::fromUtf8(sqlite3_column_name(stmt, c)), columnValue(stmt, c));
            onRow(row);
        }
        // Any result other than DONE, such as a constraint violation, throws.
        if (rc != SQLITE_DONE)
            fail(QStringLiteral("step"), rc);
    });
    // This counts the rows changed by the most recent completed insert, update or delete on the
    // connection, so for a SELECT it reports what an earlier write left.
    return sqlite3_changes(_handle);
}

int Database::version() {
    return static_cast<int>(firstIntValue(QStringLiteral("PRAGMA user_version")).value_or(0));
}

void Database::setVersion(int version) {
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void Database::execute(const QString& sql, const QVariantList& args) {
    runStatement(sql, args, {});
}

qint64 Database::insert(const QString& table, const QVariantMap& values, ConflictAlgorithm conflict) {
    checkIdentifier(table);
    QStringList names;
    QStringList marks;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        checkIdentifier(it.key());
        names << it.key();
        marks << QStringLiteral("?");
        args << it.value();
    }
    // An empty map still inserts one row, using each column's default.
    const QString sql =
        names.isEmpty()
            ? QStringLiteral("INSERT%1 INTO %2 DEFAULT VALUES").arg(conflictClause(conflict), table)
            : QStringLiteral("INSERT%1 INTO %2 (%3) VALUES (%4)")
                  .arg(conflictClause(conflict), table, names.join(','), marks.join(','));
    const int changed = runStatement(sql, args, {});
    // Returns 0 when nothing was inserted, such as a row dropped by OR IGNORE, rather than the
    // rowid of an earlier insert.
    return changed > 0 ? sqlite3_last_insert_rowid(_handle) : 0;
}

int Database::update(const QString& table, const QVariantMap& values, const QString& where,
                     const QVariantList& whereArgs, ConflictAlgorithm conflict) {
    checkIdentifier(table);
    // With no columns to set there is no valid UPDATE, so nothing runs and 0 is returned.
    if (values.isEmpty())
        return 0;
    QStringList sets;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        checkIdentifier(it.key());
        sets << it.key() + QStringLiteral(" = ?");
        args << it.value();
    }
    QString sql = QStringLiteral("UPDATE%1 %2 SET %3").arg(conflictClause(conflict), table, sets.join(','));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // The WHERE arguments follow the SET values, matching the order of the ? marks in the text.
    args += whereArgs;
    return runStatement(sql, args, {});
}

int Database::remove(const QString& table, const QString& where, const QVariantList& whereArgs) {
    checkIdentifier(table);
    // With an empty where, every row of the table is deleted.
    QString sql = QStringLiteral("DELETE FROM ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return runStatement(sql, whereArgs, {});
}

QList<QVariantMap> Database::query(const QString& table, const QueryOptions& options) {
    checkIdentifier(table);
    for (const QString& c : options.columns)
        checkIdentifier(c);
    QString sql = QStringLiteral("SELECT ");
    if (options.distinct)
        sql += QStringLiteral("DISTINCT ");
    sql += options.columns.isEmpty() ? QStringLiteral("*") : options.columns.join(',');
    sql += QStringLiteral(" FROM ") + table;
    if (!options.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + options.where;
    if (!options.orderBy.isEmpty()) {
        // orderBy must be a comma-separated list of plain column names. Each name may be followed
        // by ASC or DESC, written all upper or all lower case, so "name DESC, id" passes.
        static const QRegularExpression order(
            QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+(ASC|DESC|asc|desc))?(\\s*,\\s*[A-Za-z_][A-Za-z0-"
                           "9_]*(\\s+(ASC|DESC|asc|desc))?)*\\s*$"));
        if (!order.match(options.orderBy).hasMatch())
            throw DatabaseException("database: bad order: " + options.orderBy.toStdString());
        sql += QStringLiteral(" ORDER BY ") + options.orderBy;
    }
    QVariantList args = options.whereArgs;
    // An offset without a limit is ignored, since SQLite accepts OFFSET only after LIMIT.
    if (options.limit) {
        sql += QStringLiteral(" LIMIT ?");
        args << *options.limit;
        if (options.offset) {
            sql += QStringLiteral(" OFFSET ?");
            args << *options.offset;
        }
    }
    QList<QVariantMap> rows;
    runStatement(sql, args, [&rows](const QVariantMap& row) { rows.append(row); });
    return rows;
}

QList<QVariantMap> Database::rawQuery(const QString& sql, const QVariantList& args) {
    QList<QVariantMap> rows;
    runStatement(sql, args, [&rows](const QVariantMap& row) { rows.append(row); });
    return rows;
}

void Database::forEachRow(const QString& sql, const std::function<void(const QVariantMap&)>& use,
                          const QVariantList& args) {
    runStatement(sql, args, use);
}

std::optional<qint64> Database::firstIntValue(const QString& sql, const QVariantList& args) {
    std::optional<qint64> first;
    withStatement(sql, args, [&](sqlite3_stmt* stmt) {
        // Only the first column of the first row is read. No row, no column or a NULL value leaves
        // the result empty.
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_count(stmt) > 0 &&
            sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            first = sqlite3_column_int64(stmt, 0);
    });
    return first;
}

void Database::transaction(const std::function<void(Database&)>& work) {
    // Nested calls join the outer transaction through a savepoint.
    const QString savepoint = QStringLiteral("sp%1").arg(_transactionDepth);
    // BEGIN IMMEDIATE takes the write lock at the start rather than at the first write.
    execute(_transactionDepth == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                                   : QStringLiteral("SAVEPOINT ") + savepoint);
    ++_transactionDepth;
    try {
        work(*this);
    } catch (...) {
        // The depth drops before the rollback, so the check chooses between ending the outermost
        // transaction and undoing this call's savepoint. The exception is then rethrown to the
        // caller.
        --_transactionDepth;
        if (_transactionDepth == 0)
            execute(QStringLiteral("ROLLBACK"));
        else {
            // ROLLBACK TO undoes this level's work but leaves the savepoint open, so it is
            // released afterwards and the outer transaction keeps running.
            execute(QStringLiteral("ROLLBACK TO ") + savepoint);
            execute(QStringLiteral("RELEASE ") + savepoint);
        }
        throw;
    }
    --_transactionDepth;
    // On success the outermost call commits, and an inner call releases its savepoint, which folds
    // its work into the enclosing transaction.
    execute(_transactionDepth == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepoint);
}

} // namespace lumaret
