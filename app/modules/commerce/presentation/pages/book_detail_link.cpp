/*
 * Hands the commerce screens the shelf module's book detail page, either as a new widget or opened
 * through BookCard's own path.
 */
#include "modules/commerce/presentation/pages/book_detail_link.h"

#include "modules/shelf/presentation/pages/book_detail_page.h"
#include "modules/shelf/presentation/widgets/book_card.h"

namespace lumaret {

// The caller owns the new page until it is pushed on the navigator.
QWidget* BookDetailLink::page(const QJsonObject& book) {
    return new BookDetailPage(book);
}

void BookDetailLink::open(const QJsonObject& book) {
    // Opening goes through BookCard, so the store and the shelf open details the same way.
    BookCard::openDetailPage(book);
}

} // namespace lumaret
