/*
 * Loads and paints one shelf tile's cover. The constructor starts the network cover and, on a
 * worker thread, checks whether the local cover file exists; when it does, startLoad switches to
 * the local file. Every load goes through NetworkImageLoader. An image already in its cache is
 * shown at once. Network loads start as fire-and-forget coroutines, while local decodes wait their
 * turn in CoverDecodeGate. The _generation counter is raised by each startLoad, so a finished load
 * whose generation is old is dropped. setImage stores the result and cuts _face, and paintEvent
 * draws the shadow, that face, then the press veil and the download bar.
 */
#include "modules/shelf/presentation/widgets/animated_book_cover.h"

#include "core/constants/app_config.h"
#include "core/constants/image_budgets.h"
#include "modules/shelf/presentation/widgets/cover_decode_gate.h"
#include "modules/shelf/presentation/widgets/cover_shadow.h"
#include "modules/shelf/presentation/widgets/rounded_cover.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"

#include "platform/async/fire_and_forget.h"
#include "platform/images/network_image_loader.h"
#include "platform/workers/worker.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVariantAnimation>

namespace lumaret {

namespace {

// tileRect subtracts these margins from the widget, so a 120 × 200 widget gives a 108 × 192 tile;
// kBarHeight is the download bar's thickness.
constexpr int kSideMargin = 6;
constexpr int kBottomMargin = 8;
constexpr int kBarHeight = 4;

} // namespace

// onTap is left empty here for the caller to set.
AnimatedBookCover::Fields AnimatedBookCover::fieldsFor(const ShelfItem& item, const QString& cachePath,
                                                       const QHash<QString, double>& progress,
                                                       double coverAspectRatio) {
    Fields fields;
    // Without a nested record, book stays nullopt.
    if (std::optional<BookRecord> book = item.book())
        fields.book = book->json();
    fields.bookCode = item.bookCode();
    fields.coverImageUrl = AppConfig::getBookCoverUrl(fields.bookCode);
    // With cachePath "/c" and code "B1", this gives "/c/B1/tconfig.fcover".
    fields.localCoverFile =
        cachePath + QLatin1Char('/') + fields.bookCode + QStringLiteral("/tconfig.fcover");
    // A code missing from the map counts as finished (1.0), so no bar is drawn.
    fields.progressValue = progress.value(fields.bookCode, 1.0);
    // The bounds are strict: 0 and 1 both mean not downloading, and 0.4 means downloading.
    fields.isDownloading = fields.progressValue > 0 && fields.progressValue < 1;
    fields.coverAspectRatio = coverAspectRatio;
    return fields;
}

AnimatedBookCover::AnimatedBookCover(Fields fields, Fit fit, QWidget* parent)
    : QWidget(parent), _fields(std::move(fields)), _fit(fit) {
    setObjectName(QStringLiteral("bookCover"));
    setCursor(Qt::PointingHandCursor);
    // Each animation step stores _press and repaints, so paintEvent's scale, shadow and veil
    // follow it over 150 ms.
    _pressAnimation = new QVariantAnimation(this);
    _pressAnimation->setDuration(150);
    connect(_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _press = value.toDouble();
        update();
    });
    // The network cover shows at once; a cover found on disk takes its place.
    startLoad();
    fireAndForget(checkLocalCover(this, _fields.localCoverFile), QStringLiteral("local cover check"));
}

AnimatedBookCover::~AnimatedBookCover() = default;

void AnimatedBookCover::setFields(Fields fields) {
    // Both comparisons are made before the move, because _fields is overwritten next.
    const bool pathChanged = fields.localCoverFile != _fields.localCoverFile;
    const bool urlChanged = fields.coverImageUrl != _fields.coverImageUrl;
    _fields = std::move(fields);
    if (pathChanged)
        fireAndForget(checkLocalCover(this, _fields.localCoverFile), QStringLiteral("local cover check"));
    // While a local cover is shown, a new URL starts no load; a later check that finds no file
    // falls back to the network.
    if (urlChanged && !_hasLocalCover)
        startLoad();
    update();
}

void AnimatedBookCover::followProgress(Rx<QHash<QString, double>>& progress) {
    progress.subscribe(this, [this](const QHash<QString, double>& map) { applyProgress(map); });
    // The current map is applied right after subscribing, so the bar matches it before any change
    // is signalled.
    applyProgress(progress.value());
}

void AnimatedBookCover::applyProgress(const QHash<QString, double>& progress) {
    const double value = progress.value(_fields.bookCode, 1.0);
    // Unchanged progress causes no repaint.
    if (value == _fields.progressValue)
        return;
    _fields.progressValue = value;
    _fields.isDownloading = value > 0 && value < 1;
    update();
}

// The existence test runs off the UI thread. After the await, the tile may be gone or may now
// point at another path; in either case the answer is dropped.
QCoro::Task<> AnimatedBookCover::checkLocalCover(QPointer<AnimatedBookCover> self, QString path) {
    QCoro::Task<bool> look = runInWorker([path] { return QFileInfo::exists(path); });
    const bool exists = co_await std::move(look);
    if (!self || self->_fields.localCoverFile != path)
        co_return;
    self->_checked = true;
    // A reload happens only when the answer flips the flag. A file found while the network cover
    // is shown switches to the file; a file that vanished switches back to the network.
    if (exists == self->_hasLocalCover)
        co_return;
    self->_hasLocalCover = exists;
    self->startLoad();
}

void AnimatedBookCover::startLoad() {
    // Raising the generation makes any load already in flight stale, so its result is ignored.
    ++_generation;
    const bool local = _hasLocalCover;
    const QString source = local ? _fields.localCoverFile : _fields.coverImageUrl;
    // The previous _image stays on screen until the new one arrives, because it is not cleared
    // here.
    _failed = false;
    const QUrl url = local ? QUrl::fromLocalFile(source) : QUrl(source);
    const QImage known = NetworkImageLoader::current().cached(url, QSize(kDecodeWidth, 0));
    if (!known.isNull()) {
        // A cache hit is shown synchronously, with no coroutine and no gate turn.
        setImage(known, source, false);
        return;
    }
    if (!local) {
        fireAndForget(loadImage(this, _generation, source, false), QStringLiteral("shelf cover"));
        return;
    }
    // Local decodes are queued through the gate. The callback returns false to give up its turn,
    // or true once it has started a load, whose end calls release. For example, a tile queued at
    // generation 3 and then given new fields (generation 4) gives up its turn.
    CoverDecodeGate::enqueue([self = QPointer<AnimatedBookCover>(this), generation = _generation, source] {
        // A tile that went, or that loads another cover by now, gives its place up.
        if (!self || self->_generation != generation)
            return false;
        fireAndForget(loadImage(self, generation, source, true), QStringLiteral("shelf cover"));
        return true;
    });
}

QCoro::Task<> AnimatedBookCover::loadImage(QPointer<AnimatedBookCover> self, quint64 generation,
                                           QString source, bool local) {
    QImage image;
    bool failed = false;
    // Any exception counts as a failure and leaves image null.
    try {
        const QUrl url = local ? QUrl::fromLocalFile(source) : QUrl(source);
        QCoro::Task<QImage> load = NetworkImageLoader::current().load(
            url, QSize(kDecodeWidth, 0), NetworkImageLoader::DiskCache::Use, ImageBudgets::kCover);
        image = co_await std::move(load);
    } catch (...) {
        failed = true;
    }
    // The gate turn is given back before the staleness check, so a tile that went or moved on
    // still frees its slot.
    if (local)
        CoverDecodeGate::release();
    if (!self || self->_generation != generation)
        co_return;
    if (failed && local) {
        // An unreadable file in the cache: the network cover instead, without a placeholder.
        self->_hasLocalCover = false;
        self->startLoad();
        co_return;
    }
    // A failed network load stores a null image with failed set, so face() shows the failure
    // picture.
    self->setImage(std::move(image), std::move(source), failed);
}

void AnimatedBookCover::setImage(QImage image, QString source, bool failed) {
    _image = std::move(image);
    _imageSource = std::move(source);
    _failed = failed;
    // The face is cut before update, so the repaint only blits it.
    makeFace();
    update();
}

QRect AnimatedBookCover::tileRect() const {
    return rect().adjusted(kSideMargin, 0, -kSideMargin, -kBottomMargin);
}

void AnimatedBookCover::makeFace() {
    const QRect tile = tileRect();
    // With no image or an empty tile, no face is kept, and face() falls back to the shared
    // pictures.
    if (_image.isNull() || tile.isEmpty()) {
        _face = QImage();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The cut is reused when it comes from the same image and matches the tile times the pixel
    // ratio; for example, a 108 × 192 tile at ratio 2 needs 216 × 384.
    if (!_face.isNull() && _faceOf == _image.cacheKey() && _face.size() == tile.size() * ratio)
        return;
    const QRectF area(QPointF(0, 0), QSizeF(tile.size()));
    QRectF target = area;
    // CoverBottom expands the image until it covers the tile, centres it horizontally and aligns
    // its bottom. A 300 × 400 image in 108 × 192 scales by 0.48 to 144 × 192 at x = -18, so 18 px
    // are cut from each side; Fill stretches to the area.
    if (_fit == Fit::CoverBottom) {
        const QSizeF scaled = QSizeF(_image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        target = QRectF(area.center().x() - scaled.width() / 2, area.bottom() - scaled.height(),
                        scaled.width(), scaled.height());
    }
    _face = RoundedCover::make(_image, tile.size(), target, ratio);
    _faceOf = _image.cacheKey();
}

QImage AnimatedBookCover::face() const {
    const QRect tile = tileRect();
    if (tile.isEmpty())
        return {};
    if (!_image.isNull())
        return _face;
    // With no image, the failed flag chooses between RoundedCover's failure picture and its
    // loading picture.
    return _failed ? RoundedCover::failed(tile.size(), devicePixelRatioF())
                   : RoundedCover::loading(tile.size(), devicePixelRatioF());
}

void AnimatedBookCover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new size makes the old cut the wrong size, so it is cut again.
    makeFace();
}

void AnimatedBookCover::setPressed(bool pressed) {
    if (pressed == _isPressed)
        return;
    _isPressed = pressed;
    _pressAnimation->stop();
    // The animation starts from the current _press, so a release at 0.6 animates 0.6 → 0 without a
    // jump.
    _pressAnimation->setStartValue(_press);
    _pressAnimation->setEndValue(pressed ? 1.0 : 0.0);
    _pressAnimation->start();
}

void AnimatedBookCover::mousePressEvent(QMouseEvent* event) {
    // Only the left button taps; the others go on to the page.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setPressed(true);
}

void AnimatedBookCover::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A release without a press of its own (the end of a double click) is no tap.
    const bool tap = _isPressed && rect().contains(event->position().toPoint());
    setPressed(false);
    if (tap && _fields.onTap)
        _fields.onTap();
}

void AnimatedBookCover::paintEvent(QPaintEvent*) {
    const QRect tile = tileRect();
    if (tile.isEmpty())
        return;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (_press > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fully pressed, the tile shrinks to 98% about its centre.
        const double scale = 1.0 - 0.02 * _press;
        const QPointF centre = QRectF(tile).center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    // The shadow darkens and spreads while pressed.
    CoverShadow::draw(painter, tile, _press, ratio);
    // Cut again only when the tile moved to a screen of another pixel ratio.
    if (!_image.isNull())
        makeFace();
    const QImage picture = face();
    if (!picture.isNull())
        painter.drawImage(tile.topLeft(), picture);
    if (_press <= 0 && !_fields.isDownloading)
        return;
    // The veil and the bar keep to the rounded corners; only a pressed or downloading tile clips.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(RoundedCover::shape(tile));
    if (_press > 0)
        painter.fillRect(tile, QColor(255, 255, 255, static_cast<int>(255 * 0.3 * _press)));
    if (_fields.isDownloading) {
        const QRectF track(tile.left(), QRectF(tile).bottom() - kBarHeight, tile.width(), kBarHeight);
        painter.fillRect(track, QColor(0, 0, 0, 60));
        // The blue fill runs track width × progress, so a 108 px tile at 0.25 shows 27 px.
        painter.fillRect(QRectF(track.topLeft(), QSizeF(track.width() * _fields.progressValue, kBarHeight)),
                         shelf_style::kBrandBlue);
    }
}

} // namespace lumaret
