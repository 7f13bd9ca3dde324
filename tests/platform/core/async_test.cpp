/*
 * Tests the async helpers. FakeClock wakes its sleepers only when advance reaches their deadline,
 * or at once under auto-advance. fireAndForget hands an escaping exception to the uncaught-error
 * hook along with its label. runInWorker runs a function on another thread and gives the awaiting
 * coroutine its result or exception.
 */
#include "platform/async/fake_clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/workers/worker.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <memory>

#include <QThread>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace lumaret {
namespace {

using namespace std::chrono_literals;

TEST(FakeClockTest, sleepersWakeInDeadlineOrderOnlyWhenTimeComes) {
    FakeClock clock;
    QStringList woke;
    auto sleeper = [&](FakeClock& c, std::chrono::milliseconds d, QString name) -> QCoro::Task<> {
        co_await c.sleep(d);
        woke << name;
    };
    // QCoro tasks start at once and suspend on the sleep, so both count as pending; "four" wakes
    // at exactly 4000 ms, not at 3999, and sleeps() lists requests in call order, not wake order.
    auto a = sleeper(clock, 8000ms, "eight");
    auto b = sleeper(clock, 4000ms, "four");
    EXPECT_EQ(clock.pendingSleepers(), 2);
    clock.advance(3999ms);
    EXPECT_TRUE(woke.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(woke, QStringList{"four"});
    clock.advance(10s);
    EXPECT_EQ(woke, (QStringList{"four", "eight"}));
    EXPECT_EQ(clock.sleeps(), (QList<qint64>{8000, 4000}));
}

TEST(FakeClockTest, autoAdvanceMovesTimeBySleeps) {
    // Time starts at 1000 ms, and each sleep moves it by its own length: 1000 + 4000 + 8000 =
    // 13000.
    FakeClock clock(1000);
    clock.setAutoAdvance(true);
    test::await([](FakeClock& c) -> QCoro::Task<> {
        co_await c.sleep(4s);
        co_await c.sleep(8s);
    }(clock));
    EXPECT_EQ(clock.nowMs(), 13000);
}

TEST(FireAndForgetTest, exceptionReachesTheHook) {
    QString where;
    QString what;
    setUncaughtErrorHook([&](std::exception_ptr e, const QString& w) {
        where = w;
        what = describeException(e);
    });
    fireAndForget(
        []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(1ms);
            throw std::runtime_error("boom");
        }(),
        "test");
    EXPECT_TRUE(test::spinUntil([&] { return !where.isEmpty(); }));
    EXPECT_EQ(where, "test");
    EXPECT_EQ(what, "boom");
    // The hook captures this test's locals by reference, so it is cleared before they go out of
    // scope.
    setUncaughtErrorHook({});
}

TEST(WorkerTest, runsOffTheCallingThreadAndRethrows) {
    QThread* ui = QThread::currentThread();
    QThread* ran = test::await(runInWorker([] { return QThread::currentThread(); }));
    EXPECT_NE(ran, ui);
    EXPECT_THROW(test::await(runInWorker([]() -> int { throw std::invalid_argument("bad"); })),
                 std::invalid_argument);
}

// The result is moved out of the finished future: no copy stays behind in it, to be freed later
// on the caller's thread (inside whatever that thread does next) when the watcher that woke the
// caller is deleted.
TEST(WorkerTest, theResultIsTakenOutOfTheFutureNotCopied) {
    std::weak_ptr<int> watch;
    bool freedWithTheCallersCopy = false;
    auto run = [&]() -> QCoro::Task<> {
        auto working = runInWorker([] { return std::make_shared<int>(7); });
        // Moving the task in and the result out leaves this local as the only owner, so resetting
        // it must free the int at once.
        std::shared_ptr<int> result = co_await std::move(working);
        EXPECT_EQ(*result, 7);
        watch = result;
        result.reset();
        freedWithTheCallersCopy = watch.expired();
    };
    test::await(run());
    EXPECT_TRUE(freedWithTheCallersCopy) << "a copy of the result stayed behind in the finished future";
}

} // namespace
} // namespace lumaret
