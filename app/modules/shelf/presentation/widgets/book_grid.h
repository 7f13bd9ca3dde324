#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

namespace lumaret {

class BookCard;

// The home page's grid of book cards: 4 columns on a wide window, else 2, 16 px from the sides,
// 20 px between rows and 16 between columns, each cell 0.52 as wide as high. It does not scroll
// by itself: it takes the height of all its rows. A card that cannot be built leaves its cell
// empty.
class BookGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCellAspect = 0.52;

    BookGrid(const QList<QJsonObject>& entries, bool isWide, QWidget* parent = nullptr);

    int columns() const { return _isWide ? 4 : 2; }
    int cardCount() const { return static_cast<int>(_cards.size()); }
    BookCard* card(int index) const { return _cards.at(index); }
    // The grid's height at `width`.
    int heightFor(int width) const;
    QSizeF cellSize(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    bool _isWide;
    int _entries = 0;
    QList<BookCard*> _cards; // null for a cell left empty
};

} // namespace lumaret
