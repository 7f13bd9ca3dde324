#include "modules/shelf/data/services/book_cache_pins.h"
#include "modules/shelf/data/services/download_queue.h"
#include "platform/async/fake_clock.h"
#include "platform/registry/registry.h"

#include "tests/support/await.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <qcoro/qcorofuture.h>

namespace lumaret {
namespace {

// A queue whose attempts wait until the test releases them, so every step is deterministic.
class DownloadQueueTest : public ::testing::Test {
protected:
    struct Started {
        std::shared_ptr<DownloadTask> task;
        std::shared_ptr<QPromise<AttemptOutcome>> gate;
    };

    void SetUp() override { _clockOverride.emplace(clock); }
    void TearDown() override {
        queue.reset();
        _clockOverride.reset();
    }

    QFuture<DownloadResult> add(const QString& name, DownloadPriority priority,
                                DownloadProgressCallback progress = {}) {
        return queue->enqueue(QStringLiteral("BOOK"), name, QStringLiteral("/cache/BOOK/") + name, priority,
                              std::move(progress));
    }

    void release(int index, AttemptOutcome outcome) {
        started[index].gate->addResult(outcome);
        started[index].gate->finish();
        // The result reaches the queue through queued signals: let them run.
        test::spinUntil([] { return false; }, 30);
    }

    QStringList startedNames() const {
        QStringList names;
        for (const auto& s : started)
            names.append(s.task->fileName);
        return names;
    }

    FakeClock clock;

    std::optional<ScopedOverride<Clock>> _clockOverride;
    QList<Started> started;
    int maxRunning = 0;
    std::unique_ptr<DownloadQueue> queue = std::make_unique<DownloadQueue>(
        [this](std::shared_ptr<DownloadTask> task) -> QCoro::Task<AttemptOutcome> {
            auto gate = std::make_shared<QPromise<AttemptOutcome>>();
            gate->start();
            started.append({task, gate});
            maxRunning = std::max(maxRunning, queue->running());
            const AttemptOutcome outcome = co_await gate->future();
            co_return outcome;
        });
};

AttemptOutcome done(const QString& path) {
    return AttemptOutcome::done(DownloadResult{path, false});
}

TEST_F(DownloadQueueTest, ServesHigherPrioritiesFirstAndEqualOnesInQueueOrderWithTwoSlots) {
    add("a", DownloadPriority::normal);
    add("b", DownloadPriority::normal);
    add("low1", DownloadPriority::low);
    add("high", DownloadPriority::high);
    add("normal", DownloadPriority::normal);
    add("low2", DownloadPriority::low);
    ASSERT_EQ(startedNames(), (QStringList{"a", "b"}));
    EXPECT_EQ(queue->running(), 2);
    EXPECT_EQ(queue->queued(), 4);

    for (int i = 0; i < 4; ++i)
        release(i, done("x"));
    release(4, done("x"));
    release(5, done("x"));
    EXPECT_EQ(startedNames(), (QStringList{"a", "b", "high", "normal", "low1", "low2"}));
    EXPECT_LE(maxRunning, 2);
    EXPECT_EQ(queue->running(), 0);
}

TEST_F(DownloadQueueTest, TaskWaitingOutItsBackOffGivesUpItsSlot) {
    add("a", DownloadPriority::normal);
    add("b", DownloadPriority::normal);
    add("c", DownloadPriority::normal);
    release(0, AttemptOutcome::retry(std::chrono::seconds(4)));
    // While "a" waits, "c" runs beside "b".
    ASSERT_EQ(startedNames(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(queue->running(), 2);
    EXPECT_EQ(clock.pendingSleepers(), 1);

    clock.advance(std::chrono::seconds(3));
    test::spinUntil([] { return false; }, 30);
    EXPECT_EQ(queue->queued(), 0) << "still waiting out its back-off";
    clock.advance(std::chrono::seconds(1));
    test::spinUntil([] { return false; }, 30);
    EXPECT_EQ(queue->queued(), 1);
    release(1, done("b"));
    EXPECT_EQ(startedNames(), (QStringList{"a", "b", "c", "a"}));
    EXPECT_EQ(started[3].task.get(), started[0].task.get());
}

TEST_F(DownloadQueueTest, RequestsForTheSameFileShareOneTransferAndItsProgress) {
    QList<double> first, second;
    auto f1 = add("page.fdata", DownloadPriority::low, [&](double p) { first.append(p); });
    add("other", DownloadPriority::normal);
    add("third", DownloadPriority::low);
    auto f2 = add("page.fdata", DownloadPriority::high, [&](double p) { second.append(p); });
    ASSERT_EQ(started.size(), 2);
    started[0].task->reportProgress(0.5);
    EXPECT_EQ(first, (QList<double>{0.5}));
    EXPECT_EQ(second, (QList<double>{0.5}));
    EXPECT_TRUE(BookCachePins::isPinned(QStringLiteral("BOOK")));

    release(0, done("/cache/BOOK/page.fdata"));
    const DownloadResult r1 = test::await(
        [](QFuture<DownloadResult> f) -> QCoro::Task<DownloadResult> { co_return co_await f; }(f1));
    const DownloadResult r2 = test::await(
        [](QFuture<DownloadResult> f) -> QCoro::Task<DownloadResult> { co_return co_await f; }(f2));
    EXPECT_EQ(r1.path, QStringLiteral("/cache/BOOK/page.fdata"));
    EXPECT_EQ(r2.path, r1.path);
    EXPECT_EQ(startedNames().count("page.fdata"), 1);
    release(1, done("o"));
    release(2, done("t"));
    EXPECT_FALSE(BookCachePins::isPinned(QStringLiteral("BOOK")));
}

TEST_F(DownloadQueueTest, JoiningWithHigherPriorityMovesTheQueuedTaskForward) {
    add("a", DownloadPriority::normal);
    add("b", DownloadPriority::normal);
    add("n", DownloadPriority::normal);
    add("late", DownloadPriority::low);
    add("late", DownloadPriority::high);
    release(0, done("a"));
    EXPECT_EQ(startedNames().value(2), QStringLiteral("late"));
}

// A caller waiting on the task itself hears its result without a trip through the event loop;
// it may end the queue right there, and the other callers then hear of a failure.
TEST_F(DownloadQueueTest, CallerMayEndTheQueueAsSoonAsItHearsItsResult) {
    auto first = queue->enqueueTask(QStringLiteral("BOOK"), QStringLiteral("a"),
                                    QStringLiteral("/cache/BOOK/a"), DownloadPriority::normal, {});
    add("b", DownloadPriority::normal);
    auto third = add("c", DownloadPriority::normal);
    std::optional<DownloadResult> heard;
    auto listen = [](std::shared_ptr<DownloadTask> task, std::unique_ptr<DownloadQueue>* owner,
                     std::optional<DownloadResult>* out) -> QCoro::Task<> {
        auto waiting = task->result();
        *out = co_await waiting;
        owner->reset();
    };
    QCoro::Task<> listening = listen(first, &queue, &heard);
    release(0, done("/cache/BOOK/a"));
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->path, QStringLiteral("/cache/BOOK/a"));
    EXPECT_FALSE(queue);
    test::spinUntil([&] { return third.isFinished(); });
    ASSERT_TRUE(third.isFinished());
    EXPECT_FALSE(third.result().ok());
    release(1, done("b")); // the running attempt ends after its queue
    EXPECT_FALSE(BookCachePins::isPinned(QStringLiteral("BOOK")));
}

// Regression: a request that joined a transfer whose only requester had just taken its request
// back failed with that cancel, and no attempt was made for it: a book closed and reopened while
// its first files wound down never finished its whole-book download. A new requester starts anew,
// once the stopped transfer has ended, so that two transfers never write the same file.
TEST_F(DownloadQueueTest, ARequestAfterTheOnlyRequesterCancelledStartsAnew) {
    const QString path = QStringLiteral("/cache/BOOK/page.fdata");
    // Whether the cancelled task's attempt is under way, or it waits out a back-off.
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "cancelled while its transfer runs" : "cancelled in its back-off");
        queue = std::make_unique<DownloadQueue>(
            [this](std::shared_ptr<DownloadTask> task) -> QCoro::Task<AttemptOutcome> {
                auto gate = std::make_shared<QPromise<AttemptOutcome>>();
                gate->start();
                started.append({task, gate});
                const AttemptOutcome outcome = co_await gate->future();
                co_return outcome;
            });
        started.clear();
        const quint64 closed = queue->newRequester();
        auto first = queue->enqueueTask(QStringLiteral("BOOK"), QStringLiteral("page.fdata"), path,
                                        DownloadPriority::normal, {}, closed);
        ASSERT_EQ(started.size(), 1);
        if (!running) {
            release(0, AttemptOutcome::retry(std::chrono::seconds(4)));
            ASSERT_TRUE(test::spinUntil([this] { return clock.pendingSleepers() == 1; }));
        }
        // The book closes and opens again in one turn.
        queue->cancel(closed);
        const quint64 reopened = queue->newRequester();
        auto second = queue->enqueueTask(QStringLiteral("BOOK"), QStringLiteral("page.fdata"), path,
                                         DownloadPriority::normal, {}, reopened);
        EXPECT_NE(second, first) << "it does not join what is winding down";
        EXPECT_FALSE(second->isFinished());
        if (running) {
            EXPECT_EQ(started.size(), 1) << "no second transfer of the file while the first stops";
            release(0, AttemptOutcome::retry(std::chrono::seconds(4)));
        }
        ASSERT_TRUE(test::spinUntil([&] { return first->isFinished() && started.size() == 2; }))
            << "the new request is tried";
        EXPECT_FALSE(first->future().result().ok()) << "the cancelled request fails";
        EXPECT_EQ(started[1].task, second);
        release(1, done(path));
        ASSERT_TRUE(test::spinUntil([&] { return second->isFinished(); }));
        EXPECT_EQ(second->future().result().path, path);
        clock.advance(std::chrono::seconds(4));
        QCoreApplication::processEvents();
        EXPECT_EQ(started.size(), 2) << "the cancelled one is not tried again";
        EXPECT_EQ(queue->running(), 0);
        EXPECT_FALSE(BookCachePins::isPinned(QStringLiteral("BOOK")));
    }
}

TEST_F(DownloadQueueTest, DestroyingTheQueueAnswersWaitingCallersWithFailure) {
    add("a", DownloadPriority::normal);
    add("b", DownloadPriority::normal);
    auto waiting = add("c", DownloadPriority::normal);
    queue.reset();
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_FALSE(waiting.result().ok());
    for (auto& s : started) {
        s.gate->addResult(done("x"));
        s.gate->finish();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(BookCachePins::isPinned(QStringLiteral("BOOK")));
}

// Run in a program of its own by the test below. As in the application, the registry is made
// before the first pin, so the program's end destroys it last, queue and all, with a transfer
// still under way.
TEST(DownloadQueueAtExitChild, DISABLED_leavesARunningTransferToTheProgramsEnd) {
    Registry& registry = Registry::instance();
    auto queue =
        std::make_unique<DownloadQueue>([](std::shared_ptr<DownloadTask>) -> QCoro::Task<AttemptOutcome> {
            // A transfer that never ends: the program ends first.
            auto* gate = new QPromise<AttemptOutcome>;
            gate->start();
            const AttemptOutcome outcome = co_await gate->future();
            co_return outcome;
        });
    (void)queue->enqueue(QStringLiteral("BOOK"), QStringLiteral("a.jpg"), QStringLiteral("/cache/BOOK/a.jpg"),
                         DownloadPriority::normal, {});
    ASSERT_EQ(queue->running(), 1);
    ASSERT_TRUE(BookCachePins::isPinned(QStringLiteral("BOOK")));
    registry.put(std::move(queue));
    std::printf("queue left to the program's end\n");
    std::fflush(stdout);
}

TEST(DownloadQueueAtExit, aQueueEndedWithTheProgramReleasesItsPinsWithoutTouchingFreedMemory) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral(
             "--gtest_filter=DownloadQueueAtExitChild.DISABLED_leavesARunningTransferToTheProgramsEnd")});
    // Freed blocks are overwritten at once (no per-thread cache keeps them intact), so a read of
    // one ends the program instead of passing unseen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.tcache_count=0"));
    child.setProcessEnvironment(environment);
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    // Only a hung program reaches this; it is not a measure of the exit.
    ASSERT_TRUE(child.waitForFinished(120'000)) << "the program did not end";
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_TRUE(out.contains(QLatin1String("queue left to the program's end"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("Sanitizer"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("ASSERT"))) << err.toStdString();
}

} // namespace
} // namespace lumaret
