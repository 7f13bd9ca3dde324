#pragma once

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/media/audio_player.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace lumaret {

// The audio player of the audio player plug-in. The native player is made on first use; its
// events (state, end, errors) arrive on the player's own event channel.
class PluginAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    explicit PluginAudioPlayer(QObject* parent = nullptr);
    ~PluginAudioPlayer() override;

    QCoro::Task<> setAudioContext() override;
    QCoro::Task<> play(QString path) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<> dispose() override;

    // The plug-in's id of the native player; nullopt until it was made.
    std::optional<qint64> playerId() const { return _playerId; }

private:
    QCoro::Task<qint64> ensurePlayer();
    QCoro::Task<> call(const char* method, QVariantMap arguments = {});
    void onEvent(const QVariant& event);

    MethodChannel _channel;
    std::optional<qint64> _playerId;
    std::unique_ptr<EventChannel> _events;
    bool _disposed = false;
    qint64 _playToken = 0;
};

} // namespace lumaret
