#pragma once

#include "modules/shelf/data/models/shelf_item.h"

#include <QList>
#include <QString>

#include <vector>

namespace lumaret {

// The shelf filter, with what each item contributes to it (its kind and its lower-case title)
// worked out once per list, so that a keystroke in the shelf's search box only compares text.
class ShelfFilterIndex {
public:
    // The items of `books`, in order, of the tab's kind (0: not digital, 1: digital) whose nested
    // record's title contains `lowerQuery` (every item when it is empty).
    QList<ShelfItem> filter(const QList<ShelfItem>& books, int tab, const QString& lowerQuery);

private:
    struct Entry {
        bool digital = false;
        bool hasTitle = false;
        QString lowerTitle;
    };
    void rebuild(const QList<ShelfItem>& books);

    // A copy sharing the indexed list's data: any change of the list detaches it from this one.
    QList<ShelfItem> _indexed;
    std::vector<Entry> _entries;
};

} // namespace lumaret
