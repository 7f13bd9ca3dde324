#pragma once

#include "platform/registry/seam.h"
#include "platform/sqlite/local_database.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace lumaret {

// The wishlist database "lumaret.db" (schema version 1, one table `interested_books`), opened on
// first use and then kept open: DbHelper::instance(). Tests put one over a file of their own in
// place with ScopedOverride<DbHelper>. Database errors reach the caller as DatabaseException.
class DbHelper : public LocalDatabase, public Seam<DbHelper> {
public:
    static constexpr int kVersion = 1;

    explicit DbHelper(QString fileName = QStringLiteral("lumaret.db"));

    static DbHelper& instance() { return current(); }

    // Every row, newest first; rows of the same second in reverse order of adding.
    QCoro::Task<QList<QVariantMap>> queryAllInterestedBooks();
    // −1 when a row with the same book_id exists (whoever added it), else the new row id. One
    // statement, so two adds of the same book never both insert.
    QCoro::Task<qint64> insertInterestedBook(QVariantMap row);
    // The number of rows whose book_id equals `bookCode`.
    QCoro::Task<int> deleteInterestedBook(QString bookCode);

    static void createDb(Database& db, int version);

private:
    friend class Seam<DbHelper>;
    static DbHelper& processDefault();
};

} // namespace lumaret
