#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace lumaret {

// Runs its handler with the latest pushed value once no further value came for the delay. The
// wait runs on the injectable clock; disposing (or destroying) the debouncer drops a pending run.
class SearchDebouncer {
public:
    SearchDebouncer(std::chrono::milliseconds delay, std::function<void(const QString&)> handler);
    ~SearchDebouncer();
    SearchDebouncer(const SearchDebouncer&) = delete;
    SearchDebouncer& operator=(const SearchDebouncer&) = delete;

    void push(const QString& value);
    void dispose();

private:
    struct State {
        quint64 generation = 0;
        bool disposed = false;
        std::function<void(const QString&)> handler;
    };
    static QCoro::Task<> waitAndRun(std::shared_ptr<State> state, quint64 generation, QString value,
                                    std::chrono::milliseconds delay);

    std::chrono::milliseconds _delay;
    std::shared_ptr<State> _state;
};

} // namespace lumaret
