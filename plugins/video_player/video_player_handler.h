#pragma once

#include <codec/method_call.h>
#include <plugin/method_result.h>

#include <lumaret/engine.h>

#include <map>
#include <memory>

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

private:
    LumaretMessengerRef _messenger;
    LumaretTextureRegistrarRef _textures;
    long long _nextId = 1;
    std::map<long long, std::unique_ptr<VideoPlayerSession>> _players;
};

} // namespace lumaret
