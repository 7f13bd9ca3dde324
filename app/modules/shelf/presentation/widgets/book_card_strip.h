#pragma once

#include "modules/shelf/presentation/widgets/book_card.h"

#include <QJsonObject>
#include <QList>
#include <QMargins>
#include <QScrollArea>

#include <vector>

namespace lumaret {

// A horizontal strip of book cards of one width that scrolls sideways: each card is built (and
// asks for its cover) once it comes within half the strip's width of what is shown, and stays.
// `cell` is the room around every card (left and right before and after it, top and bottom
// inside the strip); `side` is the strip's own margin at both ends. The strip's height is the
// cards' height and room: its scroll bar is a thin one laid over its bottom edge while the
// pointer is over the strip, never a bar that takes height from the cards.
class BookCardStrip : public QScrollArea {
    Q_OBJECT
public:
    BookCardStrip(QList<QJsonObject> records, BookCardOptions options, QMargins cell, int side,
                  QWidget* parent = nullptr);

    int cardCount() const { return static_cast<int>(_records.size()); }
    // The card at `index`, built now when it has not been yet.
    BookCard* card(int index);
    BookCard* builtCard(int index) const { return _cards.at(static_cast<size_t>(index)); }
    int builtCount() const;
    // The sideways scroll bar over the strip's bottom edge.
    QScrollBar* overlayScrollBar() const { return _overlay; }
    static constexpr int kOverlayBarHeight = 6;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void scheduleBuild();
    void buildNearView();
    BookCard* build(int index);
    QRect cellRect(int index) const;
    void placeOverlay();
    void updateOverlay();

    QList<QJsonObject> _records;
    BookCardOptions _options;
    QMargins _cell;
    int _side;
    QWidget* _content = nullptr;
    std::vector<BookCard*> _cards;
    std::vector<bool> _tried;
    bool _buildScheduled = false;
    QScrollBar* _overlay = nullptr;
    bool _pointerOver = false;
};

} // namespace lumaret
