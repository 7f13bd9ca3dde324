#pragma once

#include <plugin/plugin_event_channel.h>

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QString>

namespace lumaret {

// One player of the audio channel: a QMediaPlayer with its own audio output and the event
// channel on which it reports its state, its duration, its end and its errors.
class AudioPlayerSession : public QObject {
    Q_OBJECT
public:
    AudioPlayerSession(LumaretMessengerRef messenger, long long id);
    ~AudioPlayerSession() override;

    long long id() const { return _id; }
    // Starts playing a local file from its beginning; a file that is missing fails at once.
    bool play(const QString& path, long long playToken, QString* error);
    void pause();
    void resume();
    void stop();

    QMediaPlayer& player() { return _player; }

private:
    void sendState(const char* state);
    void sendEvent(EncodableMap event);

    long long _id;
    QMediaPlayer _player;
    QAudioOutput _output;
    PluginEventChannel _events;
    bool _endReported = false;
    long long _playToken = 0;
};

} // namespace lumaret
