#pragma once

#include "platform/observable/rx_notifier.h"

#include <QPointer>

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace lumaret {

// An observable value. set() notifies when the value changes (for types without ==, on every
// set); refresh() notifies always. A subscription dies with its context object, and with the Rx.
template <class T> class Rx {
public:
    Rx() : _value{} {}
    explicit Rx(T initial) : _value(std::move(initial)) {}
    Rx(const Rx&) = delete;
    Rx& operator=(const Rx&) = delete;

    const T& value() const { return _value; }
    const T& operator()() const { return _value; }

    void set(T next) {
        if constexpr (std::equality_comparable<T>) {
            if (_value == next)
                return;
        }
        _value = std::move(next);
        _notifier->changed();
    }

    // Changes the value in place (a list, a map) and notifies once.
    template <class F> void update(F&& change) {
        std::forward<F>(change)(_value);
        _notifier->changed();
    }

    void refresh() { _notifier->changed(); }

    // callback(value) runs on every notification while context lives.
    QMetaObject::Connection subscribe(QObject* context, std::function<void(const T&)> callback) {
        return QObject::connect(_notifier.get(), &RxNotifier::changed, context,
                                [this, callback = std::move(callback)] { callback(_value); });
    }

    // For connecting signal-style code (e.g. several values driving one repaint).
    RxNotifier* notifier() const { return _notifier.get(); }

private:
    T _value;
    std::unique_ptr<RxNotifier> _notifier = std::make_unique<RxNotifier>();
};

} // namespace lumaret
