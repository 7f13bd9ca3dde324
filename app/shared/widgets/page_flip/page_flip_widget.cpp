/*
 * Shows the page stack kept by PageFlipWidgetState and turns pointer input into its drag calls.
 * Each state signal leads to _sync. _sync releases pages that are no longer live and creates and
 * fills the live ones. While a turn runs, it also captures snapshots and places a PageFlipEffect
 * curl layer over each page that has one. Mouse input is seen through an application-wide event
 * filter, so pages keep their clicks. Touches arrive in event(). Both feed the same
 * _press/_move/_release path, except that a short one-finger touch is sent on to the page as a
 * click.
 */
#include "shared/widgets/page_flip/page_flip_widget.h"

#include "platform/async/fire_and_forget.h"
#include "shared/widgets/page_flip/src/builders/page_flip_builder.h"
#include "shared/widgets/page_flip/src/effects/page_flip_effect.h"
#include "shared/widgets/page_flip/src/turn_controller.h"

#include <QApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include <set>

namespace lumaret {

PageFlipWidget::PageFlipWidget(PageFlipOptions options, QWidget* parent)
    : QWidget(parent), _state(std::make_unique<PageFlipWidgetState>(std::move(options))) {
    // Without this attribute touches would not reach event() as Touch events.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // A rebuild replaces the turn controllers, so the layers bound to the old ones are deleted;
    // _setUp emits this before displayChanged, and so before the next _sync.
    connect(_state.get(), &PageFlipWidgetState::stackRebuilt, this, &PageFlipWidget::_dropCurlLayers);
    connect(_state.get(), &PageFlipWidgetState::displayChanged, this, &PageFlipWidget::_sync);
    connect(_state->currentPage().notifier(), &RxNotifier::changed, this, &PageFlipWidget::_sync);
    connect(_state->currentPageIndex().notifier(), &RxNotifier::changed, this, &PageFlipWidget::_sync);
    // Pages get the mouse first (their buttons and media areas must answer taps); the view watches
    // every mouse event below it to follow drags that start on a page.
    qApp->installEventFilter(this);
    // The state emitted its set-up signals in the initializer, before these connections existed,
    // so the first layout is run here.
    _sync();
}

PageFlipWidget::~PageFlipWidget() {
    // The filter goes first so no mouse event reaches a view being torn down; the layers go before
    // the state because they point at its controllers.
    qApp->removeEventFilter(this);
    _dropCurlLayers();
    // reset() nulls _state before deleting the state, so a _sync reached during that deletion
    // returns at its first check.
    _state.reset();
}

void PageFlipWidget::setOptions(PageFlipOptions options) {
    _state->setOptions(std::move(options));
}

QWidget* PageFlipWidget::livePage(int index) const {
    // Valid indexes run from 0 to stackSize() - 1; the last one is the end page.
    if (index < 0 || index >= _state->stackSize())
        return nullptr;
    return _state->builder(index).liveWidget();
}

PageFlipEffect* PageFlipWidget::curlLayer(int index) const {
    const auto it = _curlLayers.find(index);
    return it == _curlLayers.end() ? nullptr : it->second.data();
}

void PageFlipWidget::_dropCurlLayers() {
    // A layer deleted elsewhere reads as null here, and deleting null does nothing.
    for (auto& [index, layer] : _curlLayers)
        delete layer.data();
    _curlLayers.clear();
}

void PageFlipWidget::_sync() {
    if (!_state)
        return;
    // Capturing a page and creating one can report back into here; lay out once more instead.
    if (_syncing) {
        _syncAgain = true;
        return;
    }
    _syncing = true;
    // Repeats until a pass ends without a re-entrant call asking for another.
    do {
        _syncAgain = false;
        _layOutPages();
    } while (_syncAgain);
    _syncing = false;
}

void PageFlipWidget::_layOutPages() {
    PageFlipWidgetState& state = *_state;
    const QList<int> live = state.livePageIndexes();
    // Non-live pages are released before the live ones are created, so only the live pages hold
    // widgets.
    for (int i = 0; i < state.stackSize(); ++i) {
        if (!live.contains(i))
            state.builder(i).release();
    }
    for (const int i : live) {
        if (QWidget* page = state.builder(i).ensureLive(this))
            page->setGeometry(rect());
    }

    // -1 means no turn is running.
    const int turning = state.currentPage().value();
    if (turning >= 0) {
        // A turn grabs the page once; the picture serves until the page is live again.
        for (const int i : live) {
            // A live page is grabbed when it is the turning page or lies just above it (i + 1 ==
            // turning), once, and only while it is live. For example, with live {5, 6} and turning
            // 5, only page 5 is grabbed.
            if ((turning == i || turning == i + 1) && state.snapshot(i).isNull() && state.builder(i).isLive())
                state.storeSnapshot(i, state.builder(i).capture());
        }
        // A page coming back is not live; it is made once for its picture so it curls in.
        const int top = state.currentPageIndex().value();
        // For example, with top 5 a backward turn has turning 4: page 4 is not live, so it is
        // built at the view's size just for the picture.
        if (turning == top - 1 && turning < state.stackSize() && state.snapshot(turning).isNull())
            state.storeSnapshot(turning, state.builder(turning).captureDetached(this, size()));
    }

    // Filled only while a turn runs; snapshot keys at or beyond stackSize() are skipped.
    std::set<int, std::greater<>> painted;
    if (turning >= 0) {
        for (auto it = state.snapshots().cbegin(); it != state.snapshots().cend(); ++it) {
            if (it.key() < state.stackSize())
                painted.insert(it.key());
        }
    }
    for (auto it = _curlLayers.begin(); it != _curlLayers.end();) {
        // Layers whose page has no picture any more, or that were already deleted, are removed.
        if (!painted.contains(it->first) || !it->second) {
            delete it->second.data();
            it = _curlLayers.erase(it);
        } else {
            ++it;
        }
    }

    // Drawn from the bottom of the stack up: a lower index lies over a higher one.
    std::set<int, std::greater<>> shown(painted.begin(), painted.end());
    shown.insert(live.begin(), live.end());
    for (const int i : shown) {
        QWidget* page = state.builder(i).liveWidget();
        if (painted.contains(i)) {
            // operator[] adds a null QPointer for a new index, which the next lines fill.
            QPointer<PageFlipEffect>& layer = _curlLayers[i];
            if (!layer)
                layer = new PageFlipEffect(&state.controller(i), state.snapshot(i),
                                           state.options().backgroundColor, this);
            else
                layer->setSnapshot(state.snapshot(i));
            layer->setGeometry(rect());
            layer->show();
            layer->raise();
            // Hidden so that only the curl painting of this page shows.
            if (page)
                page->hide();
        } else if (page) {
            page->show();
            // Raising in descending order leaves each lower index over the higher ones already
            // raised.
            page->raise();
        }
    }
}

void PageFlipWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pages and layers are not in a layout, so every child is resized to the full view by
    // hand.
    for (const int i : _state->livePageIndexes()) {
        if (QWidget* page = livePage(i))
            page->setGeometry(rect());
    }
    for (auto& [index, layer] : _curlLayers) {
        if (layer)
            layer->setGeometry(rect());
    }
}

void PageFlipWidget::paintEvent(QPaintEvent*) {
    const QColor background = _state->options().backgroundColor;
    // A fully transparent background paints nothing and leaves what lies beneath the view visible.
    if (background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), background);
}

bool PageFlipWidget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Every path returns false, so the event always goes on to its own target.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only events for this view or one of its descendants count.
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A press that a page ignores goes on to its parents with the same type, timestamp and
    // position; only the first copy is handled.
    if (type == _lastMouseType && mouse->timestamp() == _lastMouseTimestamp &&
        mouse->globalPosition() == _lastMouseGlobal)
        return false;
    _lastMouseType = type;
    _lastMouseTimestamp = mouse->timestamp();
    _lastMouseGlobal = mouse->globalPosition();
    _handleMouse(mouse);
    return false;
}

void PageFlipWidget::_handleMouse(QMouseEvent* event) {
    // Touches are followed as touches (event()); their mouse copies would count twice.
    if (event->source() != Qt::MouseEventNotSynthesized)
        return;
    // Mapped from the global position, so x is in view coordinates whichever child received the
    // event.
    const double x = mapFromGlobal(event->globalPosition()).x();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() == Qt::LeftButton)
            _press(kMousePointer, x);
        break;
    case QEvent::MouseMove:
        _move(kMousePointer, x);
        break;
    case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton)
            _release(kMousePointer);
        break;
    default:
        break;
    }
}

bool PageFlipWidget::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        _handleTouch(static_cast<QTouchEvent*>(event));
        // Touch events are accepted so Qt keeps sending the rest of the touch sequence to the
        // view.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void PageFlipWidget::_handleTouch(QTouchEvent* event) {
    // Forgets every finger and drops the drag, so the top page springs back.
    if (event->type() == QEvent::TouchCancel) {
        _tapCandidate = false;
        _state->clearPointers();
        _state->cancelDrag();
        return;
    }
    // Only a begin with exactly one finger can be a tap; any event with two or more fingers ends
    // that.
    if (event->type() == QEvent::TouchBegin && event->points().size() == 1) {
        _tapCandidate = true;
        _touchStart = event->points().first().position();
    } else if (event->points().size() > 1) {
        _tapCandidate = false;
    }
    for (const QEventPoint& point : event->points()) {
        const double x = point.position().x();
        // For example, a finger 10 px from where it started is past the 8 px slop and is no tap.
        if (_tapCandidate && QLineF(_touchStart, point.position()).length() > kTapSlop)
            _tapCandidate = false;
        switch (point.state()) {
        case QEventPoint::Pressed:
            _press(point.id(), x);
            break;
        case QEventPoint::Updated:
            _move(point.id(), x);
            break;
        case QEventPoint::Released:
            if (_tapCandidate && event->type() == QEvent::TouchEnd) {
                // A finger's small wobble is no page turn: the page settles back and the touch
                // is the page's click.
                _tapCandidate = false;
                _state->pointerUp(point.id());
                _state->cancelDrag();
                _deliverTap(point.position());
                // The return skips any later points; a tap candidate has only one.
                return;
            }
            _release(point.id());
            break;
        default:
            break;
        }
    }
}

void PageFlipWidget::_deliverTap(QPointF at) {
    // A QPointer, since the press handler may delete the target; it is checked again before the
    // release.
    QPointer<QWidget> target = childAt(at.toPoint());
    if (!target)
        return;
    const QPointF local = target->mapFrom(this, at);
    const QPointF global = mapToGlobal(at);
    // Marked as made from a touch, so the view's own drag handling does not count it again.
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier, Qt::MouseEventSynthesizedByApplication);
    QApplication::sendEvent(target, &press);
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier, Qt::MouseEventSynthesizedByApplication);
    QApplication::sendEvent(target, &release);
}

void PageFlipWidget::_press(int pointer, double x) {
    // The pointer is counted even when no drag starts. A second finger can disable drags this way,
    // which cancels the running drag.
    _state->pointerDown(pointer);
    // Only one drag runs at a time; a further pointer does not take it over.
    if (_state->isDragging() || !_state->dragsEnabled())
        return;
    _state->beginDrag();
    _dragPointer = pointer;
    _lastX = x;
}

void PageFlipWidget::_move(int pointer, double x) {
    if (!_state->isDragging() || pointer != _dragPointer)
        return;
    // Only the step since the last move is passed on. For example, with width 400, dx = -20 lowers
    // the top page's value by 0.05.
    const double dx = x - _lastX;
    _lastX = x;
    if (dx != 0)
        _state->turnPage(dx, width());
}

void PageFlipWidget::_release(int pointer) {
    // Read before pointerUp, which may turn drags off and cancel the drag, clearing isDragging.
    const bool endsDrag = _state->isDragging() && pointer == _dragPointer;
    _state->pointerUp(pointer);
    if (endsDrag)
        fireAndForget(_state->finishDrag(), QStringLiteral("page flip drag"));
}

} // namespace lumaret
