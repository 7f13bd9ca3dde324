/*
 * Toggles the bookmark of the page being read: adding happens at once, removing only after the
 * delete confirmation, and a failed store shows a snack bar.
 */
#include "modules/shelf/presentation/widgets/bookmark_toggle.h"

#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/widgets/annotation_failure_snack.h"
#include "modules/shelf/presentation/widgets/delete_confirmation.h"

#include "core/localization/tr_key.h"

#include <QPointer>

namespace lumaret {

QCoro::Task<> BookmarkToggle::run(BookReaderController& reader) {
    // Guards against the controller going away while the dialog is open. The page is read before
    // the dialog, so that same page is toggled afterwards.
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
    if (!stored)
        AnnotationFailureSnack::show(kFailedKey);
}

} // namespace lumaret
