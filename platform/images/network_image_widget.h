#pragma once

#include "platform/images/network_image_loader.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QUrl>
#include <QWidget>

namespace lumaret {

// Shows one image from NetworkImageLoader: a placeholder box (optionally with a small progress
// ring) while it loads, then the image, or an error box with a broken-image mark when it fails.
class NetworkImageWidget : public QWidget {
    Q_OBJECT
public:
    enum class Fit {
        Contain, // whole image inside the box, proportions kept
        Cover,   // fills the box, proportions kept, the overflow cropped
        Fill     // stretched to the box exactly
    };
    enum class State { Empty, Loading, Ready, Failed };

    explicit NetworkImageWidget(QWidget* parent = nullptr);

    // Starts loading (a known image shows at once). An empty address shows the error box.
    void setUrl(const QUrl& url);
    QUrl url() const { return _url; }
    // The size to decode at (see NetworkImageLoader); set it before setUrl.
    void setDecodeSize(QSize size) { _decodeSize = size; }
    void setDiskCache(NetworkImageLoader::DiskCache diskCache) { _diskCache = diskCache; }
    // The most pixels the image may declare (see NetworkImageLoader); set it before setUrl.
    void setPixelBudget(qint64 maxPixels) { _maxPixels = maxPixels; }
    void setFit(Fit fit);
    // Rounds the corners by `radius`; with `topOnly` the bottom two stay square (a cover above a
    // card's texts).
    void setCornerRadius(qreal radius, bool topOnly = false);
    bool roundsTopOnly() const { return _topOnly; }
    void setPlaceholderColor(const QColor& color);
    void setShowsProgress(bool shows);
    void setErrorColor(const QColor& color);
    // Replaces the drawn broken-image mark.
    void setErrorIcon(const QIcon& icon, int size = 40);

    State state() const { return _state; }
    QImage image() const { return _image; }
    QString errorText() const { return _error; }

signals:
    void loaded(QSize imageSize);
    void failed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> loadInto(QPointer<NetworkImageWidget> self, quint64 generation, QUrl url, QSize size,
                                  NetworkImageLoader::DiskCache diskCache, qint64 maxPixels);
    void showImage(const QImage& image);
    void showError(const QString& error);
    void paintError(QPainter& painter);

    QUrl _url;
    QSize _decodeSize;
    NetworkImageLoader::DiskCache _diskCache = NetworkImageLoader::DiskCache::Use;
    qint64 _maxPixels = NetworkImageLoader::kDefaultMaxPixels;
    Fit _fit = Fit::Contain;
    qreal _radius = 0;
    bool _topOnly = false;
    QColor _placeholder = QColor(0xEE, 0xEE, 0xEE);
    QColor _errorColor = QColor(0xE0, 0xE0, 0xE0);
    bool _showsProgress = true;
    QIcon _errorIcon;
    int _errorIconSize = 40;
    State _state = State::Empty;
    QImage _image;
    QString _error;
    quint64 _generation = 0;
};

} // namespace lumaret
