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
    Rx() : value_{} {}
    explicit Rx(T initial) : value_(std::move(initial)) {}
    Rx(const Rx&) = delete;
    Rx& operator=(const Rx&) = delete;

    const T& value() const { return value_; }
    const T& operator()() const { return value_; }

    void set(T next) {
        if constexpr (std::equality_comparable<T>) {
            if (value_ == next)
                return;
        }
        value_ = std::move(next);
        notifier_->changed();
    }

    // Changes the value in place (a list, a map) and notifies once.
    template <class F> void update(F&& change) {
        std::forward<F>(change)(value_);
        notifier_->changed();
    }

    void refresh() { notifier_->changed(); }

    // callback(value) runs on every notification while context lives.
    QMetaObject::Connection subscribe(QObject* context, std::function<void(const T&)> callback) {
        return QObject::connect(notifier_.get(), &RxNotifier::changed, context,
                                [this, callback = std::move(callback)] { callback(value_); });
    }

    // For connecting signal-style code (e.g. several values driving one repaint).
    RxNotifier* notifier() const { return notifier_.get(); }

private:
    T value_;
    std::unique_ptr<RxNotifier> notifier_ = std::make_unique<RxNotifier>();
};

} // namespace lumaret
