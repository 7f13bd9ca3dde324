// How long the UI thread stands still while the video player plug-in releases a player: the
// longest gap between two turns of the event loop, from the release until the player is gone.
//   - a playing video released at once (as a page change or a second video does);
//   - the floor beside it: the same video paused by hand and released 100 ms later, when its
//     decoder has settled;
//   - a file the decoder refused, released the way the media controller releases it (pause,
//     then dispose).
// Each is the median of five rounds of one release.
// The first player of a process is measured by `--first-player`: one per process, so that run is
// repeated by hand (see main).
#include "lumaret/plugins/video_player_channel.h"
#include "media_factory.h"
#include "platform/async/fire_and_forget.h"
#include "platform/channels/app_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/media/app_textures.h"
#include "platform/media/plugin_video_player.h"
#include "video_player_handler.h"

#include <plugin/plugin_method_channel.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace lumaret;

// Turns the event loop until `done` or `limitMs`; answers the longest time one turn took.
qint64 longestTurn(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer total;
    total.start();
    qint64 longest = 0;
    while (!done() && total.elapsed() < limitMs) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        longest = std::max(longest, turn.elapsed());
    }
    return longest;
}

QCoro::Task<> flagged(QCoro::Task<> task, std::shared_ptr<bool> finished) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *finished = true;
}

// Runs a player's call to its end; answers the longest turn of the event loop meanwhile.
qint64 run(QCoro::Task<> task) {
    auto finished = std::make_shared<bool>(false);
    QElapsedTimer started;
    started.start();
    fireAndForget(flagged(std::move(task), finished), QStringLiteral("bench"));
    // A call the plug-in answers at once spends its whole time inside the line above.
    const qint64 inline_ = started.elapsed();
    return std::max(inline_, longestTurn([&] { return *finished; }, 20000));
}

// The plug-in's handler on one side of a messenger pair, the app's players on the other.
struct Bench {
    LumaretMessengerRef pluginSide = nullptr;
    LumaretMessengerRef appSide = nullptr;
    std::unique_ptr<PluginMethodChannel> channel;
    std::unique_ptr<VideoPlayerHandler> handler;
    std::unique_ptr<AppMessenger> messenger;
    std::unique_ptr<ScopedOverride<AppMessenger>> useMessenger;
    AppTextures textures;
    std::unique_ptr<ScopedOverride<AppTextures>> useTextures;
    QTemporaryDir dir;
    QString clip;
    QString junk;

    Bench() {
        LumaretMessengerPairCreate(&pluginSide, &appSide);
        channel = std::make_unique<PluginMethodChannel>(pluginSide, video_player::kChannel);
        handler = std::make_unique<VideoPlayerHandler>(pluginSide, nullptr);
        VideoPlayerHandler* h = handler.get();
        channel->setMethodCallHandler(
            [h](const MethodCall& call, const MethodResult& result) { h->handle(call, result); });
        messenger = std::make_unique<AppMessenger>(appSide);
        useMessenger = std::make_unique<ScopedOverride<AppMessenger>>(*messenger);
        useTextures = std::make_unique<ScopedOverride<AppTextures>>(textures);
        clip = dir.filePath(QStringLiteral("clip.mp4"));
        QString error;
        if (!sample::MediaFactory::writeVideo(clip, &error))
            clip.clear();
        junk = dir.filePath(QStringLiteral("junk.mp4"));
        QFile file(junk);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(4096, 'j'));
    }
    ~Bench() {
        useTextures.reset();
        useMessenger.reset();
        handler.reset();
        channel.reset();
        messenger.reset();
        LumaretMessengerPairDestroy(pluginSide);
    }
    bool gone() const { return handler->playerCount() == 0 && handler->retiringCount() == 0; }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

// Five rounds of one release each; the figure is their median (the "_median" line), which one
// slow release cannot move as it moves the mean.
void fiveRounds(benchmark::internal::Benchmark* b) {
    b->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ComputeStatistics(
            "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}

// A player of the clip, playing for 300 ms.
std::unique_ptr<PluginVideoPlayer> playingClip(Bench& b) {
    auto player = std::make_unique<PluginVideoPlayer>(b.clip);
    run(player->initialize());
    run(player->play());
    QElapsedTimer wait;
    wait.start();
    longestTurn([&] { return wait.elapsed() >= 300; }, 1000);
    return player;
}

void BM_ReleaseAPlayingVideo(benchmark::State& state) {
    Bench& b = bench();
    if (b.clip.isEmpty()) {
        state.SkipWithError("gst-launch-1.0 could not make the clip");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<PluginVideoPlayer> player = playingClip(b);
        const qint64 call = run(player->dispose());
        const qint64 longest = std::max(call, longestTurn([&] { return b.gone(); }, 5000));
        state.SetIterationTime(double(longest) / 1000.0);
    }
}
BENCHMARK(BM_ReleaseAPlayingVideo)->Apply(fiveRounds);

void BM_FloorReleaseAVideoPausedBeforehand(benchmark::State& state) {
    Bench& b = bench();
    if (b.clip.isEmpty()) {
        state.SkipWithError("gst-launch-1.0 could not make the clip");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<PluginVideoPlayer> player = playingClip(b);
        run(player->pause());
        QElapsedTimer settle;
        settle.start();
        longestTurn([&] { return settle.elapsed() >= 100; }, 1000);
        const qint64 call = run(player->dispose());
        const qint64 longest = std::max(call, longestTurn([&] { return b.gone(); }, 5000));
        state.SetIterationTime(double(longest) / 1000.0);
    }
}
BENCHMARK(BM_FloorReleaseAVideoPausedBeforehand)->Apply(fiveRounds);

void BM_ReleaseAFileTheDecoderRefused(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        auto player = std::make_unique<PluginVideoPlayer>(b.junk);
        run(player->initialize()); // fails
        const qint64 pause = run(player->pause());
        const qint64 call = run(player->dispose());
        const qint64 longest = std::max({pause, call, longestTurn([&] { return b.gone(); }, 5000)});
        state.SetIterationTime(double(longest) / 1000.0);
    }
}
BENCHMARK(BM_ReleaseAFileTheDecoderRefused)->Apply(fiveRounds);

// One process, one first player: the longest turn of the UI thread while it is made and
// initialised, 1 s after the plug-in's registration (which starts the decoders' warm-up unless
// `cold`). Printed as "first player: N ms".
int firstPlayer(bool cold) {
    Bench& b = bench();
    if (!cold)
        VideoPlayerHandler::warmUpDecoders();
    QElapsedTimer startUp;
    startUp.start();
    longestTurn([&] { return startUp.elapsed() >= 1000; }, 2000);
    PluginVideoPlayer player(b.clip.isEmpty() ? b.junk : b.clip);
    const qint64 longest = run(player.initialize());
    std::printf("first player%s: longest UI turn %lld ms\n", cold ? " (no warm-up)" : "", longest);
    return 0;
}

} // namespace

// `--first-player [--cold]` measures one first player and exits; run it five times for a median.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--first-player") == 0)
        return firstPlayer(argc > 2 && std::strcmp(argv[2], "--cold") == 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
