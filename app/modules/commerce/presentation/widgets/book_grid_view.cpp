/*
 * A scroll area whose content widget is sized and filled by hand. The cells are children of
 * _content. relayout places them from the column count and aspect that the layout rule returns for
 * the viewport width. Each cell's tapped signal is re-emitted as itemTapped with that cell's
 * index. setItems replaces every cell and scrolls to the top, while appendItems adds cells after
 * the existing ones. Both of these relayout, as does every resize.
 */
#include "modules/commerce/presentation/widgets/book_grid_view.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <cmath>

namespace lumaret {

namespace {

constexpr int kSpacing = 16;

} // namespace

BookGridView::BookGridView(LayoutRule rule, QWidget* parent) : QScrollArea(parent), _rule(std::move(rule)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout sets the content size itself, so the scroll area must not resize it.
    setWidgetResizable(false);
    _content = new QWidget();
    _content->setObjectName(QStringLiteral("gridContent"));
    setWidget(_content);
    viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
}

BookGridView::Layout BookGridView::currentLayout() const {
    return _rule(viewport()->width());
}

void BookGridView::setItems(const QList<BookGridItem>& items, bool wide) {
    // The old cells are deleted, so indices restart at 0.
    qDeleteAll(_cells);
    _cells.clear();
    addCells(items, wide);
    verticalScrollBar()->setValue(0);
}

void BookGridView::appendItems(const QList<BookGridItem>& items, bool wide) {
    addCells(items, wide);
}

void BookGridView::addCells(const QList<BookGridItem>& items, bool wide) {
    for (const BookGridItem& item : items) {
        auto* cell = new BookGridCell(item, wide, _content);
        // The captured index is the cell's position in _cells. It stays right because cells are
        // only appended or all replaced together.
        const int index = static_cast<int>(_cells.size());
        connect(cell, &BookGridCell::tapped, this, [this, index] { emit itemTapped(index); });
        _cells.append(cell);
        cell->show();
    }
    relayout();
}

void BookGridView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void BookGridView::relayout() {
    const int width = viewport()->width();
    const Layout layout = _rule(width);
    // The column count is clamped to at least 1 so the divisions below never divide by zero.
    const int columns = std::max(1, layout.columns);
    // Example: width 400 with 2 columns gives (400 − 48) / 2 = 176 wide and lround(176 / 0.65) =
    // 271 tall.
    const int cellWidth = std::max(1, (width - kSpacing * (columns + 1)) / columns);
    const int cellHeight = static_cast<int>(std::lround(cellWidth / layout.aspect));
    for (int i = 0; i < _cells.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        _cells[i]->setGeometry(kSpacing + column * (cellWidth + kSpacing),
                               kSpacing + row * (cellHeight + kSpacing), cellWidth, cellHeight);
    }
    // This rounds up, so 5 cells in 2 columns take 3 rows.
    const int rows = static_cast<int>((_cells.size() + columns - 1) / columns);
    _content->resize(width, kSpacing + rows * (cellHeight + kSpacing));
}

} // namespace lumaret
