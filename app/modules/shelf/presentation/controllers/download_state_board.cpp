/*
 * Keeps a cover layer and a book layer per code and pushes the layer a page should show into the
 * two borrowed reactive maps. Each setter writes its layer and then calls publish. Outside a
 * Batch, publish writes the shown values straight into the maps; inside one it only remembers the
 * code. publishPending later writes every remembered code with at most one update per map.
 */
#include "modules/shelf/presentation/controllers/download_state_board.h"

#include <utility>

namespace lumaret {

DownloadStateBoard::DownloadStateBoard(Rx<QHash<QString, double>>& progress,
                                       Rx<QHash<QString, DownloadStatus>>& status)
    : _progress(progress), _status(status) {}

void DownloadStateBoard::setCoverStatus(const QString& code, DownloadStatus status) {
    _covers[code].status = status;
    publish(code);
}

void DownloadStateBoard::setCoverProgress(const QString& code, double progress) {
    _covers[code].progress = progress;
    publish(code);
}

void DownloadStateBoard::setBookState(const QString& code, DownloadStatus status, double progress) {
    _books[code] = Layer{status, progress};
    publish(code);
}

std::optional<DownloadStatus> DownloadStateBoard::coverStatus(const QString& code) const {
    const auto it = _covers.constFind(code);
    return it == _covers.cend() ? std::nullopt : it->status;
}

std::optional<DownloadStatus> DownloadStateBoard::status(const QString& code) const {
    const auto it = _status.value().constFind(code);
    if (it == _status.value().cend())
        return std::nullopt;
    return *it;
}

bool DownloadStateBoard::isBookTransferring(const QString& code) const {
    const auto it = _books.constFind(code);
    if (it == _books.cend() || !it->progress)
        return false;
    // Progress of exactly 0 or 1 does not count as transferring: a book queued at 0.0 or finished
    // at 1.0 both return false.
    return *it->progress > 0.0 && *it->progress < 1.0;
}

DownloadStateBoard::Layer DownloadStateBoard::shown(const QString& code) const {
    const auto book = _books.constFind(code);
    // A book layer wins as a whole, even where its fields are empty. A code with neither layer
    // yields an empty Layer, which removes the code from both maps.
    return book != _books.cend() ? *book : _covers.value(code);
}

namespace {

// Puts `value` (or its absence) under `code`; whether that changed the map.
template <class T> bool place(QHash<QString, T>& map, const QString& code, const std::optional<T>& value) {
    const auto it = map.find(code);
    // An absent value removes the key, so a layer without progress drops its code from the
    // published progress map.
    if (!value) {
        if (it == map.end())
            return false;
        map.erase(it);
        return true;
    }
    if (it != map.end() && *it == *value)
        return false;
    map.insert(code, *value);
    return true;
}

template <class T>
bool differs(const QHash<QString, T>& map, const QString& code, const std::optional<T>& value) {
    const auto it = map.constFind(code);
    // This applies the same test as place without touching the map, which lets publish skip
    // Rx::update entirely. For example, a progress of 0.5 that is already published gives false
    // here.
    return value ? (it == map.cend() || *it != *value) : it != map.cend();
}

} // namespace

void DownloadStateBoard::publish(const QString& code) {
    // Within a Batch nothing is written yet. The QSet keeps one entry per code however many
    // setters ran.
    if (_batchDepth > 0) {
        _pending.insert(code);
        return;
    }
    const Layer layer = shown(code);
    // Changed in place and only when they differ: a copy and a comparison of the whole map per
    // change made queuing a long shelf quadratic.
    if (differs(_progress.value(), code, layer.progress))
        _progress.update([&](QHash<QString, double>& map) { place(map, code, layer.progress); });
    if (differs(_status.value(), code, layer.status))
        _status.update([&](QHash<QString, DownloadStatus>& map) { place(map, code, layer.status); });
}

void DownloadStateBoard::publishPending() {
    // The set is emptied before publishing, so the next batch starts from nothing.
    const QSet<QString> codes = std::exchange(_pending, {});
    bool progressChanged = false;
    bool statusChanged = false;
    for (const QString& code : codes) {
        const Layer layer = shown(code);
        // Only a yes or no per map is gathered here. Each map is then updated in a single pass, so
        // observers see at most one change per map for the whole batch.
        progressChanged = progressChanged || differs(_progress.value(), code, layer.progress);
        statusChanged = statusChanged || differs(_status.value(), code, layer.status);
    }
    if (progressChanged) {
        _progress.update([&](QHash<QString, double>& map) {
            for (const QString& code : codes)
                place(map, code, shown(code).progress);
        });
    }
    if (statusChanged) {
        _status.update([&](QHash<QString, DownloadStatus>& map) {
            for (const QString& code : codes)
                place(map, code, shown(code).status);
        });
    }
}

} // namespace lumaret
