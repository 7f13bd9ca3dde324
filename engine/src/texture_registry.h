#pragma once

#include <lumaret/engine.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lumaret {

// Frames a plug-in hands to the application. A video plug-in may write frames on its own thread,
// so each frame is copied under a lock; the application is told about new frames on the UI
// thread, at most once per burst of frames.
class TextureRegistry {
public:
    int64_t add();
    void remove(int64_t id);
    bool update(int64_t id, const uint8_t* argb32, int width, int height, int bytesPerLine);
    bool copyFrame(int64_t id, uint8_t* buffer, size_t bufferSize, int* width, int* height,
                   int* bytesPerLine);
    void setFrameCallback(int64_t id, LumaretTextureFrameCallback callback, void* userData);

private:
    struct Texture {
        int64_t id = 0;
        std::mutex mutex;
        std::vector<uint8_t> pixels; // rows packed at width * 4 bytes
        int width = 0;
        int height = 0;
        bool notifyQueued = false;
        LumaretTextureFrameCallback callback = nullptr;
        void* userData = nullptr;
    };
    std::shared_ptr<Texture> find(int64_t id);
    static void notify(const std::weak_ptr<Texture>& weak);

    std::mutex _mutex;
    int64_t _nextId = 1;
    std::map<int64_t, std::shared_ptr<Texture>> _textures;
};

} // namespace lumaret
