#include "modules/shelf/data/services/book_cache_pins.h"

namespace lumaret {

QHash<QString, int>& BookCachePins::counts() {
    // Never destroyed: the registry, made before the first pin, ends with the program's static
    // objects after a table of this function's own would be gone, and the download queue it
    // holds still releases the pins of its unfinished transfers then.
    static auto* pins = new QHash<QString, int>;
    return *pins;
}

void BookCachePins::pin(const QString& bookId) {
    ++counts()[bookId];
}

void BookCachePins::unpin(const QString& bookId) {
    auto it = counts().find(bookId);
    if (it == counts().end())
        return;
    if (--it.value() <= 0)
        counts().erase(it);
}

bool BookCachePins::isPinned(const QString& bookId) {
    return counts().contains(bookId);
}

} // namespace lumaret
