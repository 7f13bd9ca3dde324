#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <functional>

namespace lumaret::test {

// Runs a task to its end on a local event loop and returns its result (rethrowing its exception).
template <class T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
inline void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

// Spins the event loop until done() holds or the wall-clock limit passes; returns done().
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace lumaret::test
