// A jump to a far page of a 20,000-page book (the side menu's or the thumbnail strip's jump): how
// long the UI thread is held, from the goToPage call to the end of the turn animation, as the
// longest single slice of the event loop (the call itself included) and the whole time. Beside it,
// in the same run: the former way of a jump, every page before the target animated (reproduced
// here on the same stack with one animation per page, as goToPage started them), and the floor, a
// jump to the next page of the same book. Real clock; medians of five rounds.
#include "shared/widgets/page_flip/page_flip_widget_state.h"
#include "shared/widgets/page_flip/src/turn_controller.h"

#include "platform/async/fire_and_forget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kPages = 20000;
constexpr int kTarget = 19990;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::unique_ptr<lumaret::PageFlipWidgetState> book() {
    lumaret::PageFlipOptions options;
    for (int i = 0; i < kPages; ++i)
        options.pages.append([] { return nullptr; });
    options.endPage = [] { return nullptr; };
    return std::make_unique<lumaret::PageFlipWidgetState>(std::move(options));
}

struct Held {
    double longestMs = 0;
    double totalMs = 0;
};

// Runs `start` and then the event loop until `done`, timing every slice.
Held measure(const std::function<void()>& start, const std::function<bool()>& done) {
    Held held;
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer slice;
    slice.start();
    start();
    held.longestMs = slice.nsecsElapsed() / 1e6;
    while (!done() && whole.elapsed() < 5000) {
        slice.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        held.longestMs = std::max(held.longestMs, slice.nsecsElapsed() / 1e6);
    }
    held.totalMs = whole.nsecsElapsed() / 1e6;
    return held;
}

bool settled(const lumaret::PageFlipWidgetState& state, int target) {
    for (int i = std::max(0, target - 3); i <= target; ++i)
        if (state.controller(i).isAnimating())
            return false;
    return state.currentPage().value() == -1;
}

void BM_FarJump(benchmark::State& state) {
    std::vector<double> oursLongest, oursTotal, formerLongest, formerTotal, floorLongest;
    bool arrived = true;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            {
                auto stack = book();
                const Held held =
                    measure([&] { stack->goToPage(kTarget); }, [&] { return settled(*stack, kTarget); });
                arrived = arrived && stack->topIndex() == kTarget && stack->controller(0).value() == 0.0;
                oursLongest.push_back(held.longestMs);
                oursTotal.push_back(held.totalMs);
            }
            {
                auto stack = book();
                const Held held = measure(
                    [&] {
                        for (int i = 0; i < kTarget; ++i) {
                            lumaret::TurnController* turn = &stack->controller(i);
                            lumaret::fireAndForget(
                                [](QPointer<lumaret::TurnController> t) -> QCoro::Task<> {
                                    if (!t)
                                        co_return;
                                    auto animation = t->animateTo(0.0);
                                    co_await std::move(animation);
                                }(turn),
                                QStringLiteral("bench"));
                        }
                    },
                    [&] {
                        for (int i = 0; i < kTarget; i += 97)
                            if (stack->controller(i).isAnimating())
                                return false;
                        return !stack->controller(kTarget - 1).isAnimating();
                    });
                formerLongest.push_back(held.longestMs);
                formerTotal.push_back(held.totalMs);
            }
            {
                auto stack = book();
                const Held held = measure([&] { stack->goToPage(1); }, [&] { return settled(*stack, 1); });
                floorLongest.push_back(held.longestMs);
            }
        }
    }
    if (!arrived)
        state.SkipWithError("the jump did not arrive");
    std::printf("figure: jump to page %d of %d: longest UI slice %.2f ms (whole jump %.0f ms) vs every page "
                "animated %.2f ms (%.0f ms) vs a jump to the next page %.2f ms (median of %d rounds)\n",
                kTarget, kPages, median(oursLongest), median(oursTotal), median(formerLongest),
                median(formerTotal), median(floorLongest), kRounds);
    std::fflush(stdout);
}
BENCHMARK(BM_FarJump)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
