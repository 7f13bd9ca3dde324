#include "platform/images/image_memory_cache.h"

namespace lumaret {

QImage ImageMemoryCache::find(const QString& key) {
    auto it = index_.find(key);
    if (it == index_.end())
        return {};
    items_.splice(items_.begin(), items_, it->second);
    return it->second->image;
}

void ImageMemoryCache::insert(const QString& key, const QImage& image) {
    remove(key);
    const qint64 cost = image.sizeInBytes();
    if (image.isNull() || maxImages_ <= 0 || cost > maxBytes_)
        return;
    items_.push_front(Item{key, image, cost});
    index_[key] = items_.begin();
    bytes_ += cost;
    trim();
}

void ImageMemoryCache::remove(const QString& key) {
    auto it = index_.find(key);
    if (it == index_.end())
        return;
    bytes_ -= it->second->cost;
    items_.erase(it->second);
    index_.erase(it);
}

void ImageMemoryCache::clear() {
    items_.clear();
    index_.clear();
    bytes_ = 0;
}

void ImageMemoryCache::setLimits(int maxImages, qint64 maxBytes) {
    maxImages_ = maxImages;
    maxBytes_ = maxBytes;
    trim();
}

void ImageMemoryCache::trim() {
    while (!items_.empty() && (count() > maxImages_ || bytes_ > maxBytes_)) {
        const Item& oldest = items_.back();
        bytes_ -= oldest.cost;
        index_.erase(oldest.key);
        items_.pop_back();
    }
}

} // namespace lumaret
