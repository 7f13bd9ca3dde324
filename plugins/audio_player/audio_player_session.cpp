/*
 * Wraps a QMediaPlayer so that it reports to the application. The constructor wires the player's
 * signals to maps sent on the player's own event channel. Play, pause, resume and stop drive the
 * player. Every event passes through sendEvent, which tags it with the current play's token.
 * _endReported links the status and state handlers: completion goes out once per play, and the
 * stopped state that follows it stays quiet.
 */
#include "audio_player_session.h"

#include "lumaret/plugins/audio_player_channel.h"

#include <QFileInfo>
#include <QUrl>

namespace lumaret {

AudioPlayerSession::AudioPlayerSession(LumaretMessengerRef messenger, long long id)
    : _id(id), _events(messenger, audio_player::eventChannelName(id)) {
    // Listening is accepted without error, and cancelling needs no cleanup.
    _events.setStreamHandler([](const EncodableValue&) { return std::optional<MethodError>(); },
                             [](const EncodableValue&) {});
    _player.setAudioOutput(&_output);
    connect(&_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // The flag lets the completed event and state go out at most once, until play clears it.
        if (status == QMediaPlayer::EndOfMedia && !_endReported) {
            _endReported = true;
            sendEvent(
                {{EncodableValue(audio_player::kEventKey), EncodableValue(audio_player::kEventCompleted)}});
            sendState("completed");
        } else if (status == QMediaPlayer::InvalidMedia) {
            sendEvent({{EncodableValue(audio_player::kEventKey), EncodableValue(audio_player::kEventError)},
                       {EncodableValue(audio_player::kMessageKey),
                        EncodableValue(_player.errorString().toStdString())}});
        }
    });
    connect(&_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        sendEvent(
            {{EncodableValue(audio_player::kEventKey), EncodableValue(audio_player::kEventDuration)},
             {EncodableValue(audio_player::kValueKey), EncodableValue(static_cast<int64_t>(duration))}});
    });
    // After a completion the stopped state is not reported, so the caller sees "completed" rather
    // than "stopped".
    connect(&_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            sendState("playing");
        else if (state == QMediaPlayer::PausedState)
            sendState("paused");
        else if (!_endReported)
            sendState("stopped");
    });
    connect(&_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        sendEvent({{EncodableValue(audio_player::kEventKey), EncodableValue(audio_player::kEventError)},
                   {EncodableValue(audio_player::kMessageKey), EncodableValue(text.toStdString())}});
    });
}

AudioPlayerSession::~AudioPlayerSession() {
    // No event may leave once the application let go of the player.
    _player.disconnect(this);
    _player.stop();
}

bool AudioPlayerSession::play(const QString& path, long long playToken, QString* error) {
    // A missing path fails here with a message, before the current play is touched.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("no such file: ") + path;
        return false;
    }
    _player.stop();
    _endReported = false;
    // The token changes only after stop, so reports raised during that stop carry the previous
    // play's token.
    _playToken = playToken;
    const QUrl source = QUrl::fromLocalFile(path);
    // The same file is rewound instead of loaded again; for example, playing a.mp3 twice seeks to
    // 0 the second time.
    if (_player.source() != source)
        _player.setSource(source);
    else
        _player.setPosition(0);
    _player.play();
    return true;
}

void AudioPlayerSession::pause() {
    if (_player.playbackState() == QMediaPlayer::PlayingState)
        _player.pause();
}

void AudioPlayerSession::resume() {
    // A stopped player is not restarted by resume; only a paused one plays on.
    if (_player.playbackState() == QMediaPlayer::PausedState)
        _player.play();
}

void AudioPlayerSession::stop() {
    _player.stop();
}

void AudioPlayerSession::sendState(const char* state) {
    sendEvent({{EncodableValue(audio_player::kEventKey), EncodableValue(audio_player::kEventState)},
               {EncodableValue(audio_player::kStateKey), EncodableValue(state)}});
}

void AudioPlayerSession::sendEvent(EncodableMap event) {
    // insert_or_assign puts the token on every event and replaces any key of the same name.
    event.insert_or_assign(EncodableValue(audio_player::kArgPlayToken),
                           EncodableValue(static_cast<int64_t>(_playToken)));
    _events.success(EncodableValue(std::move(event)));
}

} // namespace lumaret
