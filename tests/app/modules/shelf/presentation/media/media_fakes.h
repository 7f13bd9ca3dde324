#pragma once

// Players, files and a download queue that the media tests drive by hand.
#include "modules/shelf/presentation/controllers/book_media_controller.h"
#include "platform/async/fire_and_forget.h"
#include "platform/media/audio_player.h"
#include "platform/media/play_wait.h"
#include "platform/media/video_player.h"

#include "media_factory.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace lumaret::test {

// Counts each stop, pause and resume and records each played path, with switches that make `play`
// throw, hang or stay silent.
class FakeAudioPlayer : public AudioPlayer {
public:
    QStringList plays;
    int stops = 0;
    int pauses = 0;
    int resumes = 0;
    bool failPlay = false;
    // The player never says a word about what it plays: no length, no end, no error.
    bool silent = false;
    // The play call itself is never answered (the player is not told to stop it either).
    bool hangPlay = false;
    // How long the sounds play, told once a play has started.
    qint64 durationMs = 200;

    QCoro::Task<> setAudioContext() override { co_return; }
    QCoro::Task<> play(QString path) override {
        // Throws before the path is recorded, so a failed play leaves `plays` unchanged.
        if (failPlay)
            throw std::runtime_error("cannot play");
        plays << path;
        if (hangPlay) {
            auto never = PlayWait::make();
            // The wait is kept alive here and is never completed, so the coroutine stays suspended
            // for the rest of the player's life.
            _hung.push_back(never);
            co_await never->awaiter();
        }
        setState(State::playing);
        // The length is sent only after the state has become playing.
        if (!silent)
            emit durationKnown(durationMs);
        co_return;
    }
    QCoro::Task<> stop() override {
        ++stops;
        setState(State::stopped);
        co_return;
    }
    QCoro::Task<> pause() override {
        ++pauses;
        setState(State::paused);
        co_return;
    }
    QCoro::Task<> resume() override {
        ++resumes;
        setState(State::playing);
        co_return;
    }
    QCoro::Task<> dispose() override { co_return; }

    // The sound that plays now reaches its end.
    void finish() {
        // The state changes before the signal, so a listener reading the state during `completed`
        // already sees it completed.
        setState(State::completed);
        emit completed();
    }

private:
    std::vector<std::shared_ptr<PlayWait>> _hung;
};

class FakeVideoPlayer;

// Shared by every fake video player the factory makes; `made` holds QPointers, so entries turn
// null once a player is destroyed. Each player reads the flags and values at the moment it
// initialises.
struct VideoLog {
    std::vector<QPointer<FakeVideoPlayer>> made;
    QStringList paths;
    int disposed = 0;
    bool failInitialize = false;
    // The decoder never answers the initialisation; disposing the player ends the wait with an
    // error, as the plug-in answers a pending call of a player it releases.
    bool hangInitialize = false;
    qint64 duration = 2000;
    bool hasPicture = true;
};

class FakeVideoPlayer : public VideoPlayer {
public:
    FakeVideoPlayer(QString path, VideoLog* log) : VideoPlayer(std::move(path)), _log(log) {}

    bool disposed = false;
    int plays = 0;

    QCoro::Task<> initialize() override {
        if (_log->failInitialize)
            throw std::runtime_error("cannot decode");
        // The wait is answered only by `dispose`, and the exception that follows makes the
        // initialisation fail whatever outcome the wait was given.
        if (_log->hangInitialize) {
            _answer = PlayWait::make();
            co_await _answer->awaiter();
            throw std::runtime_error("the player was disposed");
        }
        // Takes the duration and picture flag from the log at this moment, so a test must change
        // them before the player initialises.
        VideoPlayerValue v = value();
        v.isInitialized = true;
        v.durationMs = _log->duration;
        v.hasPicture = _log->hasPicture;
        setValue(v);
        co_return;
    }
    QCoro::Task<> play() override {
        ++plays;
        VideoPlayerValue v = value();
        // A play at the end starts again from zero.
        if (v.isAtEnd())
            v.positionMs = 0;
        v.isPlaying = true;
        setValue(v);
        co_return;
    }
    QCoro::Task<> pause() override {
        VideoPlayerValue v = value();
        v.isPlaying = false;
        setValue(v);
        co_return;
    }
    QCoro::Task<> seekTo(qint64 positionMs) override {
        VideoPlayerValue v = value();
        v.positionMs = positionMs;
        setValue(v);
        co_return;
    }
    QCoro::Task<> setLooping(bool) override { co_return; }
    QCoro::Task<> setVolume(double) override { co_return; }
    QCoro::Task<> dispose() override {
        // Counts each player once in the log even if it is disposed several times.
        if (!disposed)
            ++_log->disposed;
        disposed = true;
        // Releases a hanging `initialize`, which then throws.
        if (_answer)
            _answer->complete(MediaPlayOutcome::stopped);
        co_return;
    }
    // Always an empty image, so no frame ever appears.
    QImage currentFrame() const override { return {}; }

    void reachEnd() {
        VideoPlayerValue v = value();
        // Moving the position to the duration marks the video as at its end.
        v.positionMs = v.durationMs;
        v.isPlaying = false;
        setValue(v);
    }
    void breakOff() {
        VideoPlayerValue v = value();
        v.hasError = true;
        v.isPlaying = false;
        setValue(v);
    }

private:
    VideoLog* _log;
    std::shared_ptr<PlayWait> _answer;
};

// A book folder with media files, and a download queue that answers from it.
struct FakeBookFiles {
    QTemporaryDir dir;
    // The book folder sits in a subfolder of the temporary directory, whose root serves as the
    // base path.
    QString folder() const { return dir.path() + QStringLiteral("/EB1"); }
    // Filled by `answerFrom` with every requested name, including names that are missing.
    QStringList fetched;

    FakeBookFiles() { QDir().mkpath(folder()); }

    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = folder() + QLatin1Char('/') + name;
        QFile file(path);
        // The open is not checked.
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // The downloaded media file of an area.
    QString writeMedia(const QString& areaName, const QByteArray& bytes) const {
        // Uses the controller's own download file name for an area, so the fake download sits
        // where the controller asks for it.
        return write(BookMediaController::downloadedFileName(areaName), bytes);
    }
    static QByteArray sound() { return sample::MediaFactory::toneWav(440, 200); }
    // Bytes that start like an MP4 file.
    static QByteArray mp4(int size = 4096) {
        // The 12-byte header counts toward `size`, and the rest is filled up to that size.
        QByteArray bytes("\x00\x00\x00\x18"
                         "ftypisom",
                         12);
        bytes.append(QByteArray(size - bytes.size(), '\x01'));
        return bytes;
    }
};

// Returns the file's path if it exists in the book folder and nothing otherwise.
inline QCoro::Task<std::optional<QString>> answerFrom(FakeBookFiles* files, QString name) {
    files->fetched << name;
    const QString path = files->folder() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        co_return path;
    co_return std::nullopt;
}

inline BookMediaController::Dependencies fakeDependencies(FakeBookFiles& files, FakeAudioPlayer*& audio,
                                                          VideoLog& videos, bool autoplay = true) {
    BookMediaController::Dependencies deps;
    FakeBookFiles* f = &files;
    // The fake download ignores the first argument and answers by file name alone.
    deps.fetch = [f](QString, QString name) { return answerFrom(f, std::move(name)); };
    const QString base = files.dir.path();
    deps.basePath = [base]() -> QCoro::Task<QString> { co_return base; };
    // Captures the caller's pointer by reference, so that pointer must outlive the dependencies;
    // each new audio player overwrites it.
    deps.players.audio = [&audio] {
        auto player = std::make_unique<FakeAudioPlayer>();
        audio = player.get();
        return std::unique_ptr<AudioPlayer>(std::move(player));
    };
    VideoLog* log = &videos;
    deps.players.video = [log](QString path) {
        auto player = std::make_unique<FakeVideoPlayer>(path, log);
        // Logs each player and its path before the controller receives it.
        log->made.emplace_back(player.get());
        log->paths << path;
        return std::unique_ptr<VideoPlayer>(std::move(player));
    };
    deps.videoAutoplayPreference = autoplay;
    // Storing the autoplay choice does nothing here.
    deps.storeVideoAutoplay = [](bool) -> QCoro::Task<> { co_return; };
    return deps;
}

// A play started and left running; its outcome lands here when it ends.
using PlayResult = std::shared_ptr<std::optional<MediaPlayOutcome>>;

inline QCoro::Task<> keepOutcome(QCoro::Task<MediaPlayOutcome> task, PlayResult out) {
    *out = co_await std::move(task);
}

inline PlayResult start(QCoro::Task<MediaPlayOutcome> task) {
    auto out = std::make_shared<std::optional<MediaPlayOutcome>>();
    // Returns at once; the outcome appears in the result only when the play finishes.
    fireAndForget(keepOutcome(std::move(task), out), QStringLiteral("test play"));
    return out;
}

inline MediaSection section(const QString& name, const QString& mode, double w = 0.5, double h = 0.5,
                            int id = 1) {
    // Places the area at 0.1, 0.1 with the given size, and uses a unit square as its outline, so
    // clipping covers the whole box.
    MediaSection s;
    s.id = id;
    s.name = name;
    s.rawName = name;
    s.mode = mode;
    s.left = 0.1;
    s.top = 0.1;
    s.width = w;
    s.height = h;
    s.points = {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
    return s;
}

} // namespace lumaret::test
