#include "modules/shelf/presentation/widgets/digital_books_shelf.h"

#include "core/localization/tr_key.h"
#include "modules/shelf/presentation/widgets/book_card.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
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
        return;
    }
    setFixedHeight(stripHeight(isWide));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* strip = new QWidget();
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    BookCardOptions options;
    options.isWide = isWide;
    options.isDigital = true;
    options.cardWidth = cardWidth(isWide);
    options.coverAspectRatio = 1.78;
    for (const QJsonValue& entry : books) {
        auto* card = new BookCard(BookCard::recordOf(entry), options, strip);
        _cards.push_back(card);
        row->addSpacing(10);
        auto* cell = new QVBoxLayout();
        cell->setContentsMargins(0, 6, 0, 8);
        cell->addWidget(card);
        row->addLayout(cell);
        row->addSpacing(10);
    }
    row->addStretch();
    _scroll->setWidget(strip);
    column->addWidget(_scroll);
}

} // namespace lumaret
