#pragma once

#include "platform/observable/rx.h"
#include "shared/widgets/page_flip/page_flip_options.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumaret {

class PageFlipBuilder;
class TurnController;

// The turn state of a page-flip view: which page lies on top, one turn controller per page (1.0
// flat, 0.0 turned away) and the page builders, the drag in progress, the pointers down, and the
// values the page display reads (the snapshots by page index, the page being turned, the top index
// as the pages see it). The view (PageFlipWidget) owns it, lays out the live pages from it and
// feeds it the pointer events; the reading page calls goToPage/nextPage/previousPage on it.
//
// Indexes run over the pages and then the end page, whose index is pageCount().
// UI thread only.
class PageFlipWidgetState : public QObject {
    Q_OBJECT
public:
    enum class DragDirection { Unset, Forward, Backward };

    explicit PageFlipWidgetState(PageFlipOptions options, QObject* parent = nullptr);
    ~PageFlipWidgetState() override;

    const PageFlipOptions& options() const { return _options; }
    // New settings for the same view: a new number of pages sets everything up again with
    // startIndex on top (every earlier page turned away, every later one flat); the same number
    // gives the pages new content and keeps the top page, the turns and the end page.
    void setOptions(PageFlipOptions options);

    // --- Turning pages ---
    // Puts page `index` (clamped to the pages and the end page) on top at once and animates the
    // turns there: the kJumpReach pages before the target turn away, the earlier ones are set
    // turned away at once. Does not wait for them and never calls onPageFlipped. Once the target
    // page lies flat it is live again.
    void goToPage(int index);
    // Turn the top page away / bring the previous page back; complete when the turn has finished
    // and then call onPageFlipped with the new top index. Nothing happens with the end page on top
    // (nextPage) or on page 0 (previousPage).
    QCoro::Task<> nextPage();
    QCoro::Task<> previousPage();

    int topIndex() const { return _topIndex; }
    int pageCount() const { return static_cast<int>(_options.pages.size()); }
    int endPageIndex() const { return pageCount(); }
    bool isLastPage() const { return _topIndex == endPageIndex(); }

    TurnController& controller(int index) const;
    PageFlipBuilder& builder(int index) const;
    int stackSize() const { return static_cast<int>(_builders.size()); }

    // --- Drags, as the view's pointer handling reports them (public so tests can feed exact
    // sub-pixel movements) ---
    // A drag gesture begins (only while drags are enabled).
    void beginDrag();
    // One drag update: dx logical pixels of horizontal movement on a view `width` wide.
    void turnPage(double dx, double width);
    // The drag was released: turns, returns or springs back the page; completes when that has
    // finished.
    QCoro::Task<> finishDrag();
    // The gesture was cut off (a second pointer, the zoom): the direction is forgotten and the
    // top page springs back flat.
    void cancelDrag();
    bool isDragging() const { return _dragging; }
    DragDirection dragDirection() const { return _dragForward; }

    // --- Pointers and whether drags work ---
    void pointerDown(int id);
    void pointerUp(int id);
    void clearPointers();
    int pointerCount() const { return static_cast<int>(_pointersDown.size()); }
    // Borrows the reader's zoom observable; null means not zoomed. The view forgets it by itself
    // when the observable is destroyed.
    void setZoomSource(const Rx<bool>* isZoomed);
    // Drags always work with the landscape lock set; otherwise not with more than one pointer
    // down, and not while the page is zoomed.
    bool dragsEnabled() const;

    // --- What the page display reads ---
    const Rx<int>& currentPage() const { return _currentPage; }
    const Rx<int>& currentPageIndex() const { return _currentPageIndex; }
    const QHash<int, QImage>& snapshots() const { return _imageData; }
    QImage snapshot(int index) const { return _imageData.value(index); }
    // Keeps the snapshot of page `index` (a null image removes it); only pages within
    // kSnapshotReach of the top keep theirs.
    void storeSnapshot(int index, QImage image);
    // The pages that are widgets: the top one as the pages see it and the one beneath.
    QList<int> livePageIndexes() const;

    static constexpr int kSnapshotReach = 2;
    // The pages before a jump's target that animate their turn.
    static constexpr int kJumpReach = kSnapshotReach;

signals:
    // The top page, the live pages, a snapshot or the page being turned changed: the view lays
    // its pages out again.
    void displayChanged();
    // The stack was set up again (new controllers and builders).
    void stackRebuilt();
    // Drags were switched off or on (zoom, pointers); a gesture in progress has been discarded.
    void dragsEnabledChanged(bool enabled);

private:
    void _setUp(bool isRefresh);
    void _setTopIndex(int index);
    void _trimSnapshots();
    void _updateDragsEnabled();
    void _animate(TurnController* controller, double target);
    // The turns behind nextPage/previousPage; false when nothing turned or the turn was
    // superseded (a drag took the page, or a jump moved the stack).
    QCoro::Task<bool> _turnForward();
    QCoro::Task<bool> _turnBackward();
    QCoro::Task<> _settleJump(std::uint64_t jump, TurnController* target);
    QCoro::Task<> _springBack(QPointer<TurnController> top);

    PageFlipOptions _options;
    int _topIndex = 0;
    std::vector<TurnController*> _turnControllers;
    std::vector<std::unique_ptr<PageFlipBuilder>> _builders;
    DragDirection _dragForward = DragDirection::Unset;
    bool _dragging = false;
    QSet<int> _pointersDown;
    const Rx<bool>* _isZoomed = nullptr;
    QMetaObject::Connection _zoomChanged;
    QMetaObject::Connection _zoomGone;
    bool _dragsEnabled = true;
    std::uint64_t _jump = 0;

    QHash<int, QImage> _imageData;
    Rx<int> _currentPage{-1};
    Rx<int> _currentPageIndex{0};
};

} // namespace lumaret
