#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace lumaret {

// One player for sound: plays one local file at a time and says when it has played to its end.
// The plug-in's player (PluginAudioPlayer) is the real one; tests hand in their own.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { idle, playing, paused, stopped, completed };

    using QObject::QObject;
    ~AudioPlayer() override = default;

    // Asks for playback that mixes with other sound and keeps the device awake; platforms that
    // know no such thing accept it. Throws when the player cannot be reached.
    virtual QCoro::Task<> setAudioContext() = 0;
    // Starts a local file from its beginning, replacing what was playing. Throws when it cannot.
    virtual QCoro::Task<> play(QString path) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    // Releases the native player; the object can do nothing afterwards.
    virtual QCoro::Task<> dispose() = 0;

    State state() const { return _state; }

signals:
    // The file that play() started is loaded: the player knows how long it plays.
    void durationKnown(qint64 durationMs);
    // The file that play() started has played to its end.
    void completed();
    // The file cannot be played (after play() returned).
    void failed(const QString& message);
    void stateChanged(AudioPlayer::State state);

protected:
    void setState(State state) {
        if (_state == state)
            return;
        _state = state;
        emit stateChanged(state);
    }

private:
    State _state = State::idle;
};

} // namespace lumaret
