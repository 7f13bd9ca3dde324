#include "platform/sqlite/database_salvage.h"

#include "platform/sqlite/database.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <memory>

namespace lumaret {

namespace {

// Immutable: SQLite takes no lock and plays no journal into the file, so its bytes stay as kept.
std::unique_ptr<Database> openReadOnly(const QString& path) {
    const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(uri.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(handle);
        return nullptr;
    }
    auto db = std::make_unique<Database>(handle, path);
    // A file shorter than its header says is refused whole unless the schema is "writable"; with
    // it the pages that are there read as they are (nothing is written: the file is read-only).
    db->execute(QStringLiteral("PRAGMA writable_schema = ON"));
    return db;
}

QString quoted(const QString& name) {
    QString inner = name;
    return QLatin1Char('"') + inner.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QStringList columnsOf(Database& db, const QString& table) {
    QStringList names;
    for (const QVariantMap& column : db.rawQuery(QStringLiteral("PRAGMA table_info(") + quoted(table) + ')'))
        names << column.value(QStringLiteral("name")).toString();
    return names;
}

int carryTable(Database& fresh, Database& damaged, const QString& table) {
    const QStringList kept = columnsOf(damaged, table);
    QStringList common;
    for (const QString& column : columnsOf(fresh, table)) {
        if (kept.contains(column))
            common << column;
    }
    if (common.isEmpty())
        return 0;
    QStringList names;
    QStringList marks;
    for (const QString& column : common) {
        names << quoted(column);
        marks << QStringLiteral("?");
    }
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(names.join(','), quoted(table));
    const QString insert = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                               .arg(quoted(table), names.join(','), marks.join(','));
    int carried = 0;
    try {
        damaged.forEachRow(select, [&](const QVariantMap& row) {
            QVariantList values;
            for (const QString& column : common)
                values << row.value(column);
            try {
                fresh.execute(insert, values);
                // A row the table refuses (a repeated key, a NULL where none belongs) is ignored.
                carried +=
                    static_cast<int>(fresh.firstIntValue(QStringLiteral("SELECT changes()")).value_or(0));
            } catch (const DatabaseException& e) {
                qWarning().noquote() << "[Database] a row of" << table << "was not carried over:" << e.what();
            }
        });
    } catch (const DatabaseException& e) {
        // The rest of the table lies beyond what SQLite can read.
        qWarning().noquote() << "[Database] reading" << table << "stopped after" << carried
                             << "rows:" << e.what();
    }
    return carried;
}

} // namespace

int DatabaseSalvage::carryRows(Database& fresh, const QString& damagedPath) {
    const std::unique_ptr<Database> damaged = openReadOnly(damagedPath);
    if (!damaged)
        return 0;
    try {
        // SQLite reads the whole schema before any table: without it nothing reads.
        damaged->execute(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"));
    } catch (const DatabaseException& e) {
        qWarning().noquote() << "[Database] nothing of" << QFileInfo(damagedPath).fileName()
                             << "reads:" << e.what();
        return 0;
    }
    int carried = 0;
    const QList<QVariantMap> tables = fresh.rawQuery(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    for (const QVariantMap& table : tables) {
        const QString name = table.value(QStringLiteral("name")).toString();
        try {
            carried += carryTable(fresh, *damaged, name);
        } catch (const DatabaseException& e) {
            qWarning().noquote() << "[Database] table" << name << "of" << QFileInfo(damagedPath).fileName()
                                 << "could not be read:" << e.what();
        }
    }
    return carried;
}

} // namespace lumaret
