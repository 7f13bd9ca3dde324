#pragma once

#include <codec/method_call.h>
#include <plugin/method_result.h>

#include <lumaret/engine.h>

#include <QTimer>

#include <map>
#include <memory>
#include <vector>

namespace lumaret {

class VideoPlayerSession;

// Answers the video player channel: one Qt Multimedia player per local file, its frames handed to
// the engine's texture registry under the player's texture id (video_player_channel.h).
class VideoPlayerHandler {
public:
    // Borrows both; `textures` may be null (players then hand on no frames).
    VideoPlayerHandler(LumaretMessengerRef messenger, LumaretTextureRegistrarRef textures);
    ~VideoPlayerHandler();
    VideoPlayerHandler(const VideoPlayerHandler&) = delete;
    VideoPlayerHandler& operator=(const VideoPlayerHandler&) = delete;

    void handle(const MethodCall& call, const MethodResult& result);
    size_t playerCount() const { return _players.size(); }
    // Disposed players not destroyed yet.
    size_t retiringCount() const { return _retiring.size(); }

    // The first player of a process loads and probes the whole decoder framework (GStreamer's
    // registry, its audio and video devices): 200 ms and more of the UI thread at the first tap
    // on a video. This makes one throw-away player on a worker instead, once per process; the
    // framework is process-wide, so later players cost only their own pipeline. The plug-in's
    // registration calls it. The global thread pool is waited for when the application ends.
    static void warmUpDecoders();

private:
    LumaretMessengerRef _messenger;
    LumaretTextureRegistrarRef _textures;
    long long _nextId = 1;
    std::map<long long, std::unique_ptr<VideoPlayerSession>> _players;
    // Disposed players whose pause is settling; they go on a later turn of the event loop.
    std::vector<std::unique_ptr<VideoPlayerSession>> _retiring;
    QTimer _reaper;
    void reap();
};

} // namespace lumaret
