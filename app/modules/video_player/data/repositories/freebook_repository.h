#pragma once

#include <QJsonArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

class FreebookApiProvider;

// The free-book pages as the free-list controller asks for them.
class FreebookRepository {
public:
    // Takes ownership of the provider.
    explicit FreebookRepository(std::unique_ptr<FreebookApiProvider> provider);
    ~FreebookRepository();
    FreebookRepository(const FreebookRepository&) = delete;
    FreebookRepository& operator=(const FreebookRepository&) = delete;

    // Never throws (see FreebookApiProvider::getBooks).
    QCoro::Task<QJsonArray> fetchBooks(int page, QString searchText) const;
    // Throws on any failure (see FreebookApiProvider::fetch).
    QCoro::Task<QJsonArray> fetchMoreBooks(int page, QString searchText) const;

private:
    std::unique_ptr<FreebookApiProvider> _provider;
};

} // namespace lumaret
