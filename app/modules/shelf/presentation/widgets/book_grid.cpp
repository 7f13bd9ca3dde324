/*
 * Lays out book cards in a fixed-height grid inside a scroll view and builds each card only when
 * its row nears what the viewport shows. The grid's height is set from the entry count and its
 * width, so the enclosing scroll view does the scrolling. Because a scroll moves an ancestor
 * rather than the grid, the grid filters move, resize, show and reparent events on every ancestor
 * up to the viewport. Every trigger goes through scheduleBuild, which queues one buildNearViewport
 * pass at a time. That pass builds all waiting cells in view and one nearby cell, queuing itself
 * again while more wait.
 */
#include "modules/shelf/presentation/widgets/book_grid.h"

#include "modules/shelf/presentation/widgets/book_card.h"

#include <QAbstractScrollArea>
#include <QDebug>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumaret {

namespace {

constexpr int kSide = 16;
constexpr int kRowGap = 20;
constexpr int kColumnGap = 16;

// Options shared by every grid card; only the width class varies.
BookCardOptions gridCardOptions(bool isWide) {
    BookCardOptions options;
    options.isWide = isWide;
    options.showBookmark = true;
    options.coverAspectRatio = 0.72;
    return options;
}

} // namespace

BookGrid::BookGrid(const QList<QJsonObject>& entries, bool isWide, QWidget* parent)
    : QWidget(parent), _isWide(isWide), _entries(entries),
      _cards(static_cast<size_t>(entries.size()), nullptr),
      _cells(static_cast<size_t>(entries.size()), Cell::Waiting) {
    setObjectName(QStringLiteral("bookGrid"));
    // The width may not be final yet; resizeEvent refits the height from the real width through
    // fitHeight.
    setMinimumHeight(heightFor(std::max(width(), 1)));
}

BookGrid::~BookGrid() {
    // Only ancestors that still exist are touched; QPointer turns a deleted one into null.
    for (const QPointer<QWidget>& ancestor : std::as_const(_watched))
        if (ancestor)
            ancestor->removeEventFilter(this);
}

QSizeF BookGrid::cellSize(int width) const {
    // Example: width 400 with 2 columns gives (400 - 32 - 16) / 2 = 176 wide and 176 / 0.52 ≈
    // 338.46 high. A width too narrow for the sides and gaps gives 0 rather than a negative size.
    const double cellWidth = std::max(0.0, (width - 2.0 * kSide - (columns() - 1) * kColumnGap) / columns());
    return {cellWidth, cellWidth / kCellAspect};
}

int BookGrid::heightFor(int width) const {
    if (_entries.isEmpty())
        return 0;
    // Rows round up: 5 entries in 2 columns make 3 rows, so at width 400 the height is ceil(3 ×
    // 338.46 + 2 × 20) = 1056.
    const int rows = (cardCount() + columns() - 1) / columns();
    return static_cast<int>(std::ceil(rows * cellSize(width).height() + (rows - 1) * kRowGap));
}

QRect BookGrid::cellRect(int index) const {
    const QSizeF cell = cellSize(width());
    const int row = index / columns();
    const int column = index % columns();
    // Example at width 400: cell 3 is row 1, column 1, at x = round(16 + 192) = 208 and y =
    // round(358.46) = 358, sized 176 × 338.
    return {static_cast<int>(std::lround(kSide + column * (cell.width() + kColumnGap))),
            static_cast<int>(std::lround(row * (cell.height() + kRowGap))),
            static_cast<int>(std::lround(cell.width())), static_cast<int>(std::lround(cell.height()))};
}

int BookGrid::builtCount() const {
    return static_cast<int>(std::count(_cells.begin(), _cells.end(), Cell::Built));
}

BookCard* BookGrid::card(int index) {
    // Only Waiting cells are built; a Failed cell returns null without a second try.
    if (_cells.at(static_cast<size_t>(index)) == Cell::Waiting)
        build(index);
    return _cards.at(static_cast<size_t>(index));
}

BookCard* BookGrid::build(int index) {
    const auto at = static_cast<size_t>(index);
    BookCard* card = nullptr;
    try {
        card = new BookCard(BookCard::recordOf(_entries.at(index)), gridCardOptions(_isWide), this);
    } catch (const std::exception& error) {
        qDebug() << "home grid: a card could not be built:" << error.what();
    }
    // An exception leaves the cell Failed, not Waiting, so later passes do not try it again.
    _cells[at] = card ? Cell::Built : Cell::Failed;
    _cards[at] = card;
    if (card) {
        card->setGeometry(cellRect(index));
        card->show();
    }
    return card;
}

void BookGrid::append(const QList<QJsonObject>& entries) {
    if (entries.isEmpty())
        return;
    _entries.append(entries);
    // Resizing keeps the existing slots and cards; the new slots start null and Waiting.
    _cards.resize(static_cast<size_t>(_entries.size()), nullptr);
    _cells.resize(static_cast<size_t>(_entries.size()), Cell::Waiting);
    fitHeight();
    scheduleBuild();
}

void BookGrid::fitHeight() {
    const int wanted = heightFor(width());
    // setFixedHeight pins the minimum and maximum alike; it is called only when either one
    // differs.
    if (minimumHeight() != wanted || maximumHeight() != wanted)
        setFixedHeight(wanted);
}

QWidget* BookGrid::clip() const {
    // Walks up from the parent. The first ancestor that is its scroll area's viewport is the clip,
    // so a grid inside nested scroll views uses the innermost one.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        if (area && area->viewport() == widget)
            return widget;
    }
    return window();
}

void BookGrid::watchAncestors() {
    // The old filters come off first, so a rewatch after reparenting leaves none on former
    // ancestors.
    for (const QPointer<QWidget>& ancestor : std::as_const(_watched))
        if (ancestor)
            ancestor->removeEventFilter(this);
    _watched.clear();
    QWidget* until = clip();
    // Every ancestor from the parent up to and including the clip is watched. The scroll area's
    // content widget is among them, and its Move is what a scroll sends.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        _watched.append(widget);
        if (widget == until)
            break;
    }
}

bool BookGrid::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        scheduleBuild();
        break;
    case QEvent::ParentChange:
        // The way up to the viewport changed: the next pass watches the new one.
        _rewatch = true;
        scheduleBuild();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void BookGrid::scheduleBuild() {
    if (_buildScheduled)
        return;
    _buildScheduled = true;
    // After the layouts have placed everything, and before the frame is painted (a posted call
    // comes before the low-priority repaint request).
    QMetaObject::invokeMethod(
        this,
        [this] {
            _buildScheduled = false;
            // std::exchange reads and clears the flag in one step, so one rewatch answers any
            // number of reparentings.
            if (std::exchange(_rewatch, false))
                watchAncestors();
            buildNearViewport();
        },
        Qt::QueuedConnection);
}

void BookGrid::buildNearViewport() {
    if (!isVisible() || _entries.isEmpty() || width() <= 0)
        return;
    QWidget* view = clip();
    // The view's top-left, mapped into the grid, is the top of the visible band in grid
    // coordinates; it is negative while the grid starts below the view's top.
    const int shownTop = mapFrom(view, QPoint(0, 0)).y();
    const int ahead = view->height() / 2;
    const double pitch = cellSize(width()).height() + kRowGap;
    const int rows = (cardCount() + columns() - 1) / columns();
    const auto waitingIn = [&](int top, int bottom) {
        std::vector<int> cells;
        // A band lying wholly above or below the grid holds no cells.
        if (bottom < 0 || top >= height())
            return cells;
        // Rows are found by dividing by the pitch, which is cell height plus gap. Example: with a
        // pitch of 358.46, a view 600 high and shownTop 500, rows 1 to 3 are in view; with ahead
        // 300, the near band from 200 to 1400 covers rows 0 to 3.
        const int firstRow = std::max(0, static_cast<int>(std::floor(top / pitch)));
        const int lastRow = std::min(rows - 1, static_cast<int>(std::floor(bottom / pitch)));
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = 0; column < columns(); ++column) {
                const int index = row * columns() + column;
                if (index < cardCount() && _cells[static_cast<size_t>(index)] == Cell::Waiting)
                    cells.push_back(index);
            }
        }
        return cells;
    };
    // What is in view is built for this frame; the cards within half a screen of it one a turn,
    // so that no single frame builds a whole row it does not show yet.
    for (const int index : waitingIn(shownTop, shownTop + view->height()))
        build(index);
    // Worked out after the in-view builds, so it holds only cells that are still waiting outside
    // the view.
    const std::vector<int> near = waitingIn(shownTop - ahead, shownTop + view->height() + ahead);
    if (!near.empty()) {
        build(near.front());
        if (near.size() > 1)
            scheduleBuild();
    }
}

void BookGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();
    // Built cards are placed again because the cell size follows the width.
    for (int i = 0; i < cardCount(); ++i)
        if (BookCard* card = _cards[static_cast<size_t>(i)])
            card->setGeometry(cellRect(i));
    scheduleBuild();
}

void BookGrid::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    scheduleBuild();
}

void BookGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rewatched on every show, since the ancestor chain may have changed while the grid was
    // hidden.
    watchAncestors();
    scheduleBuild();
}

} // namespace lumaret
