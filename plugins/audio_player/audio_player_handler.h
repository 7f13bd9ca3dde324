#pragma once

#include <codec/method_call.h>
#include <plugin/method_result.h>

#include <lumaret/engine.h>

#include <map>
#include <memory>

namespace lumaret {

class AudioPlayerSession;

// Answers the audio player channel: makes players, plays local files through Qt Multimedia and
// releases them. Each player reports on an event channel of its own (audio_player_channel.h).
class AudioPlayerHandler {
public:
    explicit AudioPlayerHandler(LumaretMessengerRef messenger);
    ~AudioPlayerHandler();
    AudioPlayerHandler(const AudioPlayerHandler&) = delete;
    AudioPlayerHandler& operator=(const AudioPlayerHandler&) = delete;

    void handle(const MethodCall& call, const MethodResult& result);
    size_t playerCount() const { return _players.size(); }

private:
    LumaretMessengerRef _messenger;
    long long _nextId = 1;
    std::map<long long, std::unique_ptr<AudioPlayerSession>> _players;
};

} // namespace lumaret
