#pragma once

#include "platform/observable/rx.h"
#include "shared/widgets/page_flip/page_flip_options.h"
#include "shared/widgets/page_flip/page_flip_widget_state.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

class QTouchEvent;

namespace lumaret {

class PageFlipEffect;

// A book as a stack of pages whose top page turns away with a horizontal drag, drawn as a paper
// curl, or by the program (goToPage, nextPage, previousPage).
//
// The pages come as factories (PageFlipOptions::pages, ::endPage): only the page on top and the
// one beneath it are widgets at any time, children of this view filling it; every other page is
// its factory. A turning page is painted from a snapshot of it, grabbed once when its turn starts;
// snapshots are kept for the pages within two of the top only. After every turn, jump or refresh
// the top page is live again (media plays, taps land).
//
// Drags: a leftward drag curls the top page and turns it when released past 5 % of the width; a
// drag that starts rightwards brings the previous page back. Drags are off while two pointers are
// down or while the reader is zoomed (setZoomSource), unless the landscape lock is set. Pages keep
// the mouse (their buttons and media areas answer clicks; a drag that starts on them still turns
// the page); touches are taken by the view, for drags and for counting fingers. A one-finger touch
// that ends within kTapSlop of where it began is no drag: the page is left where it was and the
// touch reaches what lies under it as a left click.
//
// The reading page keeps a QPointer to the view and calls goToPage on it (or on state()).
// Animations run on the injectable clock (platform/async/clock.h). UI thread only.
class PageFlipWidget : public QWidget {
    Q_OBJECT
public:
    explicit PageFlipWidget(PageFlipOptions options, QWidget* parent = nullptr);
    ~PageFlipWidget() override;

    PageFlipWidgetState& state() const { return *_state; }
    // A rebuild of the view with new settings (see PageFlipWidgetState::setOptions).
    void setOptions(PageFlipOptions options);

    void goToPage(int index) { _state->goToPage(index); }
    QCoro::Task<> nextPage() { return _state->nextPage(); }
    QCoro::Task<> previousPage() { return _state->previousPage(); }
    int topIndex() const { return _state->topIndex(); }

    // Borrows the reader's zoom observable (BookReaderController::isZoomed); null, the default,
    // reads as not zoomed. Forgotten by itself when the observable is destroyed.
    void setZoomSource(const Rx<bool>* isZoomed) { _state->setZoomSource(isZoomed); }

    // The live widget of page `index`, null when the page is not live.
    QWidget* livePage(int index) const;
    // The curl layer painting page `index` from its snapshot, null when the page shows live.
    PageFlipEffect* curlLayer(int index) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The view is the drag surface: it takes the mouse that its pages leave.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    void _sync();
    void _layOutPages();
    void _dropCurlLayers();
    void _handleMouse(QMouseEvent* event);
    void _handleTouch(QTouchEvent* event);
    void _press(int pointer, double x);
    void _move(int pointer, double x);
    void _release(int pointer);
    void _deliverTap(QPointF at);

    static constexpr int kMousePointer = -1;
    // How far a finger may wander (logical pixels) and still tap.
    static constexpr double kTapSlop = 8.0;

    std::unique_ptr<PageFlipWidgetState> _state;
    std::map<int, QPointer<PageFlipEffect>> _curlLayers;
    bool _syncing = false;
    bool _syncAgain = false;
    int _dragPointer = kMousePointer;
    double _lastX = 0;
    // The touch that may still be a tap: one finger that has not wandered beyond kTapSlop.
    bool _tapCandidate = false;
    QPointF _touchStart;
    // Qt hands a mouse event to each widget up the parent chain in turn; one gesture step is
    // handled once.
    QEvent::Type _lastMouseType = QEvent::None;
    quint64 _lastMouseTimestamp = 0;
    QPointF _lastMouseGlobal;
};

} // namespace lumaret
