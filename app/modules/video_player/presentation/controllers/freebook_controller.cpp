/*
 * Runs the free-book list: a first page on init, further pages when scrolled near the end, and
 * fresh loads for a cleared search, a QR scan or a final voice result. A generation counter is
 * bumped by each fresh load and by onClose, and a finished load drops its result if the counter
 * has moved. Further-page loads keep the current generation. _listQuery is the search of the list
 * on screen and _loadingQuery the search being loaded. A QPointer to self guards every step that
 * follows an await.
 */
#include "modules/video_player/presentation/controllers/freebook_controller.h"

#include "core/services/speech_to_text.h"
#include "modules/video_player/data/repositories/freebook_repository.h"
#include "shared/widgets/qr_scanner_page.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"

#include <QDebug>
#include <QPointer>

namespace lumaret {

namespace {

void showSnack(const QString& title, const QString& message) {
    SnackbarOptions options;
    options.title = title;
    options.message = message;
    NavigationService::current().showSnackbar(options);
}

} // namespace

FreeBookController::FreeBookController(std::unique_ptr<FreebookRepository> repository)
    : _repository(std::move(repository)) {}

FreeBookController::~FreeBookController() = default;

void FreeBookController::onInit() {
    // Errors stay inside loadBooks, which turns them into a snackbar.
    fireAndForget(loadBooks(), QStringLiteral("free list load"));
}

void FreeBookController::onClose() {
    if (_listening)
        SpeechToText::current().stop();
    _listening = false;
    // Any load still in flight sees a changed generation and drops its result.
    ++_generation;
}

QCoro::Task<> FreeBookController::loadBooks(bool isLoadMore) {
    QPointer<FreeBookController> self(this);
    // Only further pages are skipped: while a fresh load runs, another further page runs, or
    // paging has ended. A fresh load always proceeds.
    if (isLoadMore && (isLoading.value() || _isLoadingMore || !_hasMore))
        co_return;
    // Example: at generation 3 a further page captures 3; a fresh load started meanwhile makes it
    // 4, so the further page's books are discarded.
    const quint64 generation = isLoadMore ? _generation : ++_generation;
    // Where the list on screen stands, for a fresh load that fails and leaves it there.
    const int shownPage = _page;
    const bool shownHasMore = _hasMore;
    if (isLoadMore) {
        _isLoadingMore = true;
    } else {
        _page = 1;
        _hasMore = true;
        _isLoadingMore = false;
        isLoading.set(true);
    }
    // Further pages reuse the shown list's query, not the text being edited, so pages of two
    // searches never mix.
    const QString search = isLoadMore ? _listQuery : searchText.value().trimmed();
    if (!isLoadMore)
        _loadingQuery = search;
    try {
        QJsonArray pageBooks;
        if (isLoadMore) {
            QCoro::Task<QJsonArray> fetch = _repository->fetchMoreBooks(_page, search);
            pageBooks = co_await std::move(fetch);
        } else {
            QCoro::Task<QJsonArray> fetch = _repository->fetchBooks(_page, search);
            pageBooks = co_await std::move(fetch);
        }
        if (!self || generation != _generation)
            co_return;
        furtherPageFailed.set(false);
        if (isLoadMore) {
            // An empty further page changes nothing: a notification would rebuild the grid and
            // send the user back to its top.
            if (!pageBooks.isEmpty()) {
                books.update([&](QJsonArray& list) {
                    for (const QJsonValue& book : pageBooks)
                        list.append(book);
                });
            }
        } else {
            _listQuery = search;
            books.set(pageBooks);
        }
        // A full page means more may follow: page 1 with 30 books moves to page 2, while 12 books
        // end paging. The ten fixed books that getBooks returns on error also end it.
        if (pageBooks.size() >= kPageSize)
            ++_page;
        else
            _hasMore = false;
    } catch (const std::exception& error) {
        if (!self || generation != _generation)
            co_return;
        // A further page's failure adds nothing; the page says so, and the next scroll at the end
        // tries again. After a failed fresh load the list on screen stays, and its further pages
        // with it.
        if (isLoadMore) {
            qDebug().noquote() << "[FreeBooks] page" << _page << "failed:" << error.what();
            furtherPageFailed.set(true);
        } else {
            // The list on screen was never replaced, so its paging position is put back.
            _page = shownPage;
            _hasMore = shownHasMore;
            showSnack(QStringLiteral("Error"),
                      QStringLiteral("Failed to load books: ") + QString::fromUtf8(error.what()));
        }
    }
    // Only the newest load clears the flags; an older one must not clear isLoading while a newer
    // fresh load is still running.
    if (self && generation == _generation) {
        isLoading.set(false);
        _isLoadingMore = false;
    }
}

void FreeBookController::editSearchText(const QString& text) {
    searchText.set(text);
    if (!text.trimmed().isEmpty())
        return;
    // Emptying the field reloads only when the shown or loading list was filtered. Typing "a" and
    // deleting it without searching loads nothing.
    const QString shownOrLoading = isLoading.value() ? _loadingQuery : _listQuery;
    if (!shownOrLoading.isEmpty())
        fireAndForget(loadBooks(), QStringLiteral("free list cleared search"));
}

void FreeBookController::onScrolled(int position, int maximum) {
    // Triggers within kLoadMoreDistance of the end, under the same conditions loadBooks checks for
    // further pages.
    if (position >= maximum - kLoadMoreDistance && !_isLoadingMore && _hasMore && !isLoading.value())
        fireAndForget(loadBooks(true), QStringLiteral("free list further page"));
}

QCoro::Task<> FreeBookController::openQrScanner() {
    QPointer<FreeBookController> self(this);
    QCoro::Task<QVariant> scan = NavigationService::current().pushForResult(new QRScannerPage());
    const QVariant value = co_await std::move(scan);
    // A null result means the scan gave no value, and the list is left as it is.
    if (!self || value.isNull())
        co_return;
    searchText.set(value.toString());
    QCoro::Task<> load = loadBooks();
    co_await std::move(load);
}

QCoro::Task<> FreeBookController::startVoiceSearch() {
    QPointer<FreeBookController> self(this);
    try {
        SpeechToText& speech = SpeechToText::current();
        QCoro::Task<bool> starting = speech.initialize();
        const bool available = co_await std::move(starting);
        if (!self)
            co_return;
        if (!available) {
            showSnack(QStringLiteral("Notice"),
                      QStringLiteral("Speech recognition is not available on this device"));
            co_return;
        }
        _listening = true;
        speech.listen([self](const QString& words, bool isFinal) {
            // Recognition results that arrive after onClose cleared _listening are ignored.
            if (!self || !self->_listening)
                return;
            self->searchText.set(words);
            // Partial results only update the text; only the final one starts a fresh load.
            if (isFinal)
                fireAndForget(self->loadBooks(), QStringLiteral("free list voice search"));
        });
    } catch (const std::exception& error) {
        if (self)
            showSnack(QStringLiteral("Error"),
                      QStringLiteral("Failed to initialize speech: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace lumaret
