// The paper curl of a turning page: one frame painted at 1280x720 (aim: at most 2.5 ms) and at
// 1920x1080 (at most 4 ms) at five points of the turn, beside the floor measured in the same run: a
// plain drawImage of the same snapshot onto the same canvas. Then a whole turn as the page-flip view
// draws it at 1280x720 (the curl layer over the live page beneath), frame by frame. Figures are
// medians of five rounds. Last, the resident memory while 300 pages are turned.
#include "platform/async/fake_clock.h"
#include "platform/images/image_buffer_reuse.h"
#include "shared/widgets/page_flip/page_flip_widget.h"
#include "shared/widgets/page_flip/src/effects/page_flip_effect.h"
#include "shared/widgets/page_flip/src/turn_controller.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each figure is the median of five round means, and each round mean covers 40 frames.
constexpr int kRounds = 5;
constexpr int kFramesPerRound = 40;

// A page-like picture: paper tone, a picture block and lines of "text", so the slices sample
// varied pixels rather than one colour.
QImage pageImage(QSize size, int seed) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient paper(0, 0, size.width(), size.height());
    paper.setColorAt(0, QColor(250, 246, 236));
    paper.setColorAt(1, QColor(232, 226, 212));
    painter.fillRect(image.rect(), paper);
    // The block's hue comes from the seed: seed 1 gives 67 degrees and seed 2 gives 134, so the
    // pages differ.
    painter.fillRect(QRect(size.width() / 10, size.height() / 12, size.width() * 8 / 10, size.height() / 3),
                     QColor::fromHsv((seed * 67) % 360, 120, 200));
    painter.setPen(QColor(40, 40, 40));
    // Gaps between strokes are 11 to 33 px and strokes are 6 to 14 px long, both varying with x, y
    // and the seed.
    for (int y = size.height() / 2; y < size.height() - 20; y += 18)
        for (int x = size.width() / 10; x < size.width() * 9 / 10; x += 11 + (x * 7 + y + seed) % 23)
            painter.drawLine(x, y, x + 6 + (x + y) % 9, y);
    return image;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle value; with five rounds it is the third of the
    // sorted five.
    return values[values.size() / 2];
}

template <class Paint> double meanFrameMs(QImage& canvas, Paint&& paint) {
    double totalMs = 0;
    for (int frame = 0; frame < kFramesPerRound; ++frame) {
        // Clearing the canvas stays outside the timer. The painter is closed inside the timed
        // block, so its end is counted with the frame.
        canvas.fill(Qt::white);
        QElapsedTimer timer;
        timer.start();
        {
            QPainter painter(&canvas);
            paint(painter);
        }
        totalMs += timer.nsecsElapsed() / 1e6;
    }
    benchmark::DoNotOptimize(canvas.constBits());
    return totalMs / kFramesPerRound;
}

void curlFrame(benchmark::State& state) {
    const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The third argument is the turn position in percent, so 90 becomes 0.9.
    const double value = static_cast<double>(state.range(2)) / 100.0;
    const QImage snapshot = pageImage(size, 1);
    // Made once per turn, when the page is grabbed, as the curl layer does.
    QElapsedTimer prepare;
    prepare.start();
    // The sideways copy is timed once here and reported apart, not in the per-frame curl time.
    const QImage sideways = lumaret::PageFlipEffect::transposed(snapshot);
    const double prepareMs = prepare.nsecsElapsed() / 1e6;
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> curl, floor;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Curl and plain draw take turns within each round on the same canvas and snapshot, so
            // both see the same conditions.
            curl.push_back(meanFrameMs(canvas, [&](QPainter& painter) {
                lumaret::PageFlipEffect::paintCurl(painter, QSizeF(size), value, snapshot, Qt::transparent,
                                                   sideways);
            }));
            floor.push_back(meanFrameMs(canvas, [&](QPainter& painter) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(QPointF(), QSizeF(size)), snapshot, QRectF(snapshot.rect()));
            }));
        }
    }
    const double c = median(curl), f = median(floor);
    std::printf("figure: curl frame %dx%d v=%.1f: %.2f ms vs plain drawImage %.2f ms = %.1fx (median of %d "
                "rounds of %d frames; the sideways copy made once per turn took %.2f ms)\n",
                size.width(), size.height(), value, c, f, c / f, kRounds, kFramesPerRound, prepareMs);
    std::fflush(stdout);
}
BENCHMARK(curlFrame)
    ->Name("BM_CurlFrame")
    ->Args({1280, 720, 90})
    ->Args({1280, 720, 70})
    ->Args({1280, 720, 50})
    ->Args({1280, 720, 30})
    ->Args({1280, 720, 10})
    ->Args({1920, 1080, 90})
    ->Args({1920, 1080, 70})
    ->Args({1920, 1080, 50})
    ->Args({1920, 1080, 30})
    ->Args({1920, 1080, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One page turned by a drag and its release, drawn by the view at every animation frame.
void BM_WholeTurnAsTheViewDrawsIt(benchmark::State& state) {
    const QSize size(1280, 720);
    const QPixmap first = QPixmap::fromImage(pageImage(size, 1));
    const QPixmap second = QPixmap::fromImage(pageImage(size, 2));
    std::vector<double> meanMs, worstMs;
    int frames = 0;
    bool turned = true;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // A fresh fake clock each round: the animation only moves when advance is called, so
            // each round renders the same sequence of frames.
            lumaret::FakeClock clock;
            lumaret::ScopedOverride<lumaret::Clock> useClock(clock);
            lumaret::PageFlipOptions options;
            for (const QPixmap* picture : {&first, &second})
                options.pages.append([picture]() -> QWidget* {
                    auto* label = new QLabel;
                    label->setPixmap(*picture);
                    return label;
                });
            options.endPage = [] { return new QLabel(QStringLiteral("The end")); };
            lumaret::PageFlipWidget view(std::move(options));
            view.resize(size);
            view.show();
            QImage frame(size, QImage::Format_ARGB32_Premultiplied);

            std::vector<double> times;
            const auto draw = [&] {
                QElapsedTimer timer;
                timer.start();
                view.render(&frame);
                times.push_back(timer.nsecsElapsed() / 1e6);
            };
            const auto send = [&view](QEvent::Type type, int x) {
                const QPointF at(x, 360);
                // On release the held buttons are NoButton, since the left button is no longer
                // down.
                QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(&view, &event);
            };
            QElapsedTimer grab;
            grab.start();
            send(QEvent::MouseButtonPress, 1200);
            send(QEvent::MouseMove, 1180); // the turn starts here and grabs the page
            // The first entry of times is the press plus the first move, which starts the turn and
            // grabs the page.
            times.push_back(grab.nsecsElapsed() / 1e6);
            // Nine drag steps, from 1160 down to 1000 in steps of 20, each followed by one render.
            for (int x = 1160; x >= 1000; x -= 20) {
                send(QEvent::MouseMove, x);
                draw();
            }
            send(QEvent::MouseButtonRelease, 1000);
            // With no curl layer at index 0 there is no controller, and the animation loop is
            // skipped.
            auto* turning = view.curlLayer(0) ? view.curlLayer(0)->controller() : nullptr;
            // Each pass moves the clock one animation frame and renders, until the released turn
            // stops animating.
            while (turning && turning->isAnimating()) {
                clock.advance(lumaret::TurnController::kFrame);
                draw();
            }
            // A top index of 1 means the first page has turned away.
            turned = turned && view.topIndex() == 1;
            // The frame count is 1 grab + 9 drag frames + the animation frames; it is taken from
            // the last round.
            frames = static_cast<int>(times.size());
            double sum = 0;
            for (const double t : times)
                sum += t;
            meanMs.push_back(sum / static_cast<double>(times.size()));
            worstMs.push_back(*std::max_element(times.begin(), times.end()));
        }
    }
    if (!turned)
        state.SkipWithError("the page did not turn");
    std::printf(
        "figure: whole turn 1280x720 as the view draws it: %.2f ms per frame, worst %.2f ms (%d frames "
        "incl. the grab at the start; median of %d turns)\n",
        median(meanMs), median(worstMs), frames, kRounds);
    std::fflush(stdout);
}
BENCHMARK(BM_WholeTurnAsTheViewDrawsIt)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reads the VmRSS line of /proc/self/status in kB. "VmRSS:   123456 kB" becomes 123456 after the
// six-character prefix is dropped and the first word is kept. Returns 0 when the file cannot be
// opened or has no such line.
qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Memory while reading on: 300 pages turned forward, each grabbed for its turn.
void BM_ResidentAfter300Turns(benchmark::State& state) {
    const QSize size(1280, 720);
    std::vector<QPixmap> pictures;
    // Eight pictures are reused in turn (page i shows picture i % 8), so growth in memory comes
    // from what the view keeps, not from new source pictures.
    for (int i = 0; i < 8; ++i)
        pictures.push_back(QPixmap::fromImage(pageImage(size, i)));
    qint64 after20 = 0, after300 = 0, before = 0;
    int snapshots = 0;
    for (auto _ : state) {
        lumaret::FakeClock clock;
        lumaret::ScopedOverride<lumaret::Clock> useClock(clock);
        lumaret::PageFlipOptions options;
        // There are 320 pages, so 300 turns never reach the end page.
        for (int i = 0; i < 320; ++i)
            options.pages.append([&pictures, i]() -> QWidget* {
                auto* label = new QLabel;
                label->setPixmap(pictures[static_cast<size_t>(i) % pictures.size()]);
                return label;
            });
        options.endPage = [] { return new QLabel(QStringLiteral("The end")); };
        lumaret::PageFlipWidget view(std::move(options));
        view.resize(size);
        view.show();
        before = residentKb();
        for (int turn = 1; turn <= 300; ++turn) {
            auto next = view.nextPage();
            // Each turn is followed by 500 ms on the fake clock before the next one starts.
            clock.advance(500ms);
            if (turn == 20)
                after20 = residentKb();
        }
        after300 = residentKb();
        // The number of snapshots the view state still holds after the 300 turns, printed beside
        // the memory figures.
        snapshots = static_cast<int>(view.state().snapshots().size());
        // After 300 turns the top page must be index 300.
        if (view.topIndex() != 300)
            state.SkipWithError("the pages did not turn");
    }
    std::printf(
        "figure: resident memory turning 300 pages at 1280x720: %.1f MB at the start, %.1f MB after 20, "
        "%.1f MB after 300 (%d pictures kept)\n",
        before / 1024.0, after20 / 1024.0, after300 / 1024.0, snapshots);
    std::fflush(stdout);
}
BENCHMARK(BM_ResidentAfter300Turns)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller chose one.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // In the app the image loader has set the allocator up before the first page is turned.
    lumaret::ImageBufferReuse::enable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
