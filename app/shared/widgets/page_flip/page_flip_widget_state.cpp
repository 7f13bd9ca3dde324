#include "shared/widgets/page_flip/page_flip_widget_state.h"

#include "core/utils/landscape_lock.h"
#include "platform/async/fire_and_forget.h"
#include "shared/widgets/page_flip/src/builders/page_flip_builder.h"
#include "shared/widgets/page_flip/src/turn_controller.h"

#include <algorithm>
#include <cstdlib>

namespace lumaret {

namespace {
constexpr double kForwardSlack = 0.15; // beyond forwardCutoff: a drag of 5 % of the width turns

QCoro::Task<> runAnimation(QPointer<TurnController> controller, double target) {
    if (!controller)
        co_return;
    auto animation = controller->animateTo(target);
    co_await std::move(animation);
}
} // namespace

PageFlipWidgetState::PageFlipWidgetState(PageFlipOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {
    _setUp(false);
    _dragsEnabled = dragsEnabled();
}

PageFlipWidgetState::~PageFlipWidgetState() {
    // Pages first: their widgets may still listen to the controllers.
    _builders.clear();
}

TurnController& PageFlipWidgetState::controller(int index) const {
    return *_turnControllers.at(static_cast<size_t>(index));
}

PageFlipBuilder& PageFlipWidgetState::builder(int index) const {
    return *_builders.at(static_cast<size_t>(index));
}

void PageFlipWidgetState::_setUp(bool isRefresh) {
    _builders.clear();
    for (TurnController* turn : _turnControllers)
        delete turn;
    _turnControllers.clear();

    QList<PageFactory> entries = _options.pages;
    entries.append(_options.endPage);
    _turnControllers.reserve(static_cast<size_t>(entries.size()));
    _builders.reserve(static_cast<size_t>(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        auto* turn = new TurnController(_options.turnDuration, this);
        _turnControllers.push_back(turn);
        _builders.push_back(std::make_unique<PageFlipBuilder>(static_cast<int>(i), turn, entries[i]));
    }

    _topIndex = std::clamp(_options.startIndex, 0, endPageIndex());
    if (isRefresh) {
        for (int i = 0; i < stackSize(); ++i)
            controller(i).setValue(i < _topIndex ? 0.0 : 1.0);
        // The indexes name other pages now (single and double pages): old snapshots would show
        // the wrong content.
        _imageData.clear();
    }
    _dragForward = DragDirection::Unset;
    _currentPageIndex.set(_topIndex);
    // No turn runs after a set-up, so the top page is live at once rather than a still picture.
    _currentPage.set(-1);
    emit stackRebuilt();
    emit displayChanged();
}

void PageFlipWidgetState::setOptions(PageFlipOptions options) {
    if (options.pages.size() != _options.pages.size()) {
        _options = std::move(options);
        _setUp(true);
        return;
    }
    _options = std::move(options);
    for (int i = 0; i < pageCount(); ++i)
        builder(i).setChild(_options.pages[i]);
    emit displayChanged();
}

void PageFlipWidgetState::_setTopIndex(int index) {
    _topIndex = std::clamp(index, 0, endPageIndex());
    // The page beneath the top lies flat. A jump back leaves the pages after its target turned
    // away; the one beneath would show nothing under a turning top page, and the next turn from it
    // would skip its curl.
    if (_topIndex < endPageIndex()) {
        TurnController& beneath = controller(_topIndex + 1);
        if (!beneath.isAnimating() && beneath.value() < 1.0)
            beneath.setValue(1.0);
    }
    _trimSnapshots();
    emit displayChanged();
}

void PageFlipWidgetState::_trimSnapshots() {
    for (auto it = _imageData.begin(); it != _imageData.end();) {
        if (std::abs(it.key() - _topIndex) > kSnapshotReach)
            it = _imageData.erase(it);
        else
            ++it;
    }
}

void PageFlipWidgetState::storeSnapshot(int index, QImage image) {
    if (image.isNull() || std::abs(index - _topIndex) > kSnapshotReach)
        _imageData.remove(index);
    else
        _imageData.insert(index, std::move(image));
}

QList<int> PageFlipWidgetState::livePageIndexes() const {
    QList<int> live;
    const int top = _currentPageIndex.value();
    for (const int index : {top, top + 1}) {
        if (index >= 0 && index <= endPageIndex())
            live.append(index);
    }
    return live;
}

void PageFlipWidgetState::_animate(TurnController* turn, double target) {
    fireAndForget(runAnimation(turn, target), QStringLiteral("page flip animation"));
}

void PageFlipWidgetState::goToPage(int index) {
    index = std::clamp(index, 0, endPageIndex());
    const std::uint64_t jump = ++_jump;
    _setTopIndex(index);
    // Only the pages just above the target can show their turn (they alone keep pictures); the
    // ones further up are laid away at once, so a far jump costs a few animations, not thousands.
    const int firstMoving = std::max(0, index - kJumpReach);
    for (int i = 0; i < firstMoving; ++i)
        controller(i).setValue(0.0);
    for (int i = firstMoving; i < stackSize(); ++i) {
        TurnController& turn = controller(i);
        if (i < index)
            _animate(&turn, 0.0);
        else if (i > index && turn.isAnimating() && turn.target() == 0.0)
            turn.setValue(1.0);
    }
    _currentPageIndex.set(_topIndex);
    _currentPage.set(_topIndex);
    // Started last: when the target lies flat already it settles at once, and it must find the
    // values above in place.
    fireAndForget(_settleJump(jump, &controller(index)), QStringLiteral("page flip jump"));
}

QCoro::Task<> PageFlipWidgetState::_settleJump(std::uint64_t jump, TurnController* target) {
    QPointer<PageFlipWidgetState> self(this);
    auto animation = target->animateTo(1.0);
    const bool finished = co_await std::move(animation);
    if (!finished || !self || _jump != jump)
        co_return;
    // Someone else owns the turn state now (a drag or a turn took the page).
    if (_dragging || _currentPage.value() != _topIndex)
        co_return;
    // The jump's picture has done its work; the next turn grabs the page as it is then.
    _imageData.remove(_topIndex);
    _currentPage.set(-1);
}

QCoro::Task<> PageFlipWidgetState::nextPage() {
    auto turn = _turnForward();
    co_await std::move(turn);
}

QCoro::Task<> PageFlipWidgetState::previousPage() {
    auto turn = _turnBackward();
    co_await std::move(turn);
}

QCoro::Task<bool> PageFlipWidgetState::_turnForward() {
    if (isLastPage())
        co_return false;
    QPointer<PageFlipWidgetState> self(this);
    const int turning = _topIndex;
    _currentPage.set(turning);
    auto animation = controller(turning).animateTo(0.0);
    const bool finished = co_await std::move(animation);
    if (!self || !finished)
        co_return false;
    _setTopIndex(_topIndex + 1);
    _currentPageIndex.set(_topIndex);
    const auto flipped = _options.onPageFlipped;
    if (flipped)
        flipped(_topIndex);
    if (self)
        _currentPage.set(-1);
    co_return true;
}

QCoro::Task<bool> PageFlipWidgetState::_turnBackward() {
    if (_topIndex == 0)
        co_return false;
    QPointer<PageFlipWidgetState> self(this);
    const int returning = _topIndex - 1;
    _currentPage.set(returning);
    auto animation = controller(returning).animateTo(1.0);
    const bool finished = co_await std::move(animation);
    if (!self || !finished)
        co_return false;
    _setTopIndex(_topIndex - 1);
    _currentPageIndex.set(_topIndex);
    // The page is live again; a later turn grabs it afresh.
    _imageData.remove(_topIndex);
    const auto flipped = _options.onPageFlipped;
    if (flipped)
        flipped(_topIndex);
    if (self)
        _currentPage.set(-1);
    co_return true;
}

void PageFlipWidgetState::beginDrag() {
    _dragging = true;
}

void PageFlipWidgetState::turnPage(double dx, double width) {
    _currentPage.set(_topIndex);
    if (_dragForward == DragDirection::Unset) {
        if (dx > 0)
            _dragForward = DragDirection::Backward;
        else if (dx < -0.2)
            _dragForward = DragDirection::Forward;
    }
    if (_dragForward != DragDirection::Forward && _topIndex != 0)
        return;
    if (isLastPage() || width <= 0)
        return;
    TurnController& top = controller(_topIndex);
    top.setValue(top.value() + dx / width);
}

QCoro::Task<> PageFlipWidgetState::finishDrag() {
    _dragging = false;
    QPointer<PageFlipWidgetState> self(this);
    bool settled = true;
    switch (_dragForward) {
    case DragDirection::Forward:
        if (!isLastPage()) {
            TurnController& top = controller(_topIndex);
            if (top.value() <= _options.forwardCutoff + kForwardSlack) {
                auto turn = _turnForward();
                settled = co_await std::move(turn);
            } else {
                auto springBack = top.animateTo(1.0);
                settled = co_await std::move(springBack);
            }
        }
        break;
    case DragDirection::Backward:
        if (_topIndex != 0) {
            TurnController& previous = controller(_topIndex - 1);
            if (previous.value() >= _options.backwardCutoff) {
                auto turn = _turnBackward();
                settled = co_await std::move(turn);
            } else {
                auto away = previous.animateTo(0.0);
                settled = co_await std::move(away);
                if (settled && self && _topIndex != 0) {
                    auto turn = _turnBackward();
                    settled = co_await std::move(turn);
                }
            }
        } else {
            auto springBack = controller(_topIndex).animateTo(1.0);
            settled = co_await std::move(springBack);
        }
        break;
    case DragDirection::Unset:
        break;
    }
    if (!self)
        co_return;
    if (!settled) {
        // A new drag or a jump took over the page; it owns the turn state now.
        if (!_dragging)
            _dragForward = DragDirection::Unset;
        co_return;
    }
    _dragForward = DragDirection::Unset;
    _currentPage.set(-1);
}

void PageFlipWidgetState::cancelDrag() {
    const bool wasDragging = _dragging;
    _dragging = false;
    _dragForward = DragDirection::Unset;
    if (!wasDragging || isLastPage())
        return;
    fireAndForget(_springBack(&controller(_topIndex)), QStringLiteral("page flip spring-back"));
}

QCoro::Task<> PageFlipWidgetState::_springBack(QPointer<TurnController> top) {
    QPointer<PageFlipWidgetState> self(this);
    if (!top)
        co_return;
    auto animation = top->animateTo(1.0);
    const bool finished = co_await std::move(animation);
    if (finished && self && !_dragging)
        _currentPage.set(-1);
}

void PageFlipWidgetState::pointerDown(int id) {
    _pointersDown.insert(id);
    _updateDragsEnabled();
}

void PageFlipWidgetState::pointerUp(int id) {
    _pointersDown.remove(id);
    _updateDragsEnabled();
}

void PageFlipWidgetState::clearPointers() {
    _pointersDown.clear();
    _updateDragsEnabled();
}

void PageFlipWidgetState::setZoomSource(const Rx<bool>* isZoomed) {
    disconnect(_zoomChanged);
    disconnect(_zoomGone);
    _isZoomed = isZoomed;
    if (_isZoomed) {
        _zoomChanged =
            connect(_isZoomed->notifier(), &RxNotifier::changed, this, [this] { _updateDragsEnabled(); });
        _zoomGone = connect(_isZoomed->notifier(), &QObject::destroyed, this, [this] {
            _isZoomed = nullptr;
            _updateDragsEnabled();
        });
    }
    _updateDragsEnabled();
}

bool PageFlipWidgetState::dragsEnabled() const {
    if (LandscapeLock::landscapeLocked())
        return true;
    if (pointerCount() > 1)
        return false;
    return !(_isZoomed && _isZoomed->value());
}

void PageFlipWidgetState::_updateDragsEnabled() {
    const bool enabled = dragsEnabled();
    if (enabled == _dragsEnabled)
        return;
    _dragsEnabled = enabled;
    // Like a new gesture detector: whatever gesture was in progress is discarded.
    if (_dragging)
        cancelDrag();
    emit dragsEnabledChanged(enabled);
}

} // namespace lumaret
