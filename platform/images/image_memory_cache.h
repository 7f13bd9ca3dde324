#pragma once

#include <QImage>
#include <QString>

#include <list>
#include <unordered_map>

namespace lumaret {

// The decoded-image memory cache: least recently used first out, bounded both by the number of
// images and by their bytes, with one running total. Evicting only drops the cache's own
// reference; a widget still showing the image keeps its (implicitly shared) copy.
class ImageMemoryCache {
public:
    ImageMemoryCache(int maxImages, qint64 maxBytes) : _maxImages(maxImages), _maxBytes(maxBytes) {}

    // A null image when absent; a hit becomes the most recently used.
    QImage find(const QString& key);
    // An image larger than the whole byte budget is not kept.
    void insert(const QString& key, const QImage& image);
    void remove(const QString& key);
    void clear();
    void setLimits(int maxImages, qint64 maxBytes);

    int count() const { return static_cast<int>(_index.size()); }
    qint64 bytes() const { return _bytes; }
    int maxImages() const { return _maxImages; }
    qint64 maxBytes() const { return _maxBytes; }
    bool contains(const QString& key) const { return _index.count(key) > 0; }

private:
    struct Item {
        QString key;
        QImage image;
        qint64 cost;
    };
    void trim();

    std::list<Item> _items; // most recently used at the front
    std::unordered_map<QString, std::list<Item>::iterator> _index;
    int _maxImages;
    qint64 _maxBytes;
    qint64 _bytes = 0;
};

} // namespace lumaret
