#pragma once

#include "modules/shelf/data/models/shelf_item.h"
#include "modules/shelf/presentation/widgets/animated_book_cover.h"
#include "modules/shelf/presentation/widgets/shelf_layout.h"
#include "platform/observable/rx.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QScrollArea>

#include <functional>
#include <utility>

class QTimer;

namespace lumaret {

class ShelfRowWidget;

// The wooden shelf rows of a shelf page, built on demand: only the rows within 1000 px of the
// visible part exist as widgets. A row that comes into view is built at once; the others of that
// reach are built one a turn of the event loop, ahead of the scroll, so a scroll step seldom builds
// a row or starts its covers' loading. It shows the first `shownCount` entries and, while more remain,
// one more item with a progress ring that, once built, lets 12 more entries in.
class ShelfRowsView : public QScrollArea {
    Q_OBJECT
public:
    struct Context {
        // Where the download progress by book code lives now: null once its owner has gone (the
        // shelf controller goes before its page, which builds rows until it goes too).
        using ProgressSource = std::function<Rx<QHash<QString, double>>*()>;

        QString cachePath;
        // The download progress, read when a row is built: the source's as it is at that moment
        // (rows are built ahead, after the list grows and when scrolled back, long after the list
        // was set), else the fixed `progress`. A row built once the source has gone shows none.
        ProgressSource source;
        QHash<QString, double> progress;
        bool follow = false; // tiles follow every change of the source (digital)
        std::function<void(const ShelfItem&)> onTap;
    };

    explicit ShelfRowsView(ShelfLayout::Shelf shelf, QWidget* parent = nullptr);
    ~ShelfRowsView() override;

    // The window the rows are laid out for (its width is the rows' width).
    void setWindowSize(QSize size);
    void setContext(Context context);
    // The shelf list; rows are built again.
    void setItems(QList<ShelfItem> items);
    // Back to the first 20 entries.
    void resetShown();

    int shownCount() const { return _shown; }
    int shownEntries() const;
    int rowCount() const;
    bool hasProgressItem() const { return _shown < _items.size(); }
    bool isWide() const;
    int perRow() const;
    ShelfRowGeometry rowGeometry(int row) const;
    double rowTop(int row) const;
    // The rows that exist as widgets now, by index, and the tiles of one of them.
    QList<int> builtRows() const { return _rows.keys(); }
    QList<AnimatedBookCover*> tilesOfRow(int row) const;
    int contentHeight() const;
    // Rows still to be built ahead or dropped (the work left for the coming turns).
    bool hasWorkAhead() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QList<ShelfItem> entriesOfRow(int row) const;
    // Lays the rows out again; rows before `keepRows` stay built (their entries did not change).
    void relayout(int keepRows = 0);
    void updateBuilt();
    void buildAhead();
    void buildRow(int row);
    // The rows within the cache extent of the visible part, and those inside the visible part.
    std::pair<int, int> nearRows() const;
    std::pair<int, int> visibleRows() const;
    int rowAt(double y) const;
    void grow();

    ShelfLayout::Shelf _shelf;
    int rowWidth() const;

    QSize _window;
    int _laidWidth = -1; // rowWidth() when the rows were laid out
    Context _context;
    QList<ShelfItem> _items;
    int _shown = ShelfLayout::kInitialShown;
    bool _growScheduled = false;
    QWidget* _canvas = nullptr;
    QWidget* _progressItem = nullptr;
    QList<double> _tops;
    QList<ShelfRowGeometry> _geometry; // per row, as laid out
    QTimer* _ahead = nullptr;
    QMap<int, ShelfRowWidget*> _rows;
};

} // namespace lumaret
