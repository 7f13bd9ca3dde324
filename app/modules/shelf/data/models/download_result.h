#pragma once

#include <QString>

#include <optional>

namespace lumaret {

// The outcome of one file request. Success always carries a path; every failure is no path and
// fromCache false.
struct DownloadResult {
    std::optional<QString> path;
    bool fromCache = false;

    bool ok() const { return path.has_value(); }
    static DownloadResult failure() { return {}; }
};

} // namespace lumaret
