#include "modules/shelf/presentation/widgets/animated_book_cover.h"

#include "core/constants/app_config.h"
#include "core/constants/image_budgets.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"

#include "platform/async/fire_and_forget.h"
#include "platform/images/network_image_loader.h"
#include "platform/workers/worker.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVariantAnimation>

namespace lumaret {

namespace {

constexpr int kSideMargin = 6;
constexpr int kBottomMargin = 8;
constexpr int kBarHeight = 4;

} // namespace

AnimatedBookCover::Fields AnimatedBookCover::fieldsFor(const ShelfItem& item, const QString& cachePath,
                                                       const QHash<QString, double>& progress,
                                                       double coverAspectRatio) {
    Fields fields;
    if (std::optional<BookRecord> book = item.book())
        fields.book = book->json();
    fields.bookCode = item.bookCode();
    fields.coverImageUrl = AppConfig::getBookCoverUrl(fields.bookCode);
    fields.localCoverFile =
        cachePath + QLatin1Char('/') + fields.bookCode + QStringLiteral("/tconfig.fcover");
    fields.progressValue = progress.value(fields.bookCode, 1.0);
    fields.isDownloading = fields.progressValue > 0 && fields.progressValue < 1;
    fields.coverAspectRatio = coverAspectRatio;
    return fields;
}

AnimatedBookCover::AnimatedBookCover(Fields fields, Fit fit, QWidget* parent)
    : QWidget(parent), _fields(std::move(fields)), _fit(fit) {
    setObjectName(QStringLiteral("bookCover"));
    setCursor(Qt::PointingHandCursor);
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
    const bool pathChanged = fields.localCoverFile != _fields.localCoverFile;
    const bool urlChanged = fields.coverImageUrl != _fields.coverImageUrl;
    _fields = std::move(fields);
    if (pathChanged)
        fireAndForget(checkLocalCover(this, _fields.localCoverFile), QStringLiteral("local cover check"));
    if (urlChanged && !_hasLocalCover)
        startLoad();
    update();
}

void AnimatedBookCover::followProgress(Rx<QHash<QString, double>>& progress) {
    progress.subscribe(this, [this](const QHash<QString, double>& map) { applyProgress(map); });
    applyProgress(progress.value());
}

void AnimatedBookCover::applyProgress(const QHash<QString, double>& progress) {
    const double value = progress.value(_fields.bookCode, 1.0);
    if (value == _fields.progressValue)
        return;
    _fields.progressValue = value;
    _fields.isDownloading = value > 0 && value < 1;
    update();
}

QCoro::Task<> AnimatedBookCover::checkLocalCover(QPointer<AnimatedBookCover> self, QString path) {
    QCoro::Task<bool> look = runInWorker([path] { return QFileInfo::exists(path); });
    const bool exists = co_await std::move(look);
    if (!self || self->_fields.localCoverFile != path)
        co_return;
    self->_checked = true;
    if (exists == self->_hasLocalCover)
        co_return;
    self->_hasLocalCover = exists;
    self->startLoad();
}

void AnimatedBookCover::startLoad() {
    ++_generation;
    const bool local = _hasLocalCover;
    const QString source = local ? _fields.localCoverFile : _fields.coverImageUrl;
    _failed = false;
    const QUrl url = local ? QUrl::fromLocalFile(source) : QUrl(source);
    const QImage known = NetworkImageLoader::current().cached(url, QSize(kDecodeWidth, 0));
    if (!known.isNull()) {
        _image = known;
        _imageSource = source;
        update();
        return;
    }
    fireAndForget(loadImage(this, _generation, source, local), QStringLiteral("shelf cover"));
}

QCoro::Task<> AnimatedBookCover::loadImage(QPointer<AnimatedBookCover> self, quint64 generation,
                                           QString source, bool local) {
    QImage image;
    bool failed = false;
    try {
        const QUrl url = local ? QUrl::fromLocalFile(source) : QUrl(source);
        QCoro::Task<QImage> load = NetworkImageLoader::current().load(
            url, QSize(kDecodeWidth, 0), NetworkImageLoader::DiskCache::Use, ImageBudgets::kCover);
        image = co_await std::move(load);
    } catch (...) {
        failed = true;
    }
    if (!self || self->_generation != generation)
        co_return;
    if (failed && local) {
        // An unreadable file in the cache: the network cover instead, without a placeholder.
        self->_hasLocalCover = false;
        self->startLoad();
        co_return;
    }
    self->_image = image;
    self->_imageSource = source;
    self->_failed = failed;
    self->update();
}

void AnimatedBookCover::setPressed(bool pressed) {
    if (pressed == _isPressed)
        return;
    _isPressed = pressed;
    _pressAnimation->stop();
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF tile = QRectF(rect()).adjusted(kSideMargin, 0, -kSideMargin, -kBottomMargin);
    if (tile.width() <= 0 || tile.height() <= 0)
        return;
    const double scale = 1.0 - 0.02 * _press;
    painter.translate(tile.center());
    painter.scale(scale, scale);
    painter.translate(-tile.center());

    // The shadow darkens and spreads while pressed.
    const double shadowAlpha = 0.25 + 0.15 * _press;
    const int blur = 8 + static_cast<int>(4 * _press);
    for (int i = blur; i > 0; i -= 2) {
        QColor shade(0, 0, 0, static_cast<int>(255 * shadowAlpha / (blur / 2.0) * 0.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(tile.adjusted(-i / 4.0, 4 - i / 4.0, i / 4.0, 4 + i / 4.0), 2 + i / 4.0,
                                2 + i / 4.0);
    }

    QPainterPath shape;
    shape.addRoundedRect(tile, 2, 2);
    painter.save();
    painter.setClipPath(shape);
    if (!_image.isNull()) {
        if (_fit == Fit::Fill) {
            painter.drawImage(tile, _image);
        } else {
            const QSizeF scaled = QSizeF(_image.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(tile.center().x() - scaled.width() / 2, tile.bottom() - scaled.height(),
                                scaled.width(), scaled.height());
            painter.drawImage(target, _image);
        }
    } else if (_failed) {
        painter.fillRect(tile, QColor(0xBD, 0xBD, 0xBD));
    } else {
        painter.fillRect(tile, shelf_style::kLightGrey);
        painter.setPen(QPen(shelf_style::kGrey, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = tile.center();
        painter.drawArc(QRectF(centre - QPointF(8, 8), QSizeF(16, 16)), 90 * 16, -270 * 16);
    }
    if (_press > 0)
        painter.fillRect(tile, QColor(255, 255, 255, static_cast<int>(255 * 0.3 * _press)));
    if (_fields.isDownloading) {
        const QRectF track(tile.left(), tile.bottom() - kBarHeight, tile.width(), kBarHeight);
        painter.fillRect(track, QColor(0, 0, 0, 60));
        painter.fillRect(QRectF(track.topLeft(), QSizeF(track.width() * _fields.progressValue, kBarHeight)),
                         shelf_style::kBrandBlue);
    }
    painter.restore();
}

} // namespace lumaret
