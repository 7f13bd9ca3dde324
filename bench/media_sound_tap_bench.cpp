// A tap on a cached sound area until the audio plug-in reports the sound playing: the media
// controller's copy check, the channel round trips and Qt Multimedia's start (aim: at most
// 150 ms). No sound card is needed; Qt Multimedia plays to its null output.
#include "audio_player_handler.h"
#include "lumaret/plugins/audio_player_channel.h"
#include "media_factory.h"
#include "modules/shelf/presentation/controllers/book_media_controller.h"
#include "platform/async/fire_and_forget.h"
#include "platform/channels/app_messenger.h"

#include <plugin/plugin_method_channel.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

using namespace lumaret;

// Returns the path inside the folder straight away, standing for a fetch that finds the file
// already cached, so no download time enters the figure.
QCoro::Task<std::optional<QString>> cached(QString folder, QString name) {
    co_return folder + QLatin1Char('/') + name;
}

// Awaits the play task and drops its outcome, turning it into a Task<> that fireAndForget can
// take.
QCoro::Task<> ignore(QCoro::Task<MediaPlayOutcome> task) {
    co_await std::move(task);
}

// Pumps the event loop in slices of at most 1 ms until the condition holds or the limit passes.
// The final check is returned, so a condition met just as the limit runs out still counts.
bool spinUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

void BM_TapOnCachedSoundUntilPlaying(benchmark::State& state) {
    LumaretMessengerRef pluginSide = nullptr;
    LumaretMessengerRef appSide = nullptr;
    // The plugin side carries the method channel and handler, the app side the messenger. The
    // inner block ends before the pair is destroyed, so everything using them is gone first.
    LumaretMessengerPairCreate(&pluginSide, &appSide);
    {
        PluginMethodChannel channel(pluginSide, audio_player::kChannel);
        AudioPlayerHandler handler(pluginSide);
        channel.setMethodCallHandler(
            [&handler](const MethodCall& call, const MethodResult& result) { handler.handle(call, result); });
        AppMessenger messenger(appSide);
        ScopedOverride<AppMessenger> useMessenger(messenger);

        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/EB1");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/tcontents.bell.wav.fdata"));
        file.open(QIODevice::WriteOnly);
        file.write(sample::MediaFactory::toneWav(880, 700));
        file.close();

        BookMediaController::Dependencies deps;
        deps.fetch = [folder](QString, QString name) { return cached(folder, std::move(name)); };
        deps.basePath = [path = dir.path()]() -> QCoro::Task<QString> { co_return path; };
        deps.videoAutoplayPreference = true;
        deps.storeVideoAutoplay = [](bool) -> QCoro::Task<> { co_return; };
        BookMediaController controller(std::move(deps));
        controller.onInit();
        MediaSection bell;
        bell.id = 1;
        bell.name = bell.rawName = QStringLiteral("bell.wav");
        bell.mode = QStringLiteral("SOUND");
        bell.width = bell.height = 0.2;
        bell.points = {QPointF(0, 0), QPointF(1, 1)};

        // Only the span from the tap to the playing state is timed. UseManualTime makes
        // SetIterationTime the figure, so the stop and wait below stay out of it.
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            fireAndForget(ignore(controller.playAudio(2, bell, QStringLiteral("EB1"))),
                          QStringLiteral("bench"));
            if (!spinUntil([&] { return controller.audioPlayer().state() == AudioPlayer::State::playing; },
                           10000)) {
                state.SkipWithError("the sound never started");
                // Stops here, since every later iteration would also wait out the 10 s limit.
                break;
            }
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            controller.stopAll();
            // Waits for the player to leave the playing state, so the next tap starts from stopped
            // and its spin cannot end at once on the previous sound.
            spinUntil([&] { return controller.audioPlayer().state() != AudioPlayer::State::playing; }, 2000);
        }
        controller.onClose();
        // Gives events queued by onClose 50 ms to run before the controller, handler and channel
        // are destroyed.
        spinUntil([] { return false; }, 50);
    }
    LumaretMessengerPairDestroy(pluginSide);
}
BENCHMARK(BM_TapOnCachedSoundUntilPlaying)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller chose one, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
