#include "modules/shelf/presentation/widgets/book_grid.h"

#include "modules/shelf/presentation/widgets/book_card.h"

#include <QDebug>
#include <QResizeEvent>

#include <cmath>

namespace lumaret {

namespace {

constexpr int kSide = 16;
constexpr int kRowGap = 20;
constexpr int kColumnGap = 16;

} // namespace

BookGrid::BookGrid(const QList<QJsonObject>& entries, bool isWide, QWidget* parent)
    : QWidget(parent), _isWide(isWide), _entries(static_cast<int>(entries.size())) {
    setObjectName(QStringLiteral("bookGrid"));
    BookCardOptions options;
    options.isWide = isWide;
    options.showBookmark = true;
    options.coverAspectRatio = 0.72;
    for (const QJsonObject& entry : entries) {
        BookCard* card = nullptr;
        try {
            card = new BookCard(BookCard::recordOf(entry), options, this);
        } catch (const std::exception& error) {
            qDebug() << "home grid: a card could not be built:" << error.what();
        }
        _cards.append(card);
    }
    setMinimumHeight(heightFor(std::max(width(), 1)));
}

QSizeF BookGrid::cellSize(int width) const {
    const double cellWidth = std::max(0.0, (width - 2.0 * kSide - (columns() - 1) * kColumnGap) / columns());
    return {cellWidth, cellWidth / kCellAspect};
}

int BookGrid::heightFor(int width) const {
    if (_entries == 0)
        return 0;
    const int rows = (_entries + columns() - 1) / columns();
    return static_cast<int>(std::ceil(rows * cellSize(width).height() + (rows - 1) * kRowGap));
}

void BookGrid::place() {
    const QSizeF cell = cellSize(width());
    for (int i = 0; i < _cards.size(); ++i) {
        BookCard* card = _cards.at(i);
        if (!card)
            continue;
        const int row = i / columns();
        const int column = i % columns();
        card->setGeometry(static_cast<int>(std::lround(kSide + column * (cell.width() + kColumnGap))),
                          static_cast<int>(std::lround(row * (cell.height() + kRowGap))),
                          static_cast<int>(std::lround(cell.width())),
                          static_cast<int>(std::lround(cell.height())));
    }
}

void BookGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int wanted = heightFor(width());
    if (minimumHeight() != wanted || maximumHeight() != wanted)
        setFixedHeight(wanted);
    place();
}

} // namespace lumaret
