#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace lumaret {

class BookCard;

// The home page's grid of book cards: 4 columns on a wide window, else 2, 16 px from the sides,
// 20 px between rows and 16 between columns, each cell 0.52 as wide as high. It does not scroll
// by itself: it takes the height of all its rows. A card is built (and asks for its cover) only
// once its row comes within half a screen of the scroll view's viewport, and stays built; further
// entries are appended without touching the cards there are. A card that cannot be built leaves
// its cell empty.
class BookGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCellAspect = 0.52;

    BookGrid(const QList<QJsonObject>& entries, bool isWide, QWidget* parent = nullptr);
    ~BookGrid() override;

    int columns() const { return _isWide ? 4 : 2; }
    // The number of cells, built or not.
    int cardCount() const { return static_cast<int>(_entries.size()); }
    const QList<QJsonObject>& entries() const { return _entries; }
    // The card of cell `index`, built now when its row has not come near the viewport yet; null
    // for a cell left empty.
    BookCard* card(int index);
    // The card of cell `index` when it has been built, else null.
    BookCard* builtCard(int index) const { return _cards.at(static_cast<size_t>(index)); }
    int builtCount() const;
    // Adds cells at the end; the cards there are stay as they are.
    void append(const QList<QJsonObject>& entries);
    // The grid's height at `width`.
    int heightFor(int width) const;
    QSizeF cellSize(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Cell { Waiting, Built, Failed };

    // The widget whose rectangle is what the user sees of the grid: the viewport of the nearest
    // scroll view around it, else the window.
    QWidget* clip() const;
    void watchAncestors();
    void scheduleBuild();
    void buildNearViewport();
    BookCard* build(int index);
    QRect cellRect(int index) const;
    void fitHeight();

    bool _isWide;
    QList<QJsonObject> _entries;
    std::vector<BookCard*> _cards; // null while waiting or for a cell left empty
    std::vector<Cell> _cells;
    // The grid's ancestors up to the viewport: their moves (a scroll is the content moving) and
    // resizes change what is in view.
    QList<QPointer<QWidget>> _watched;
    bool _buildScheduled = false;
    bool _rewatch = false;
};

} // namespace lumaret
