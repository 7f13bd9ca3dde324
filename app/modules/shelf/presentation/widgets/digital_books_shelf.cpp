/*
 * Builds either a centred grey empty-state label or a horizontal card strip from a JSON array of
 * books, fixing the widget's height to match. Exactly one of the two child pointers ends up set.
 */
#include "modules/shelf/presentation/widgets/digital_books_shelf.h"

#include "core/localization/tr_key.h"
#include "modules/shelf/presentation/widgets/book_card.h"
#include "modules/shelf/presentation/widgets/book_card_strip.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumaret {

DigitalBooksShelf::DigitalBooksShelf(QJsonArray books, bool isWide, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("digitalBooksShelf"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (books.isEmpty()) {
        _empty = new QLabel(trKey(QStringLiteral("no_book_data")), this);
        _empty->setObjectName(QStringLiteral("noBookData"));
        _empty->setAlignment(Qt::AlignCenter);
        _empty->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(shelf_style::kGrey.name()));
        column->addWidget(_empty);
        setFixedHeight(emptyHeight(isWide));
        // Returning here leaves _scroll null, which cardCount() answers with 0.
        return;
    }
    setFixedHeight(stripHeight(isWide));
    BookCardOptions options;
    options.isWide = isWide;
    options.isDigital = true;
    options.cardWidth = cardWidth(isWide);
    options.coverAspectRatio = 1.78;
    QList<QJsonObject> records;
    // Each JSON entry is normalised by BookCard::recordOf before the strip sees it.
    for (const QJsonValue& entry : books)
        records.append(BookCard::recordOf(entry));
    // 10 px on both sides of each card and 6 above it; the card takes the rest of the height.
    _scroll = new BookCardStrip(std::move(records), options, QMargins(10, 6, 10, 0), 16, this);
    column->addWidget(_scroll);
}

int DigitalBooksShelf::cardCount() const {
    return _scroll ? _scroll->cardCount() : 0;
}

BookCard* DigitalBooksShelf::card(int index) const {
    // Delegates to the strip, which exists only when the shelf was given books.
    return _scroll->card(index);
}

} // namespace lumaret
