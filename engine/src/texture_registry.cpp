/*
 * Keeps a map from ids to shared Texture records, each holding the last frame copied in by
 * update() and the frame callback of its consumer. The registry mutex guards only the map, and
 * find() hands out a shared pointer, so pixel work runs under the texture's own mutex without
 * holding the registry lock. update() copies the rows and posts one queued notify() to the
 * application object; notify() clears the pending flag and calls the callback there, and
 * copyFrame() reads the packed pixels back.
 */
#include "texture_registry.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>

namespace lumaret {

// Ids start at 1 and only grow, so an id is never handed out twice; a new texture has no pixels,
// and copyFrame fails on it until the first update.
int64_t TextureRegistry::add() {
    std::lock_guard lock(_mutex);
    const int64_t id = _nextId++;
    auto texture = std::make_shared<Texture>();
    texture->id = id;
    _textures.emplace(id, std::move(texture));
    return id;
}

// An unknown id does nothing; a queued notification holds only a weak pointer and finds nothing
// afterwards, while a caller still holding a find() result keeps the record until it lets go.
void TextureRegistry::remove(int64_t id) {
    std::lock_guard lock(_mutex);
    _textures.erase(id);
}

// The shared copy lets the caller keep using the texture after the registry lock is released; an
// unknown id gives nullptr.
std::shared_ptr<TextureRegistry::Texture> TextureRegistry::find(int64_t id) {
    std::lock_guard lock(_mutex);
    auto it = _textures.find(id);
    return it == _textures.end() ? nullptr : it->second;
}

bool TextureRegistry::update(int64_t id, const uint8_t* argb32, int width, int height, int bytesPerLine) {
    // Each source row must hold at least width * 4 bytes: for width 640, a bytesPerLine of 2560 or
    // more passes and 2500 is refused.
    if (!argb32 || width <= 0 || height <= 0 || bytesPerLine < width * 4)
        return false;
    auto texture = find(id);
    if (!texture)
        return false;
    // Rows are repacked without padding: with width 640 and a source stride of 2688, row y is read
    // at 2688 * y and written at 2560 * y, 2560 bytes each.
    const size_t row = static_cast<size_t>(width) * 4;
    bool queue = false;
    {
        std::lock_guard lock(texture->mutex);
        texture->pixels.resize(row * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(texture->pixels.data() + row * static_cast<size_t>(y),
                        argb32 + static_cast<size_t>(bytesPerLine) * static_cast<size_t>(y), row);
        texture->width = width;
        texture->height = height;
        // A frame arriving while a notification is still queued only replaces the pixels, so the
        // single notification reports the newest frame.
        if (!texture->notifyQueued) {
            texture->notifyQueued = true;
            queue = true;
        }
    }
    if (queue && QCoreApplication::instance()) {
        // The queued call holds only a weak pointer, so it does not keep a removed texture alive,
        // and it is posted after the texture lock is released.
        std::weak_ptr<Texture> weak = texture;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [weak] { notify(weak); }, Qt::QueuedConnection);
    }
    return true;
}

void TextureRegistry::notify(const std::weak_ptr<Texture>& weak) {
    auto texture = weak.lock();
    if (!texture)
        return; // unregistered meanwhile
    LumaretTextureFrameCallback callback;
    void* userData;
    {
        std::lock_guard lock(texture->mutex);
        // The flag is cleared before the callback runs, so a frame written during the callback
        // queues a fresh notification.
        texture->notifyQueued = false;
        callback = texture->callback;
        userData = texture->userData;
    }
    // The callback runs outside the texture lock, so it may call copyFrame or setFrameCallback on
    // the same texture without blocking on the mutex it would otherwise hold.
    if (callback)
        callback(texture->id, userData);
}

// Width and height are reported even when nothing is copied, so a caller can pass a null buffer
// first to learn the size: a 640x480 frame needs 1228800 bytes. An unknown id reports 0x0.
bool TextureRegistry::copyFrame(int64_t id, uint8_t* buffer, size_t bufferSize, int* width, int* height,
                                int* bytesPerLine) {
    auto texture = find(id);
    int w = 0, h = 0;
    bool copied = false;
    if (texture) {
        std::lock_guard lock(texture->mutex);
        w = texture->width;
        h = texture->height;
        if (!texture->pixels.empty() && buffer && bufferSize >= texture->pixels.size()) {
            std::memcpy(buffer, texture->pixels.data(), texture->pixels.size());
            copied = true;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (bytesPerLine)
        *bytesPerLine = w * 4;
    return copied;
}

void TextureRegistry::setFrameCallback(int64_t id, LumaretTextureFrameCallback callback, void* userData) {
    if (auto texture = find(id)) {
        std::lock_guard lock(texture->mutex);
        texture->callback = callback;
        texture->userData = userData;
    }
}

} // namespace lumaret
