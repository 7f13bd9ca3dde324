#include "modules/shelf/presentation/controllers/download_state_board.h"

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
    return *it->progress > 0.0 && *it->progress < 1.0;
}

void DownloadStateBoard::publish(const QString& code) {
    const auto book = _books.constFind(code);
    const Layer shown = book != _books.cend() ? *book : _covers.value(code);
    QHash<QString, double> progress = _progress.value();
    QHash<QString, DownloadStatus> status = _status.value();
    if (shown.progress)
        progress.insert(code, *shown.progress);
    else
        progress.remove(code);
    if (shown.status)
        status.insert(code, *shown.status);
    else
        status.remove(code);
    _progress.set(std::move(progress));
    _status.set(std::move(status));
}

} // namespace lumaret
