#pragma once

#include <QJsonObject>

class QWidget;

namespace lumaret {

// Where the store, the wishlist and the free list open the book detail page for a book record.
class BookDetailLink {
public:
    // A new detail page for the book; the navigator takes ownership once it is pushed.
    static QWidget* page(const QJsonObject& book);
    // Pushes page(book) on the navigator.
    static void open(const QJsonObject& book);
};

} // namespace lumaret
