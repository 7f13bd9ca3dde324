#pragma once

#include <QJsonArray>
#include <QWidget>

class QLabel;

namespace lumaret {

class BookCard;
class BookCardStrip;

// The home page's strip of digital-book cards (each opens the digital-book web site), built as
// they come into view, or the "no_book_data" text when there are none.
class DigitalBooksShelf : public QWidget {
    Q_OBJECT
public:
    DigitalBooksShelf(QJsonArray books, bool isWide, QWidget* parent = nullptr);

    // The strip's height: 290 wide, else 240; the empty text's box: 380 wide, else 240.
    static int stripHeight(bool isWide) { return isWide ? 290 : 240; }
    static int emptyHeight(bool isWide) { return isWide ? 380 : 240; }
    static double cardWidth(bool isWide) { return isWide ? 320 : 240; }

    int cardCount() const;
    // The card at `index`, built now when it has not come into view yet.
    BookCard* card(int index) const;
    QLabel* emptyLabel() const { return _empty; }
    BookCardStrip* scrollArea() const { return _scroll; }

private:
    QLabel* _empty = nullptr;
    BookCardStrip* _scroll = nullptr;
};

} // namespace lumaret
