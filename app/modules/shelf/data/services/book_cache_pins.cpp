#include "modules/shelf/data/services/book_cache_pins.h"

namespace lumaret {

QHash<QString, int>& BookCachePins::counts() {
    static QHash<QString, int> pins;
    return pins;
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
