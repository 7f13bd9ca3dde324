#include "modules/shelf/presentation/widgets/shelf_rows_view.h"

#include "core/constants/app_assets.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"

#include "shared/widgets/progress_ring.h"
#include <QHash>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumaret {

namespace {

constexpr int kProgressItemHeight = 56;

const QPixmap& shelfBackdrop() {
    static const QPixmap backdrop = AppAssets::pixmap(QStringLiteral("assets/images/bg_shelf_cover.png"));
    return backdrop;
}

// The backdrop at one row size, scaled once: rows of a shelf share a handful of sizes.
QPixmap backdropAt(QSize size) {
    static QHash<quint64, QPixmap> scaled;
    const quint64 key = (quint64(size.width()) << 32) | quint64(size.height());
    auto it = scaled.constFind(key);
    if (it != scaled.constEnd())
        return *it;
    if (scaled.size() > 16)
        scaled.clear();
    QPixmap made = shelfBackdrop().isNull()
                       ? QPixmap()
                       : shelfBackdrop().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.insert(key, made);
    return made;
}

} // namespace

// One row: the wooden backdrop stretched over it and a tile per entry, centred in its cell.
class ShelfRowWidget : public QWidget {
public:
    ShelfRowWidget(QWidget* parent) : QWidget(parent) {}
    QList<AnimatedBookCover*> tiles;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPixmap backdrop = backdropAt(size());
        if (!backdrop.isNull())
            painter.drawPixmap(0, 0, backdrop);
        else
            painter.fillRect(rect(), QColor(0xF3, 0xE5, 0xD0));
    }
};

ShelfRowsView::ShelfRowsView(ShelfLayout::Shelf shelf, QWidget* parent) : QScrollArea(parent), _shelf(shelf) {
    setObjectName(QStringLiteral("shelfRows"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _canvas = new QWidget();
    _canvas->setObjectName(QStringLiteral("shelfCanvas"));
    _canvas->setAttribute(Qt::WA_TranslucentBackground);
    setWidget(_canvas);
    _progressItem = new QWidget(_canvas);
    _progressItem->setObjectName(QStringLiteral("shelfProgressItem"));
    auto* ring = new ProgressRing(36, 4, shelf_style::kBrandBlue, _progressItem);
    auto* centre = new QVBoxLayout(_progressItem);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    _progressItem->hide();
    _ahead = new QTimer(this);
    _ahead->setSingleShot(true);
    _ahead->setInterval(0);
    connect(_ahead, &QTimer::timeout, this, [this] { buildAhead(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateBuilt(); });
}

ShelfRowsView::~ShelfRowsView() = default;

void ShelfRowsView::setWindowSize(QSize size) {
    if (size == _window)
        return;
    _window = size;
    relayout();
}

void ShelfRowsView::setContext(Context context) {
    _context = std::move(context);
}

void ShelfRowsView::setItems(QList<ShelfItem> items) {
    _items = std::move(items);
    relayout();
}

void ShelfRowsView::resetShown() {
    _shown = ShelfLayout::kInitialShown;
    relayout();
}

int ShelfRowsView::shownEntries() const {
    return std::min(_shown, static_cast<int>(_items.size()));
}

bool ShelfRowsView::isWide() const {
    return ShelfLayout::isWide(_shelf, _window.width(), _window.height());
}

int ShelfRowsView::perRow() const {
    return ShelfLayout::perRow(_shelf, _window.width(), _window.height());
}

int ShelfRowsView::rowCount() const {
    return ShelfLayout::rowCount(shownEntries(), perRow(), isWide());
}

QList<ShelfItem> ShelfRowsView::entriesOfRow(int row) const {
    const int first = row * perRow();
    const int end = std::min(first + perRow(), shownEntries());
    return first < end ? _items.mid(first, end - first) : QList<ShelfItem>();
}

ShelfRowGeometry ShelfRowsView::rowGeometry(int row) const {
    const bool widened = _shelf == ShelfLayout::Shelf::EBooks && ShelfLayout::isWidened(entriesOfRow(row));
    return ShelfLayout::row(_shelf, _window.width(), _window.height(), row == 0, widened, rowWidth());
}

double ShelfRowsView::rowTop(int row) const {
    return row >= 0 && row < _tops.size() ? _tops.at(row) : 0;
}

QList<AnimatedBookCover*> ShelfRowsView::tilesOfRow(int row) const {
    ShelfRowWidget* widget = _rows.value(row);
    return widget ? widget->tiles : QList<AnimatedBookCover*>();
}

int ShelfRowsView::rowWidth() const {
    // The rows stop at the scroll bar: laid at the window's width, their last tiles lay under it.
    return std::min(_window.width(), viewport()->width());
}

int ShelfRowsView::contentHeight() const {
    return _canvas->height();
}

void ShelfRowsView::relayout(int keepRows) {
    for (auto it = _rows.begin(); it != _rows.end();) {
        if (it.key() < keepRows) {
            ++it;
            continue;
        }
        delete it.value();
        it = _rows.erase(it);
    }
    _tops.clear();
    _geometry.clear();
    if (_window.isEmpty())
        return;
    _laidWidth = rowWidth();
    double top = 0;
    for (int row = 0; row < rowCount(); ++row) {
        _tops.append(top);
        _geometry.append(rowGeometry(row));
        top += _geometry.last().rowHeight;
    }
    const int rowsEnd = static_cast<int>(std::ceil(top));
    _progressItem->setVisible(hasProgressItem());
    _progressItem->setGeometry(0, rowsEnd, rowWidth(), kProgressItemHeight);
    const int height = rowsEnd + (hasProgressItem() ? kProgressItemHeight : 0) + ShelfLayout::kBottomSpace;
    _canvas->resize(std::max(1, viewport()->width()), height);
    updateBuilt();
}

int ShelfRowsView::rowAt(double y) const {
    // The first row whose bottom lies below y (rows are sorted by their tops).
    const auto after = std::upper_bound(_tops.begin(), _tops.end(), y);
    return std::max(0, static_cast<int>(after - _tops.begin()) - 1);
}

std::pair<int, int> ShelfRowsView::nearRows() const {
    const double viewTop = verticalScrollBar()->value();
    const double from = viewTop - ShelfLayout::kCacheExtent;
    const double to = viewTop + viewport()->height() + ShelfLayout::kCacheExtent;
    int first = rowAt(from);
    if (first < _tops.size() && _tops.at(first) + _geometry.at(first).rowHeight < from)
        ++first;
    return {first, rowAt(to)};
}

std::pair<int, int> ShelfRowsView::visibleRows() const {
    const double viewTop = verticalScrollBar()->value();
    const double viewBottom = viewTop + viewport()->height();
    int first = rowAt(viewTop);
    if (first < _tops.size() && _tops.at(first) + _geometry.at(first).rowHeight <= viewTop)
        ++first;
    int last = rowAt(std::max(viewTop, viewBottom - 1));
    return {first, last};
}

bool ShelfRowsView::hasWorkAhead() const {
    if (_tops.isEmpty())
        return false;
    const auto [first, last] = nearRows();
    for (auto it = _rows.constBegin(); it != _rows.constEnd(); ++it)
        if (it.key() < first || it.key() > last)
            return true;
    for (int row = first; row <= last && row < _tops.size(); ++row)
        if (!_rows.contains(row))
            return true;
    return false;
}

void ShelfRowsView::updateBuilt() {
    if (_tops.isEmpty())
        return;
    // What is in view must be there in this very frame; the rest of the reach follows.
    const auto [first, last] = visibleRows();
    for (int row = first; row <= last && row < _tops.size(); ++row)
        if (!_rows.contains(row))
            buildRow(row);
    if (hasWorkAhead() && !_ahead->isActive())
        _ahead->start();
    const double to = verticalScrollBar()->value() + viewport()->height() + ShelfLayout::kCacheExtent;
    if (hasProgressItem() && _progressItem->geometry().top() <= to && !_growScheduled) {
        // Building the progress item lets the next entries in, as a task of its own.
        _growScheduled = true;
        QTimer::singleShot(0, this, [this] { grow(); });
    }
}

void ShelfRowsView::buildAhead() {
    if (_tops.isEmpty())
        return;
    const auto [first, last] = nearRows();
    // Rows out of reach go all at once; deleting is quick.
    for (auto it = _rows.begin(); it != _rows.end();) {
        if (it.key() >= first && it.key() <= last) {
            ++it;
            continue;
        }
        delete it.value();
        it = _rows.erase(it);
    }
    // One row a turn, the nearest to the visible part first, so input and paints come between.
    const auto [shownFirst, shownLast] = visibleRows();
    int best = -1;
    double bestDistance = 0;
    for (int row = first; row <= last && row < _tops.size(); ++row) {
        if (_rows.contains(row))
            continue;
        const double distance = row < shownFirst ? shownFirst - row : row - shownLast;
        if (best < 0 || distance < bestDistance) {
            best = row;
            bestDistance = distance;
        }
    }
    if (best >= 0)
        buildRow(best);
    if (hasWorkAhead())
        _ahead->start();
}

void ShelfRowsView::buildRow(int row) {
    const ShelfRowGeometry& g = _geometry.at(row);
    const double top = _tops.at(row);
    auto* widget = new ShelfRowWidget(_canvas);
    widget->setGeometry(0, static_cast<int>(std::lround(top)), rowWidth(),
                        static_cast<int>(std::ceil(g.rowHeight)));
    const QList<ShelfItem> entries = entriesOfRow(row);
    Rx<QHash<QString, double>>* source = _context.source ? _context.source() : nullptr;
    const QHash<QString, double> progress = source            ? source->value()
                                            : _context.source ? QHash<QString, double>()
                                                              : _context.progress;
    for (int j = 0; j < entries.size(); ++j) {
        AnimatedBookCover::Fields fields =
            AnimatedBookCover::fieldsFor(entries[j], _context.cachePath, progress, g.coverAspectRatio);
        const ShelfItem item = entries[j];
        fields.onTap = [onTap = _context.onTap, item] {
            if (onTap)
                onTap(item);
        };
        auto* tile =
            new AnimatedBookCover(std::move(fields),
                                  _shelf == ShelfLayout::Shelf::Digital ? AnimatedBookCover::Fit::Fill
                                                                        : AnimatedBookCover::Fit::CoverBottom,
                                  widget);
        if (_context.follow && source)
            tile->followProgress(*source);
        const double cellLeft = g.margin / 2 + j * g.cellWidth;
        // Each cell is the box's height plus 10, the box centred in it.
        const double boxTop = g.topInset + 5;
        tile->setGeometry(static_cast<int>(std::lround(cellLeft + (g.cellWidth - g.boxWidth) / 2)),
                          static_cast<int>(std::lround(boxTop)), static_cast<int>(std::lround(g.boxWidth)),
                          static_cast<int>(std::lround(g.boxHeight)));
        widget->tiles.append(tile);
    }
    widget->show();
    _rows.insert(row, widget);
}

void ShelfRowsView::grow() {
    _growScheduled = false;
    if (!hasProgressItem())
        return;
    // The rows that were full keep their entries; only those from the last one on are built anew.
    const int fullRows = perRow() > 0 ? shownEntries() / perRow() : 0;
    _shown += ShelfLayout::kShownStep;
    relayout(fullRows);
}

bool ShelfRowsView::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    // A scroll bar that comes or goes changes the rows' width: lay them out for the new one. A
    // widening by no more than the scroll bar is left alone: rows laid narrower may need no scroll
    // bar any more, and widening them again would bring it back. A larger one is the view getting
    // its size after the rows were laid (the books came first), and those rows would be cut off.
    if (event->type() == QEvent::Resize && _laidWidth >= 0 &&
        (rowWidth() < _laidWidth || rowWidth() > _laidWidth + verticalScrollBar()->sizeHint().width()))
        relayout();
    return handled;
}

void ShelfRowsView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    _canvas->resize(std::max(1, viewport()->width()), _canvas->height());
    updateBuilt();
}

} // namespace lumaret
