#pragma once

#include <QString>

#include <optional>

namespace lumaret {

// What the shelf needs of a book's manifest: its page count and the name of its cover image.
struct ParseXmlResult {
    int totalPages = 0;
    std::optional<QString> coverFileName;

    bool operator==(const ParseXmlResult&) const = default;
};

} // namespace lumaret
