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
    QUrl url() const { return url_; }
    // The size to decode at (see NetworkImageLoader); set it before setUrl.
    void setDecodeSize(QSize size) { decodeSize_ = size; }
    void setDiskCache(NetworkImageLoader::DiskCache diskCache) { diskCache_ = diskCache; }
    void setFit(Fit fit);
    void setCornerRadius(qreal radius);
    void setPlaceholderColor(const QColor& color);
    void setShowsProgress(bool shows);
    void setErrorColor(const QColor& color);
    // Replaces the drawn broken-image mark.
    void setErrorIcon(const QIcon& icon, int size = 40);

    State state() const { return state_; }
    QImage image() const { return image_; }
    QString errorText() const { return error_; }

signals:
    void loaded(QSize imageSize);
    void failed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> loadInto(QPointer<NetworkImageWidget> self, quint64 generation, QUrl url, QSize size,
                                  NetworkImageLoader::DiskCache diskCache);
    void showImage(const QImage& image);
    void showError(const QString& error);
    void paintError(QPainter& painter);

    QUrl url_;
    QSize decodeSize_;
    NetworkImageLoader::DiskCache diskCache_ = NetworkImageLoader::DiskCache::Use;
    Fit fit_ = Fit::Contain;
    qreal radius_ = 0;
    QColor placeholder_ = QColor(0xEE, 0xEE, 0xEE);
    QColor errorColor_ = QColor(0xE0, 0xE0, 0xE0);
    bool showsProgress_ = true;
    QIcon errorIcon_;
    int errorIconSize_ = 40;
    State state_ = State::Empty;
    QImage image_;
    QString error_;
    quint64 generation_ = 0;
};

} // namespace lumaret
