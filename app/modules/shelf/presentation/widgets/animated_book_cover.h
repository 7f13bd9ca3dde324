#pragma once

#include "modules/shelf/data/models/shelf_item.h"
#include "platform/observable/rx.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace lumaret {

// A cover standing on a shelf row: the book's cover from the book cache when the file is there
// (decoded at 300 px, off the UI thread), else the network cover through the disk cache; a press
// effect and, while the book downloads, a 4 px progress bar along the bottom. The tile fills the
// box its row gives it, less 6 px on each side and 8 px below. A repaint blits two pictures made
// beforehand: the shadow its size shares with the other tiles and the cover already cut to the
// rounded shape.
class AnimatedBookCover : public QWidget {
    Q_OBJECT
public:
    enum class Fit {
        CoverBottom, // cropped to cover the tile, anchored at the bottom centre (the e-book shelf)
        Fill         // stretched over the tile (the digital shelf)
    };
    struct Fields {
        std::optional<QJsonObject> book; // the entry's nested record
        QString bookCode;
        QString coverImageUrl;
        QString localCoverFile;
        double progressValue = 1.0;
        bool isDownloading = false;
        double coverAspectRatio = 0.72;
        std::function<void()> onTap;
    };

    static constexpr int kDecodeWidth = 300;

    // The tile of a shelf entry: the code, the cover addresses and the progress of `progress`.
    static Fields fieldsFor(const ShelfItem& item, const QString& cachePath,
                            const QHash<QString, double>& progress, double coverAspectRatio);

    AnimatedBookCover(Fields fields, Fit fit, QWidget* parent = nullptr);
    ~AnimatedBookCover() override;

    // New fields for the same tile; the local cover is looked for again when its path changed.
    void setFields(Fields fields);
    // The digital shelf's tile follows every change of the progress map while it is on screen.
    void followProgress(Rx<QHash<QString, double>>& progress);

    const Fields& fields() const { return _fields; }
    bool isPressed() const { return _isPressed; }
    bool hasLocalCover() const { return _hasLocalCover; }
    // The image shown (null while loading or when it failed) and where it came from.
    const QImage& image() const { return _image; }
    QString imageSource() const { return _imageSource; }
    bool coverFailed() const { return _failed; }
    // The tile's area inside its margins, and the picture a repaint puts there: the cover cut to
    // the rounded shape, or the shared loading or failure face.
    QRect tileRect() const;
    QImage face() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<> checkLocalCover(QPointer<AnimatedBookCover> self, QString path);
    static QCoro::Task<> loadImage(QPointer<AnimatedBookCover> self, quint64 generation, QString source,
                                   bool local);
    void startLoad();
    void setPressed(bool pressed);
    void applyProgress(const QHash<QString, double>& progress);
    void setImage(QImage image, QString source, bool failed);
    void makeFace();

    Fields _fields;
    Fit _fit;
    bool _isPressed = false;
    bool _hasLocalCover = false;
    bool _checked = false;
    QImage _image;
    QString _imageSource;
    bool _failed = false;
    QImage _face;       // _image cut to the tile's rounded shape at the tile's size
    qint64 _faceOf = 0; // the cache key of the image _face was cut from
    quint64 _generation = 0;
    double _press = 0; // 0..1, animated
    QVariantAnimation* _pressAnimation = nullptr;
};

} // namespace lumaret
