#pragma once

#include <QString>

namespace lumaret {

// Served high before normal before low: the page on screen is asked for with high priority and
// prefetches with low, so the visible page never waits behind background work.
enum class DownloadPriority { low, normal, high };

inline QString downloadPriorityName(DownloadPriority priority) {
    switch (priority) {
    case DownloadPriority::low:
        return QStringLiteral("DownloadPriority.low");
    case DownloadPriority::normal:
        return QStringLiteral("DownloadPriority.normal");
    case DownloadPriority::high:
        return QStringLiteral("DownloadPriority.high");
    }
    return {};
}

} // namespace lumaret
