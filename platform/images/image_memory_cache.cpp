/*
 * Keeps images in a list ordered by use, beside a map from key to list node, so find, insert and
 * remove reach an item without scanning. _bytes stays the sum of the listed costs, and trim()
 * drops from the back until both limits hold.
 */
#include "platform/images/image_memory_cache.h"

namespace lumaret {

QImage ImageMemoryCache::find(const QString& key) {
    auto it = _index.find(key);
    if (it == _index.end())
        return {};
    _items.splice(_items.begin(), _items, it->second);
    return it->second->image;
}

void ImageMemoryCache::insert(const QString& key, const QImage& image) {
    // Removing first keeps a replaced key from being counted twice; if the new image is then
    // refused, the key stays absent.
    remove(key);
    const qint64 cost = image.sizeInBytes();
    if (image.isNull() || _maxImages <= 0 || cost > _maxBytes)
        return;
    _items.push_front(Item{key, image, cost});
    _index[key] = _items.begin();
    _bytes += cost;
    trim();
}

void ImageMemoryCache::remove(const QString& key) {
    auto it = _index.find(key);
    if (it == _index.end())
        return;
    _bytes -= it->second->cost;
    _items.erase(it->second);
    _index.erase(it);
}

void ImageMemoryCache::clear() {
    _items.clear();
    _index.clear();
    _bytes = 0;
}

void ImageMemoryCache::setLimits(int maxImages, qint64 maxBytes) {
    _maxImages = maxImages;
    _maxBytes = maxBytes;
    trim();
}

void ImageMemoryCache::trim() {
    while (!_items.empty() && (count() > _maxImages || _bytes > _maxBytes)) {
        const Item& oldest = _items.back();
        _bytes -= oldest.cost;
        _index.erase(oldest.key);
        _items.pop_back();
    }
}

} // namespace lumaret
