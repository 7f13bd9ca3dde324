#pragma once

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/media/video_player.h"

#include <lumaret/engine.h>

#include <memory>
#include <optional>

namespace lumaret {

// The video player of the video player plug-in, for one local file. Frames come from the
// engine's texture registry (AppTextures); state comes on the player's own event channel.
class PluginVideoPlayer : public VideoPlayer {
    Q_OBJECT
public:
    explicit PluginVideoPlayer(QString path, QObject* parent = nullptr);
    ~PluginVideoPlayer() override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seekTo(qint64 positionMs) override;
    QCoro::Task<> setLooping(bool looping) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> dispose() override;
    QImage currentFrame() const override { return _frame; }

    std::optional<qint64> playerId() const { return _playerId; }
    qint64 textureId() const { return _textureId; }
    // Frames copied out of the registry so far.
    int framesReceived() const { return _framesReceived; }

private:
    QCoro::Task<> call(const char* method, QVariantMap arguments = {});
    void onEvent(const QVariant& event);
    void detachTexture();
    static void onFrame(int64_t textureId, void* userData);
    void readFrame();

    MethodChannel _channel;
    LumaretTextureRegistrarRef _textures;
    std::optional<qint64> _playerId;
    qint64 _textureId = 0;
    std::unique_ptr<EventChannel> _events;
    QImage _frame;
    int _framesReceived = 0;
    bool _disposed = false;
};

} // namespace lumaret
