#pragma once

#include <QString>

namespace lumaret {

// The per-book cover and whole-book state the shelves keep and show.
enum class DownloadStatus { pending, downloading, completed, failed };

inline QString downloadStatusName(DownloadStatus status) {
    switch (status) {
    case DownloadStatus::pending:
        return QStringLiteral("DownloadStatus.pending");
    case DownloadStatus::downloading:
        return QStringLiteral("DownloadStatus.downloading");
    case DownloadStatus::completed:
        return QStringLiteral("DownloadStatus.completed");
    case DownloadStatus::failed:
        return QStringLiteral("DownloadStatus.failed");
    }
    return {};
}

} // namespace lumaret
