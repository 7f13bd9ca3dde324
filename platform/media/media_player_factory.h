#pragma once

#include "platform/media/audio_player.h"
#include "platform/media/video_player.h"

#include <functional>
#include <memory>

namespace lumaret {

// Makes the players a media controller uses: the plug-in players by default; tests hand in fakes.
struct MediaPlayerFactory {
    std::function<std::unique_ptr<AudioPlayer>()> audio;
    std::function<std::unique_ptr<VideoPlayer>(QString path)> video;

    static MediaPlayerFactory plugins();
};

} // namespace lumaret
