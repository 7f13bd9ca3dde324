/*
 * Shows a sliding carousel whose first page is a painted gradient card with localized texts and
 * whose other pages are banner images. The constructor starts checkAvailableBanners, which loads
 * each candidate asset in order and hands the loaded ones to finishLoading. Until then only the
 * progress ring shows and presses do nothing. finishLoading adds the dots row to the height and
 * starts one timer coroutine that calls tick every 4 s. Every page move goes through animateTo,
 * which animates _position (the fractional page in view) and _dotPosition separately; painting and
 * dragging both read _position.
 */
#include "modules/shelf/presentation/widgets/banner_slider.h"

#include "core/constants/app_assets.h"
#include "core/constants/image_budgets.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/shelf/presentation/widgets/digital_book_site.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"
#include "shared/widgets/progress_ring.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/images/bounded_image_decoder.h"
#include "platform/images/image_load_error.h"
#include "platform/images/network_image_loader.h"
#include "platform/registry/registry.h"
#include "platform/workers/worker.h"

#include <QEasingCurve>
#include <QFile>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>

namespace lumaret {

namespace {

using namespace std::chrono_literals;

// Horizontal inset of each page inside the widget, on both sides.
constexpr int kSide = 16;
constexpr int kRadius = 16;
constexpr int kDotsGap = 8;
constexpr int kDotHeight = 8;
// A release that moved at least this many pixels sideways is a swipe; a shorter one is a tap.
constexpr int kSwipeDistance = 40;

// UI language code from the localization controller when one is registered and its value is
// non-empty; "th" otherwise.
QString currentLanguage() {
    if (const auto* localization = Registry::instance().tryFind<LocalizationController>()) {
        const QString code = localization->currentLanguage.value();
        if (!code.isEmpty())
            return code;
    }
    return QStringLiteral("th");
}

} // namespace

BannerSlider::BannerSlider(bool isWide, QWidget* parent) : QWidget(parent), _isWide(isWide) {
    setObjectName(QStringLiteral("bannerSlider"));
    setCursor(Qt::PointingHandCursor);
    // Page area only; the dots row is added in finishLoading once the page count is known.
    setFixedHeight(pageHeight(_isWide));
    _loadingRing = new ProgressRing(28, 3, shelf_style::kBrandBlue, this);
    _slide = new QVariantAnimation(this);
    _slide->setEasingCurve(QEasingCurve::InCubic);
    // Feeds the fractional page offset that pageBox reads; for example 0.5 lies halfway between
    // pages 0 and 1.
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _position = value.toDouble();
        update();
    });
    _dots = new QVariantAnimation(this);
    _dots->setDuration(200);
    // Kept apart from the slide so the dots always move in a fixed 200 ms, whatever the slide
    // duration.
    connect(_dots, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _dotPosition = value.toDouble();
        update();
    });
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { update(); });
    // this is passed as a QPointer, so the coroutine can tell whether the slider was destroyed
    // while it was loading.
    fireAndForget(checkAvailableBanners(this, bannerAssets()), QStringLiteral("banner check"));
}

BannerSlider::~BannerSlider() = default;

QString BannerSlider::monthName(const QString& language, const QDate& date) {
    // Any code other than "en" gives Thai month names.
    const QLocale locale(language == QLatin1String("en") ? QLocale::English : QLocale::Thai);
    return locale.monthName(date.month(), QLocale::LongFormat);
}

QString BannerSlider::titleText() const {
    return trKey(QStringLiteral("books"));
}

QString BannerSlider::subtitleText() const {
    return trKey(QStringLiteral("new_arrivals"));
}

QString BannerSlider::monthLine() const {
    return trKey(QStringLiteral("new_books_monthly_prefix")) + QStringLiteral(" - ") +
           monthName(currentLanguage(), Clock::current().now().date());
}

QCoro::Task<> BannerSlider::checkAvailableBanners(QPointer<BannerSlider> self, QStringList assets) {
    QStringList available;
    std::vector<QImage> images;
    // Awaited one at a time, so available keeps the order of assets and each image stays paired
    // with its asset.
    for (const QString& asset : assets) {
        const QString file = AppAssets::path(asset);
        QCoro::Task<QImage> read = runInWorker([file, asset] {
            QFile source(file);
            // Unreadable files, and files larger than the network image body limit, give a null
            // image that is skipped below.
            if (!source.open(QIODevice::ReadOnly) || source.size() > NetworkImageLoader::kDefaultMaxBodyBytes)
                return QImage();
            try {
                // A decode failure that throws ImageLoadError also becomes a null image.
                return BoundedImageDecoder::decode(source.readAll(), QSize(), ImageBudgets::kCover, asset);
            } catch (const ImageLoadError&) {
                return QImage();
            }
        });
        QImage image = co_await std::move(read);
        if (image.isNull())
            continue; // a banner that cannot be loaded is left out
        available << asset;
        images.push_back(std::move(image));
    }
    // The slider may have been destroyed during the awaits; its members must not be touched then.
    if (!self)
        co_return;
    self->finishLoading(std::move(available), std::move(images));
}

void BannerSlider::finishLoading(QStringList available, std::vector<QImage> images) {
    _availableBanners = std::move(available);
    _images = std::move(images);
    _isLoading = false;
    _loadingRing->hide();
    // With one loaded banner there are 2 pages, so the height grows by 8 + 8 for the dots row
    // under the pages.
    setFixedHeight(pageHeight(_isWide) + (pageCount() > 1 ? kDotsGap + kDotHeight : 0));
    update();
    // Guarded so only one timer coroutine is ever started, even if finishLoading runs again.
    if (!_timerRunning) {
        _timerRunning = true;
        fireAndForget(runTimer(this, pageCount()), QStringLiteral("banner timer"));
    }
}

QCoro::Task<> BannerSlider::runTimer(QPointer<BannerSlider> self, int pageCount) {
    // The timer keeps the page count it started with, and ends with the carousel.
    while (self) {
        QCoro::Task<> wait = Clock::current().sleep(4s);
        co_await std::move(wait);
        if (!self)
            co_return;
        self->tick(pageCount);
    }
}

void BannerSlider::tick(int pageCount) {
    // A single page has nowhere to move.
    if (pageCount <= 1)
        return;
    // Wraps from the last page back to the first; with 3 pages the index runs 0, 1, 2, 0.
    _currentIndex = _currentIndex >= pageCount - 1 ? 0 : _currentIndex + 1;
    animateTo(_currentIndex, 350);
}

void BannerSlider::showPage(int index) {
    // Out-of-range indices are ignored and leave the current page unchanged.
    if (index < 0 || index >= pageCount())
        return;
    _currentIndex = index;
    animateTo(index, 350);
}

void BannerSlider::animateTo(int index, int durationMs) {
    // Both animations restart from their current values, so a slide interrupted by a drag or a
    // tick continues from where it is instead of jumping.
    _slide->stop();
    _slide->setDuration(durationMs);
    _slide->setStartValue(_position);
    _slide->setEndValue(static_cast<double>(index));
    _slide->start();
    _dots->stop();
    _dots->setStartValue(_dotPosition);
    _dots->setEndValue(static_cast<double>(index));
    _dots->start();
    update();
}

QRectF BannerSlider::pageBox(int index) const {
    // With a width of 400 and _position 0.5, page 0 starts at −200 + 16 and page 1 at 200 + 16,
    // and each is 368 wide.
    const double offset = (index - _position) * width();
    return QRectF(offset + kSide, 0, width() - 2 * kSide, pageHeight(_isWide));
}

void BannerSlider::paintCard(QPainter& painter, const QRectF& box) {
    // Horizontal gradient from blue on the left to red on the right, filled only inside the
    // rounded card shape.
    QLinearGradient gradient(box.topLeft(), box.topRight());
    gradient.setColorAt(0, QColor(0x1E, 0x40, 0xAF));
    gradient.setColorAt(1, QColor(0xD3, 0x2F, 0x2F));
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, gradient);

    painter.setPen(Qt::white);
    QFont big = font();
    big.setBold(true);
    big.setPixelSize(titlePixelSize());
    painter.setFont(big);
    const QFontMetricsF bigMetrics(big);
    // On the wide layout the text block starts lower and uses larger type.
    double y = box.top() + (_isWide ? 30 : 20);
    const double x = box.left() + 20;
    const double textWidth = box.width() - 40;
    painter.drawText(QRectF(x, y, textWidth, bigMetrics.height()), Qt::AlignLeft | Qt::AlignTop, titleText());
    y += bigMetrics.height();
    painter.drawText(QRectF(x, y, textWidth, bigMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                     subtitleText());
    y += bigMetrics.height() + 8;
    QFont small = font();
    small.setPixelSize(monthPixelSize());
    painter.setFont(small);
    QColor faded(Qt::white);
    faded.setAlphaF(0.7);
    painter.setPen(faded);
    painter.drawText(QRectF(x, y, textWidth, QFontMetricsF(small).height()), Qt::AlignLeft | Qt::AlignTop,
                     monthLine());
}

void BannerSlider::resizeEvent(QResizeEvent*) {
    // Centred in the page area, leaving the dots row out.
    _loadingRing->move((width() - _loadingRing->width()) / 2,
                       (pageHeight(_isWide) - _loadingRing->height()) / 2);
}

void BannerSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_isLoading)
        return;
    painter.save();
    // Clipped to the page area so sliding pages never draw over the dots row.
    painter.setClipRect(QRect(0, 0, width(), pageHeight(_isWide)));
    for (int index = 0; index < pageCount(); ++index) {
        const QRectF box = pageBox(index);
        // Pages that lie entirely outside the widget are skipped.
        if (box.right() < 0 || box.left() > width())
            continue;
        // Page 0 is the painted card; page n shows _images[n − 1], in the order they were loaded.
        if (index == 0) {
            paintCard(painter, box);
            continue;
        }
        painter.save();
        QPainterPath shape;
        shape.addRoundedRect(box, kRadius, kRadius);
        // Each image is clipped to the rounded page shape.
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.drawImage(box, _images.at(static_cast<size_t>(index - 1)));
        painter.restore();
    }
    painter.restore();
    if (!showsDots())
        return;
    // Dots: the current one 24 wide in brand blue, the others 8 wide in half-transparent grey.
    const int count = pageCount();
    std::vector<double> widths;
    double total = 0;
    for (int index = 0; index < count; ++index) {
        // nearness is 1 at the dot under _dotPosition and falls to 0 one page away, so a dot
        // widens from 8 to 24 px as the position passes it.
        const double nearness = std::max(0.0, 1.0 - std::abs(index - _dotPosition));
        widths.push_back(8 + 16 * nearness);
        // Each dot also gets a 4 px margin on both sides; for example, two dots at position 0
        // total 24 + 8 + 8 + 8 = 48, centred in the widget.
        total += widths.back() + 8;
    }
    double x = (width() - total) / 2.0;
    const double y = pageHeight(_isWide) + kDotsGap;
    QColor grey = shelf_style::kGrey;
    grey.setAlphaF(0.5);
    for (int index = 0; index < count; ++index) {
        const double nearness = std::max(0.0, 1.0 - std::abs(index - _dotPosition));
        QColor colour;
        const auto mix = [nearness](float from, float to) {
            return static_cast<float>(from + (to - from) * nearness);
        };
        // Colour and alpha are mixed the same way: half-transparent grey at nearness 0, opaque
        // brand blue at 1.
        colour.setRgbF(mix(grey.redF(), shelf_style::kBrandBlue.redF()),
                       mix(grey.greenF(), shelf_style::kBrandBlue.greenF()),
                       mix(grey.blueF(), shelf_style::kBrandBlue.blueF()), mix(0.5F, 1.0F));
        x += 4;
        QPainterPath dot;
        dot.addRoundedRect(QRectF(x, y, widths[static_cast<size_t>(index)], kDotHeight), 4, 4);
        painter.fillPath(dot, colour);
        x += widths[static_cast<size_t>(index)] + 4;
    }
}

void BannerSlider::mousePressEvent(QMouseEvent* event) {
    // Only the left button swipes and taps; the others go on to the page.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press during loading is accepted but not recorded, so the later release does nothing.
    if (_isLoading)
        return;
    _pressed = true;
    _pressAt = event->position();
    // Stopping the slide freezes _position, and the drag then moves relative to this starting
    // point.
    _dragStart = _position;
    _slide->stop();
}

void BannerSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed || width() <= 0)
        return;
    const double dx = event->position().x() - _pressAt.x();
    // Dragging left by a full width moves one page forward; the position is kept between the first
    // and the last page.
    _position = std::clamp(_dragStart - dx / width(), 0.0, static_cast<double>(pageCount() - 1));
    update();
}

void BannerSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!_pressed)
        return;
    _pressed = false;
    const double dx = event->position().x() - _pressAt.x();
    // A short move is a tap: the view snaps back to the current page and, if the release is over
    // the pages rather than the dots, the site opens.
    if (std::abs(dx) < kSwipeDistance) {
        animateTo(_currentIndex, 150);
        if (event->position().y() <= pageHeight(_isWide))
            DigitalBookSite::open();
        return;
    }
    // A swipe moves at most one page, forward for a left swipe, and is clamped at both ends.
    const int next = std::clamp(_currentIndex + (dx < 0 ? 1 : -1), 0, pageCount() - 1);
    showPage(next);
}

} // namespace lumaret
