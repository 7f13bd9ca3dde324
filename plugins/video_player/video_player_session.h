#pragma once

#include <plugin/method_result.h>
#include <plugin/plugin_event_channel.h>

#include <lumaret/engine.h>

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVideoSink>

#include <vector>

namespace lumaret {

// One player of the video channel: Qt Multimedia decodes a local file, each frame is converted to
// 32-bit ARGB on the decoder's own thread and handed to the engine's texture registry, and the
// player's state goes out on its event channel.
class VideoPlayerSession : public QObject {
    Q_OBJECT
public:
    // Borrows the registrar (it may be null: no frames are handed on then).
    VideoPlayerSession(LumaretMessengerRef messenger, LumaretTextureRegistrarRef textures, long long id,
                       const QString& path);
    ~VideoPlayerSession() override;

    long long id() const { return _id; }
    int64_t textureId() const { return _textureId; }
    // A decoder that has not loaded the file by then counts as refusing it. Some refused files
    // get no answer from the decoder at all, and a caller waits on this one.
    static constexpr int kLoadLimitMs = 10'000;

    // Answers the result once the file is loaded ({duration, width, height}) or has failed, at
    // the latest after kLoadLimitMs.
    void initialize(const MethodResult& result);
    void play();
    void pause();
    void seekTo(qint64 positionMs);
    void setVolume(double volume);
    void setLooping(bool looping);
    qint64 position() const { return _player.position(); }
    // Disposal begins: no more events go out, and a playing decoder is paused. Destroying a
    // player whose pause has not settled blocks for about 300 ms; readyToDestroy() says when
    // it may go without that wait.
    void retire();
    bool readyToDestroy() const;

private:
    void onStatus(QMediaPlayer::MediaStatus status);
    void fail(const QString& message);
    void answerInitialized();
    void sendEvent(EncodableMap event);

    long long _id;
    QString _path;
    LumaretTextureRegistrarRef _textures;
    int64_t _textureId = 0;
    QMediaPlayer _player;
    QAudioOutput _output;
    QVideoSink _sink;
    QTimer _loadLimit;
    PluginEventChannel _events;
    std::vector<MethodResult> _pendingInitialize;
    bool _loaded = false;
    bool _failed = false;
    bool _started = false;
    QString _failure;
    bool _endReported = false;
    // When retire() paused a playing decoder (invalid when it was not playing).
    QElapsedTimer _pausedAt;
};

} // namespace lumaret
