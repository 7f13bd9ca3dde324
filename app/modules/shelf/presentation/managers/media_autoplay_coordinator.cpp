/*
 * Runs each page scan as a QCoro coroutine over a `State` that every scan holds through its own
 * `shared_ptr` copy, so a scan keeps working after its coordinator is deleted. `scanMediaForPage`
 * and `scanReadingPage` catch whatever a scan throws. `scan` fetches the page's section file,
 * turns it into lines with `readLines`, parses them in a worker, reports the sections and hands
 * any autoplay sequence to the media controller. It checks `active()` again after each step that
 * can suspend, because the reading page may close while it waits.
 */
#include "modules/shelf/presentation/managers/media_autoplay_coordinator.h"

#include "modules/shelf/data/models/media_section_list_extension.h"
#include "modules/shelf/data/models/media_section_parser.h"
#include "modules/shelf/presentation/controllers/book_media_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace lumaret {

namespace {

// The file as text lines; nullopt when it cannot be read as UTF-8 text.
std::optional<QStringList> readLines(const QString& path) {
    // The whole file is decoded in one call, so a multi-byte UTF-8 sequence is never split between
    // decodes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // `readAll` can return partial bytes after a read failure, so the error state is checked
    // rather than the size.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // An invalid byte sequence sets `hasError` rather than throwing, and makes the whole file
    // count as unreadable.
    if (decoder.hasError())
        return std::nullopt;
    // Splitting on '\n' and then dropping one trailing '\r' gives the same lines for LF and CRLF
    // files: "a\r\nb" becomes ["a", "b"]. A final newline leaves a last empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

} // namespace

MediaAutoplayCoordinator::MediaAutoplayCoordinator(BookFileFetch downloadService,
                                                   BookMediaController* mediaController, QString bookId,
                                                   PageMetadata pageMetadata, SectionsLoaded onSectionsLoaded,
                                                   IsActive isActive)
    : _state(std::make_shared<State>(State{std::move(downloadService), mediaController, std::move(bookId),
                                           std::move(pageMetadata), std::move(onSectionsLoaded),
                                           std::move(isActive)})) {}

QCoro::Task<> MediaAutoplayCoordinator::scanMediaForPage(int page) {
    try {
        // `scan` receives a copy of `_state` when it is called, before any suspension, so the
        // running task does not depend on `this`.
        auto task = scan(_state, page);
        co_await std::move(task);
    } catch (...) {
        // A failed download or worker leaves the page's areas as they were.
    }
}

QCoro::Task<> MediaAutoplayCoordinator::scanReadingPage(int page, bool doublePage, int totalPages) {
    // Taken before the first `co_await`: after that point only this local copy is used, never
    // `this`, which may already be deleted.
    std::shared_ptr<State> state = _state;
    if (!state->active())
        co_return;
    auto first = scanMediaForPage(page);
    co_await std::move(first);
    // The neighbour is scanned only inside the book: with `totalPages` 10, page 9 gets no second
    // scan.
    if (doublePage && page + 1 < totalPages) {
        try {
            // Calls `scan` directly on the saved state, because `scanMediaForPage` would need the
            // coordinator.
            auto second = scan(state, page + 1);
            co_await std::move(second);
        } catch (...) {
        }
    }
}

QCoro::Task<> MediaAutoplayCoordinator::scan(std::shared_ptr<State> state, int page) {
    // 1.
    if (!state->active())
        co_return;
    // 2.
    const std::optional<QString> fileName =
        state->pageMetadata ? state->pageMetadata(page, QStringLiteral("fsections")) : std::nullopt;
    // A page without a media-section file name, or a coordinator without a download service, has
    // nothing to scan.
    if (!fileName || fileName->isEmpty() || !state->downloadService)
        co_return;
    // 3. A cached file answers at once.
    auto fetch = state->downloadService(state->bookId, *fileName);
    // May suspend until the download queue answers; nullopt means no local copy came back.
    const std::optional<QString> path = co_await std::move(fetch);
    // 4.
    if (!path || !QFileInfo(*path).isFile())
        co_return;
    // 5. An unreadable file goes, so that the next scan downloads it again.
    std::optional<QStringList> lines = readLines(*path);
    if (!lines) {
        // Deleting the file lets the next scan fetch it again instead of failing on the same
        // bytes.
        QFile::remove(*path);
        co_return;
    }
    // 6.
    if (!state->active())
        co_return;
    // 7.
    auto parse = MediaSectionParser::parseInWorker(OCRRequest{std::move(*lines)});
    // The lines were moved into the request; parsing runs off the UI thread while this coroutine
    // waits.
    const QList<MediaSection> sections = co_await std::move(parse);
    // 8.
    if (!state->active())
        co_return;
    // 9. Also an empty list: the page then shows no areas.
    if (state->onSectionsLoaded)
        state->onSectionsLoaded(page, sections);
    // 10.
    QList<MediaSection> sequence = MediaSectionListExtension::getAutoplaySequence(sections);
    // 11.
    if (!sequence.isEmpty() && state->active() && state->mediaController)
        state->mediaController->startAutoplaySequence(page, std::move(sequence), state->bookId);
}

} // namespace lumaret
