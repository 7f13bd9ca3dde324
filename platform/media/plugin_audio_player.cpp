/*
 * Drives one native audio player of the plug-in over a method channel and creates it only when
 * first needed. ensurePlayer makes the player once, keeps its id and listens on that player's
 * event channel; call goes through it and adds the id to every request. play raises a play token
 * that travels with the request, and onEvent drops events carrying any other token, so stop or a
 * newer play silences reports of an older one. dispose marks the object finished and releases the
 * player; if dispose never ran, the destructor hands a release to fireAndForget.
 */
#include "platform/media/plugin_audio_player.h"

#include "lumaret/plugins/audio_player_channel.h"
#include "platform/async/fire_and_forget.h"
#include "platform/channels/platform_exception.h"

#include <QVariantMap>

namespace lumaret {

namespace {
QString text(const char* value) {
    return QString::fromLatin1(value);
}

// Takes the channel name and id by value and builds its own MethodChannel, so it can run after the
// player object is gone.
QCoro::Task<> releasePlayer(QString channel, qint64 id) {
    // The engine may already be gone at shut-down: nothing is left to free then.
    try {
        MethodChannel releaser(channel);
        auto task = releaser.invokeMethod(text(audio_player::kRelease),
                                          QVariantMap{{text(audio_player::kArgPlayerId), id}});
        co_await std::move(task);
    } catch (const std::exception&) {
    }
}
} // namespace

PluginAudioPlayer::PluginAudioPlayer(QObject* parent)
    : AudioPlayer(parent), _channel(text(audio_player::kChannel)) {}

PluginAudioPlayer::~PluginAudioPlayer() {
    // A player dropped without dispose() still frees its native side.
    if (_playerId && !_disposed)
        fireAndForget(releasePlayer(_channel.name(), *_playerId), QStringLiteral("audio player release"));
}

// Throws once disposed, returns the cached id when there is one, and otherwise asks the plug-in to
// create a player. If the object died during the await it returns 0, and callers then stop at
// their own QPointer check. A non-numeric answer becomes id 0. The signal is connected before
// listen() so that events sent after subscribing reach onEvent.
QCoro::Task<qint64> PluginAudioPlayer::ensurePlayer() {
    if (_disposed)
        throw PlatformException(text(audio_player::kErrorUnknownPlayer),
                                QStringLiteral("the player was disposed"));
    if (_playerId)
        co_return *_playerId;
    QPointer<PluginAudioPlayer> self(this);
    auto create = _channel.invokeMethod(text(audio_player::kCreate));
    const QVariant answer = co_await std::move(create);
    if (!self)
        co_return 0;
    if (_playerId)
        co_return *_playerId; // a concurrent first call made it meanwhile; the extra one is unused
    const qint64 id = answer.toLongLong();
    _playerId = id;
    _events = std::make_unique<EventChannel>(QString::fromStdString(audio_player::eventChannelName(id)),
                                             AppMessenger::current().messenger());
    connect(_events.get(), &EventChannel::eventReceived, this, &PluginAudioPlayer::onEvent);
    auto listen = _events->listen();
    co_await std::move(listen);
    co_return id;
}

QCoro::Task<> PluginAudioPlayer::call(const char* method, QVariantMap arguments) {
    QPointer<PluginAudioPlayer> self(this);
    auto ensure = ensurePlayer();
    const qint64 id = co_await std::move(ensure);
    if (!self)
        co_return;
    arguments.insert(text(audio_player::kArgPlayerId), id);
    auto invoke = _channel.invokeMethod(text(method), arguments);
    co_await std::move(invoke);
}

QCoro::Task<> PluginAudioPlayer::setAudioContext() {
    auto task = call(audio_player::kSetAudioContext);
    co_await std::move(task);
}

QCoro::Task<> PluginAudioPlayer::play(QString path) {
    QPointer<PluginAudioPlayer> self(this);
    // The token rises before the await, so events from the previous play that arrive meanwhile are
    // already dropped: after plays tokened 1 and then 2, anything still tagged 1 is ignored.
    const qint64 token = ++_playToken;
    auto task = call(audio_player::kPlay,
                     {{text(audio_player::kArgPath), path}, {text(audio_player::kArgPlayToken), token}});
    co_await std::move(task);
    // Playing is set only once the plug-in has answered; if the call throws, the state stays as it
    // was.
    if (self)
        setState(State::playing);
}

QCoro::Task<> PluginAudioPlayer::stop() {
    // Unlike play, stop never creates a native player.
    if (!_playerId || _disposed)
        co_return; // nothing ever played
    ++_playToken;  // whatever the stopped play still reports is no longer wanted
    QPointer<PluginAudioPlayer> self(this);
    auto task = call(audio_player::kStop);
    co_await std::move(task);
    if (self)
        setState(State::stopped);
}

QCoro::Task<> PluginAudioPlayer::pause() {
    if (!_playerId || _disposed)
        co_return;
    auto task = call(audio_player::kPause);
    co_await std::move(task);
}

QCoro::Task<> PluginAudioPlayer::resume() {
    if (!_playerId || _disposed)
        co_return;
    auto task = call(audio_player::kResume);
    co_await std::move(task);
}

// Sets _disposed and drops the event channel before awaiting, so a later call throws in
// ensurePlayer, no event arrives during the release, and the destructor does not release again.
// Unlike the destructor's path, a failing release reaches the caller.
QCoro::Task<> PluginAudioPlayer::dispose() {
    if (_disposed)
        co_return;
    const std::optional<qint64> id = _playerId;
    _disposed = true;
    _events.reset();
    if (!id)
        co_return;
    auto task = _channel.invokeMethod(text(audio_player::kRelease),
                                      QVariantMap{{text(audio_player::kArgPlayerId), *id}});
    co_await std::move(task);
}

// An event without a token reads as 0, which matches only before the first play or stop. Durations
// of 0 or less are not announced, and unknown state strings leave the state alone.
void PluginAudioPlayer::onEvent(const QVariant& event) {
    const QVariantMap map = event.toMap();
    // Events of an earlier play (sent before it was replaced) are not this play's.
    if (map.value(text(audio_player::kArgPlayToken)).toLongLong() != _playToken)
        return;
    const QString kind = map.value(text(audio_player::kEventKey)).toString();
    if (kind == QLatin1String(audio_player::kEventCompleted)) {
        setState(State::completed);
        emit completed();
    } else if (kind == QLatin1String(audio_player::kEventDuration)) {
        const qint64 duration = map.value(text(audio_player::kValueKey)).toLongLong();
        if (duration > 0)
            emit durationKnown(duration);
    } else if (kind == QLatin1String(audio_player::kEventError)) {
        emit failed(map.value(text(audio_player::kMessageKey)).toString());
    } else if (kind == QLatin1String(audio_player::kEventState)) {
        const QString state = map.value(text(audio_player::kStateKey)).toString();
        if (state == QLatin1String("playing"))
            setState(State::playing);
        else if (state == QLatin1String("paused"))
            setState(State::paused);
        else if (state == QLatin1String("stopped"))
            setState(State::stopped);
    }
}

} // namespace lumaret
