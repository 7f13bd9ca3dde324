/*
 * Keeps the controller's map of page proportions filled for the pages within two of the reading
 * page. measureNear walks that five-page window and hands each page's URL to measure. measure
 * skips pages that are already measured, too far away or still loading. It reads the proportion
 * from a cached file's header when it can, and otherwise starts a detached coroutine that loads
 * the server image. Both paths end in _store, which puts the write to the controller off to a
 * zero-delay timer. _inFlight is the state measure and that coroutine share, so a page never has
 * two loads at once.
 */
#include "modules/shelf/presentation/managers/page_size_meter.h"

#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/managers/page_image_locator.h"
#include "modules/shelf/presentation/widgets/book_page_image.h"

#include "platform/async/fire_and_forget.h"
#include "platform/images/bounded_image_decoder.h"
#include "platform/images/network_image_loader.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdlib>

namespace lumaret {

namespace {

// width / height, or nothing for a size that has none.
std::optional<double> ratioOf(QSize size) {
    // A side of zero or less (QSize's default is -1 x -1) gives no proportion, so nothing divides
    // by zero and no 0 ratio is ever stored.
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    // For example, 1200 x 1600 gives 0.75.
    return static_cast<double>(size.width()) / size.height();
}

} // namespace

PageSizeMeter::PageSizeMeter(BookReaderController& controller, std::function<QString()> basePath, bool lowEnd,
                             QObject* parent)
    : QObject(parent), _controller(controller), _basePath(std::move(basePath)), _lowEnd(lowEnd) {}

void PageSizeMeter::measureNear(int page) {
    // An unknown page count counts as 0, so nothing is measured until it is known. For example,
    // page 0 of 10 visits -2 to 2 and keeps 0, 1 and 2.
    const int total = _controller.totalPages.value_or(0);
    for (int i = page - 2; i <= page + 2; ++i) {
        if (i >= 0 && i < total)
            measure(PageImageLocator::urlForPage(_controller.book.code(), i), i);
    }
}

void PageSizeMeter::measure(const QString& url, int page) {
    // The distance is taken from readingPage at the time of the call, so a window asked for an
    // earlier page shrinks to the pages still within two.
    if (_controller.pageAspectRatios.value().contains(page) ||
        std::abs(page - _controller.readingPage.value()) >= 3 || _inFlight.contains(page))
        return;
    if (const std::optional<QString> file =
            PageImageLocator::findCachedImage(_basePath(), _controller.bookId(), page, url)) {
        // The header alone says the size: offline books get their areas right too.
        if (const std::optional<double> ratio = ratioOf(BoundedImageDecoder::sizeOfFile(*file))) {
            _store(page, *ratio);
            return;
        }
    }
    // Marked before the coroutine starts, so a second call for the same page during the load
    // returns early.
    _inFlight.insert(page);
    // The coroutine takes copies and a QPointer rather than `this`, because the load may end after
    // the meter is gone.
    auto run = [](QPointer<PageSizeMeter> self, QString url, int page, int width) -> QCoro::Task<> {
        std::optional<double> ratio;
        try {
            auto loading = NetworkImageLoader::current().load(
                QUrl(url), QSize(width, 0), NetworkImageLoader::DiskCache::Use,
                BookPageImage::pixelBudget(BookPageImage::Role::Page));
            const QImage image = co_await std::move(loading);
            ratio = ratioOf(image.size());
        } catch (...) {
            // Nothing stored: the media areas use their fall-back until a later try succeeds.
        }
        if (!self)
            co_return;
        // Removed whether or not the load succeeded, so a failed page can be measured again on a
        // later call.
        self->_inFlight.remove(page);
        if (ratio)
            self->_store(page, *ratio);
    };
    fireAndForget(run(this, url, page, BookPageImage::serverDecodeWidth(_lowEnd)),
                  QStringLiteral("page size"));
}

void PageSizeMeter::_store(int page, double ratio) {
    // Skips a write that would change nothing. -1 stands for "absent", because ratioOf only ever
    // yields positive values.
    if (_controller.pageAspectRatios.value().value(page, -1.0) == ratio)
        return;
    // After the current frame, outside whatever build asked for it.
    QPointer<PageSizeMeter> self(this);
    // Because `this` is the timer's context object, the write is dropped if the meter is destroyed
    // before the event loop runs it.
    QTimer::singleShot(0, this, [this, page, ratio] {
        _controller.pageAspectRatios.update([&](QMap<int, double>& ratios) { ratios.insert(page, ratio); });
    });
}

} // namespace lumaret
