#pragma once

#include <QJsonArray>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace lumaret {

class BookCard;

// The home page's strip of digital-book cards (each opens the digital-book web site), or the
// "no_book_data" text when there are none.
class DigitalBooksShelf : public QWidget {
    Q_OBJECT
public:
    DigitalBooksShelf(QJsonArray books, bool isWide, QWidget* parent = nullptr);

    // The strip's height: 290 wide, else 240; the empty text's box: 380 wide, else 240.
    static int stripHeight(bool isWide) { return isWide ? 290 : 240; }
    static int emptyHeight(bool isWide) { return isWide ? 380 : 240; }
    static double cardWidth(bool isWide) { return isWide ? 320 : 240; }

    int cardCount() const { return static_cast<int>(_cards.size()); }
    BookCard* card(int index) const { return _cards.at(static_cast<size_t>(index)); }
    QLabel* emptyLabel() const { return _empty; }
    QScrollArea* scrollArea() const { return _scroll; }

private:
    std::vector<BookCard*> _cards;
    QLabel* _empty = nullptr;
    QScrollArea* _scroll = nullptr;
};

} // namespace lumaret
