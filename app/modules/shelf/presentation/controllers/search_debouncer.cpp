/*
 * Debounces search text with a generation counter kept in a shared State. Each push raises the
 * generation and starts a sleeping coroutine that carries its own number. Only the coroutine whose
 * number is still current when it wakes calls the handler. State is shared, so sleeping coroutines
 * can still read it after the debouncer is gone.
 */
#include "modules/shelf/presentation/controllers/search_debouncer.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"

namespace lumaret {

SearchDebouncer::SearchDebouncer(std::chrono::milliseconds delay, std::function<void(const QString&)> handler)
    : _delay(delay), _state(std::make_shared<State>()) {
    _state->handler = std::move(handler);
}

SearchDebouncer::~SearchDebouncer() {
    dispose();
}

void SearchDebouncer::push(const QString& value) {
    if (_state->disposed)
        return;
    // For example, pushing "a" and then "ab" gives generations 1 and 2. When the first sleeper
    // wakes the generation is already 2, so only "ab" reaches the handler.
    const quint64 generation = ++_state->generation;
    fireAndForget(waitAndRun(_state, generation, value, _delay), QStringLiteral("SearchDebouncer"));
}

void SearchDebouncer::dispose() {
    // Disposal is one-way: later pushes return at once.
    _state->disposed = true;
    _state->handler = nullptr;
}

QCoro::Task<> SearchDebouncer::waitAndRun(std::shared_ptr<State> state, quint64 generation, QString value,
                                          std::chrono::milliseconds delay) {
    auto wait = Clock::current().sleep(delay);
    co_await std::move(wait);
    // A later value restarted the wait; only the last one of a burst runs.
    if (state->disposed || state->generation != generation || !state->handler)
        co_return;
    state->handler(value);
}

} // namespace lumaret
