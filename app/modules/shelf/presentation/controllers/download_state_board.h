#pragma once

#include "modules/shelf/data/models/download_status.h"
#include "platform/observable/rx.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace lumaret {

// The per-book download state the shelves show, kept as two layers: the cover transfer and the
// whole-book archive. What a page reads (`progress`, `status`) is the archive's state when the
// book has one, else the cover's, so a finishing cover never marks a book whose archive is still
// downloading as complete, and a cover in progress never passes for an archive in progress.
class DownloadStateBoard {
public:
    // While one lives, changes are gathered and the two maps are published once when the last
    // one goes: queuing thousands of covers must not rebuild the pages once per book.
    class Batch {
    public:
        explicit Batch(DownloadStateBoard& board) : _board(board) { ++_board._batchDepth; }
        ~Batch() {
            if (--_board._batchDepth == 0)
                _board.publishPending();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        DownloadStateBoard& _board;
    };

    // Borrows the two published maps; they outlive the board.
    DownloadStateBoard(Rx<QHash<QString, double>>& progress, Rx<QHash<QString, DownloadStatus>>& status);

    void setCoverStatus(const QString& code, DownloadStatus status);
    void setCoverProgress(const QString& code, double progress);
    void setBookState(const QString& code, DownloadStatus status, double progress);

    std::optional<DownloadStatus> coverStatus(const QString& code) const;
    // The published status.
    std::optional<DownloadStatus> status(const QString& code) const;
    // The archive of the book is transferring now (progress strictly between 0 and 1).
    bool isBookTransferring(const QString& code) const;

private:
    struct Layer {
        std::optional<DownloadStatus> status;
        std::optional<double> progress;
    };
    void publish(const QString& code);
    void publishPending();
    Layer shown(const QString& code) const;

    Rx<QHash<QString, double>>& _progress;
    Rx<QHash<QString, DownloadStatus>>& _status;
    QHash<QString, Layer> _covers;
    QHash<QString, Layer> _books;
    int _batchDepth = 0;
    QSet<QString> _pending;
};

} // namespace lumaret
