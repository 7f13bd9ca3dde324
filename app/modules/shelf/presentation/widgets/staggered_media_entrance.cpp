/*
 * Holds one child widget behind an opacity effect set to zero, and after the delay given at
 * construction shows it and fades the effect up to 1 over kFadeDuration. The constructor installs
 * the effect and animation, adopts the child, then starts the wait through _checkVisibility, and
 * _showChild ends it. Each wait carries a number from a shared counter, stored in _delayTimer. A
 * wait whose number is no longer current does nothing, so only the latest wait can show the child.
 */
#include "modules/shelf/presentation/widgets/staggered_media_entrance.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace lumaret {

namespace {
// Numbers start at 1 and only grow, so a _delayTimer of 0 can stand for no running delay.
int nextTimerNumber() {
    static int counter = 0;
    return ++counter;
}

// The widget may be destroyed while the coroutine sleeps on the app clock, so then runs only if
// owner still exists.
QCoro::Task<> waitThen(QPointer<QWidget> owner, std::chrono::milliseconds delay, std::function<void()> then) {
    auto sleep = Clock::current().sleep(delay);
    co_await std::move(sleep);
    if (owner)
        then();
}
} // namespace

StaggeredMediaEntrance::StaggeredMediaEntrance(QWidget* child, std::chrono::milliseconds delay,
                                               QWidget* parent)
    : QWidget(parent), _delay(delay), _requestedDelay(delay) {
    _opacity = new QGraphicsOpacityEffect(this);
    _opacity->setOpacity(0);
    setGraphicsEffect(_opacity);
    _fade = new QPropertyAnimation(_opacity, "opacity", this);
    _fade->setDuration(static_cast<int>(kFadeDuration.count()));
    setChild(child);
    _checkVisibility();
}

StaggeredMediaEntrance::~StaggeredMediaEntrance() {
    _delayTimer = 0; // a delay still running finds nothing to show
}

void StaggeredMediaEntrance::setChild(QWidget* child) {
    // The old child is deleted later rather than at once. Passing the same pointer again keeps it,
    // and a null child leaves the entrance empty.
    if (_child && _child != child)
        _child->deleteLater();
    _child = child;
    if (!_child)
        return;
    _child->setParent(this);
    _child->setGeometry(rect());
    // A child set after the entrance already happened is shown at once, since _visible is already
    // true.
    _child->setVisible(_visible);
}

void StaggeredMediaEntrance::_checkVisibility() {
    const int timer = nextTimerNumber();
    _delayTimer = timer;
    QPointer<StaggeredMediaEntrance> self(this);
    // The queued call still checks the number, so a newer wait started before the next turn wins
    // over this one.
    if (_delay.count() <= 0) {
        // The first area of a page: shown on the next turn of the event loop.
        QMetaObject::invokeMethod(
            this,
            [self, timer] {
                if (self && self->_delayTimer == timer)
                    self->_showChild();
            },
            Qt::QueuedConnection);
        return;
    }
    fireAndForget(waitThen(QPointer<QWidget>(this), _delay,
                           [self, timer] {
                               if (self && self->_delayTimer == timer)
                                   self->_showChild();
                           }),
                  QStringLiteral("media entrance"));
}

void StaggeredMediaEntrance::_showChild() {
    _delayTimer = 0;
    if (_visible)
        return;
    _visible = true;
    if (_child)
        _child->setVisible(true);
    _fade->stop();
    // The fade starts from the current opacity, not from 0, so a fade already under way carries on
    // without a jump.
    _fade->setStartValue(_opacity->opacity());
    _fade->setEndValue(1.0);
    _fade->start();
}

void StaggeredMediaEntrance::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_child)
        _child->setGeometry(rect());
}

} // namespace lumaret
