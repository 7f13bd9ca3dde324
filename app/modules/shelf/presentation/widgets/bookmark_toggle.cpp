#include "modules/shelf/presentation/widgets/bookmark_toggle.h"

#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/widgets/delete_confirmation.h"

#include "core/localization/tr_key.h"

#include "platform/navigation/navigation_service.h"

#include <QPointer>

namespace lumaret {

QCoro::Task<> BookmarkToggle::run(BookReaderController& reader) {
    QPointer<BookReaderController> self(&reader);
    const int page = reader.readingPage.value();
    if (!reader.isBookPage(page))
        co_return;
    if (reader.bookmarkedPages.value().contains(page)) {
        auto asking = DeleteConfirmation::ask(trKey(QStringLiteral("Bookmarks")));
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !self)
            co_return;
    }
    auto toggling = self->toggleBookmark(page);
    const bool stored = co_await std::move(toggling);
    if (!stored) {
        SnackbarOptions snack;
        snack.message = trKey(QString::fromLatin1(kFailedKey));
        snack.background = QColor(0xE5, 0x39, 0x35);
        NavigationService::current().showSnackbar(snack);
    }
}

} // namespace lumaret
