/*
 * Builds the default factory, each of whose functions makes a new plug-in player: audio with no
 * arguments, video for the given path.
 */
#include "platform/media/media_player_factory.h"

#include "platform/media/plugin_audio_player.h"
#include "platform/media/plugin_video_player.h"

namespace lumaret {

MediaPlayerFactory MediaPlayerFactory::plugins() {
    return {
        [] { return std::unique_ptr<AudioPlayer>(std::make_unique<PluginAudioPlayer>()); },
        [](QString path) { return std::unique_ptr<VideoPlayer>(std::make_unique<PluginVideoPlayer>(path)); }};
}

} // namespace lumaret
