/*
 * Passes each call to the owned provider and returns its task unawaited: fetchBooks goes to
 * getBooks, which never throws, and fetchMoreBooks goes to fetch, which throws.
 */
#include "modules/video_player/data/repositories/freebook_repository.h"

#include "modules/video_player/data/providers/freebook_api_provider.h"

namespace lumaret {

FreebookRepository::FreebookRepository(std::unique_ptr<FreebookApiProvider> provider)
    : _provider(std::move(provider)) {}

FreebookRepository::~FreebookRepository() = default;

QCoro::Task<QJsonArray> FreebookRepository::fetchBooks(int page, QString searchText) const {
    return _provider->getBooks(page, std::move(searchText));
}

QCoro::Task<QJsonArray> FreebookRepository::fetchMoreBooks(int page, QString searchText) const {
    return _provider->fetch(page, std::move(searchText));
}

} // namespace lumaret
