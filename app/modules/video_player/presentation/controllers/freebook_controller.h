#pragma once

#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

class FreebookRepository;

// The free-book list: pages of 30 loaded as the grid scrolls, a title search by typed text, by
// voice or by a scanned QR code. Made by the "/video" route's binding and removed with the route.
class FreeBookController : public QObject, public Controller {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;
    // A further page starts when the view is this close to its end.
    static constexpr int kLoadMoreDistance = 200;

    // Takes ownership of the repository.
    explicit FreeBookController(std::unique_ptr<FreebookRepository> repository);
    ~FreeBookController() override;

    void onInit() override;
    void onClose() override;

    // A fresh load (page 1 of the search box's text, trimmed, replacing the list) or, with
    // isLoadMore, the next page of the list on screen appended: it asks for the query that list
    // was loaded with, whatever the box holds now. A fresh load started later wins: answers of
    // earlier loads are dropped, and no further page starts while a fresh load runs. A further
    // page that fails adds nothing and sets furtherPageFailed: the next scroll at the end asks for
    // it again.
    QCoro::Task<> loadBooks(bool isLoadMore = false);
    // The grid scrolled, or was scrolled on at its end: starts the next page when `position` is
    // within kLoadMoreDistance of `maximum` and more pages may come.
    void onScrolled(int position, int maximum);
    // The search box was edited (not submitted). Emptying it while the list on screen, or the one
    // loading, is a search's brings the whole list back at once, so no search results stay under
    // an empty box.
    void editSearchText(const QString& text);
    // The QR scanner's value goes into the search field as it is, then a fresh load.
    QCoro::Task<> openQrScanner();
    QCoro::Task<> startVoiceSearch();

    int page() const { return _page; }
    bool hasMore() const { return _hasMore; }
    bool isLoadingMore() const { return _isLoadingMore; }

    Rx<QString> searchText;
    Rx<bool> isLoading{false};
    Rx<QJsonArray> books;
    // The last further page failed, and none has loaded since.
    Rx<bool> furtherPageFailed{false};

private:
    std::unique_ptr<FreebookRepository> _repository;
    int _page = 1;
    bool _hasMore = true;
    bool _isLoadingMore = false;
    quint64 _generation = 0;
    // The trimmed query of the list on screen (empty for the whole list).
    QString _listQuery;
    // The query of the fresh load under way; the list on screen takes it when the load ends.
    QString _loadingQuery;
    bool _listening = false;
};

} // namespace lumaret
