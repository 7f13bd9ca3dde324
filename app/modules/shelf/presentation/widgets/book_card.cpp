/*
 * Builds a home-page book card from a JSON book and its options: a network cover with optional HOT
 * and bookmark badges, elided title and publisher labels, and a sample button. place lays these
 * out from the current width; it runs once after construction and again on every resize. Taps on
 * the card and clicks on the sample button both go through open, which chooses between the
 * digital-book site and the detail page. The white rounded background with its shadow is drawn
 * once per size and pixel ratio and kept in a shared cache.
 */
#include "modules/shelf/presentation/widgets/book_card.h"

#include "core/constants/app_config.h"
#include "core/constants/image_budgets.h"
#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/presentation/pages/book_detail_page.h"
#include "modules/shelf/presentation/widgets/digital_book_site.h"
#include "modules/shelf/presentation/widgets/shelf_icons.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"

#include "platform/images/network_image_widget.h"
#include "platform/navigation/navigation_service.h"

#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include <cmath>

namespace lumaret {

namespace {

constexpr int kRadius = 12;
constexpr int kSide = 10;
// Shown when the record's title is empty; the next constant is shown when its author name is
// empty.
const QString kNoTitle = QStringLiteral("ไม่ระบุชื่อ");
const QString kNoPublisher = QStringLiteral("Brindlewick");
const QString kSampleText = QStringLiteral("ตัวอย่างหนังสือ");

} // namespace

BookCard::BookCard(QJsonObject book, BookCardOptions options, QWidget* parent)
    : QWidget(parent), _book(std::move(book)), _options(options) {
    setObjectName(QStringLiteral("bookCard"));
    setCursor(Qt::PointingHandCursor);

    _cover = new NetworkImageWidget(this);
    _cover->setObjectName(QStringLiteral("cover"));
    // Mouse events pass through the cover, so a tap on it reaches the card's own press and release
    // handlers.
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Covers wider than they are tall are stretched to fill the box; the usual portrait ratio
    // crops to cover it.
    _cover->setFit(_options.coverAspectRatio > 1 ? NetworkImageWidget::Fit::Fill
                                                 : NetworkImageWidget::Fit::Cover);
    _cover->setCornerRadius(kRadius, true);
    _cover->setPlaceholderColor(shelf_style::kLightGrey);
    _cover->setErrorColor(shelf_style::kLightGrey);
    _cover->setErrorIcon(ShelfIcons::make(QStringLiteral("book"), shelf_style::kGrey, 32), 32);
    // The home cards keep their covers in memory only; the disk cache is the shelf tiles'.
    _cover->setDiskCache(NetworkImageLoader::DiskCache::Skip);
    // For example, a 140 px card decodes its cover 252 px wide.
    _cover->setDecodeSize(QSize(coverDecodeWidth(), 0));
    _cover->setPixelBudget(ImageBudgets::kCover);
    _cover->setUrl(QUrl(coverUrl()));

    if (_options.isHot) {
        // Parented to the cover so it sits in the cover's corner and moves with it.
        _hot = new QLabel(QStringLiteral("HOT"), _cover);
        _hot->setObjectName(QStringLiteral("hotBadge"));
        _hot->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; "
                                           "font-size: 11px; border-radius: 4px; padding: 2px 6px; }")
                                .arg(shelf_style::kHotOrange.name()));
        _hot->adjustSize();
        _hot->move(8, 8);
    }
    if (_options.showBookmark) {
        _bookmark = new QLabel(_cover);
        _bookmark->setObjectName(QStringLiteral("bookmark"));
        _bookmark->setPixmap(ShelfIcons::make(QStringLiteral("bookmark"), Qt::white, 22).pixmap(22, 22));
        _bookmark->setFixedSize(22, 22);
    }

    const BookRecord record(_book);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("title"));
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = _title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(_options.isWide ? 14 : 12);
    _title->setFont(titleFont);

    _publisher = new QLabel(this);
    _publisher->setObjectName(QStringLiteral("publisher"));
    _publisher->setTextFormat(Qt::PlainText);
    QFont publisherFont = _publisher->font();
    publisherFont.setPixelSize(_options.isWide ? 12 : 10);
    _publisher->setFont(publisherFont);
    _publisher->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(shelf_style::kGrey.name()));

    _sample =
        new QPushButton(ShelfIcons::make(QStringLiteral("open_book"), Qt::white, 14), kSampleText, this);
    _sample->setObjectName(QStringLiteral("sampleButton"));
    _sample->setCursor(Qt::PointingHandCursor);
    _sample->setFixedHeight(30);
    _sample->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                          "border-radius: 8px; font-size: 11px; }"
                                          "QPushButton:disabled { background: #BDBDBD; }")
                               .arg(shelf_style::kBrandBlue.name()));
    // Disabled, in the grey style above, when the record has no code.
    _sample->setEnabled(!code().isEmpty());
    connect(_sample, &QPushButton::clicked, this, [this] { open(); });

    // An explicit width pins the card; without one the width stays free, so a grid cell can set
    // it.
    if (_options.cardWidth)
        setFixedWidth(static_cast<int>(std::lround(*_options.cardWidth)));
    // The initial size uses cardWidth, and place then lays out the children for that width.
    resize(static_cast<int>(std::lround(cardWidth())), height());
    place();
}

double BookCard::cardWidth() const {
    if (_options.cardWidth)
        return *_options.cardWidth;
    return _options.isWide ? 180 : 140;
}

int BookCard::coverDecodeWidth() const {
    // For example, 180 × 1.8 = 324 for a wide card.
    return static_cast<int>(std::lround(cardWidth() * 1.8));
}

QString BookCard::title() const {
    const QString title = BookRecord(_book).title();
    return title.isEmpty() ? kNoTitle : title;
}

QString BookCard::publisher() const {
    const QString name = BookRecord(_book).authorName();
    return name.isEmpty() ? kNoPublisher : name;
}

QString BookCard::code() const {
    return BookRecord(_book).code();
}

QString BookCard::coverUrl() const {
    return AppConfig::getBookCoverUrl(code());
}

void BookCard::open() {
    if (_options.isDigital) {
        DigitalBookSite::open();
        return;
    }
    openDetailPage(_book);
}

QJsonObject BookCard::recordOf(const QJsonValue& entry) {
    if (!entry.isObject())
        return {};
    const QJsonObject map = entry.toObject();
    // A nested value that is not an object is ignored, and the entry itself is used.
    const QJsonValue nested = map.value(QLatin1String("q58t050"));
    return nested.isObject() ? nested.toObject() : map;
}

void BookCard::openDetailPage(const QJsonObject& book) {
    NavigationService::current().push(new BookDetailPage(book), QStringLiteral("/book_detail"));
}

void BookCard::place() {
    const int w = width();
    // Cover height follows from the width and the ratio: 140 / 0.72 ≈ 194.4, rounded to 194. The
    // 0.01 floor keeps a zero or negative ratio out of the division.
    const int coverHeight = static_cast<int>(std::lround(w / std::max(0.01, _options.coverAspectRatio)));
    _cover->setGeometry(0, 0, w, coverHeight);
    if (_bookmark)
        _bookmark->move(w - 8 - _bookmark->width(), 8);
    // Text spans the width less kSide on each side (120 px for a 140 px card) and is never below
    // 0.
    const int inner = std::max(0, w - 2 * kSide);
    int y = coverHeight + 8;
    const QFontMetrics titleMetrics(_title->font());
    // Elided again on every layout, because the available width changes when the card is resized.
    _title->setText(titleMetrics.elidedText(title(), Qt::ElideRight, inner));
    _title->setGeometry(kSide, y, inner, titleMetrics.height());
    // Rows stack downward: 8 px below the cover, 2 px after the title, 6 px after the publisher,
    // then the 30 px button.
    y += titleMetrics.height() + 2;
    const QFontMetrics publisherMetrics(_publisher->font());
    _publisher->setText(publisherMetrics.elidedText(publisher(), Qt::ElideRight, inner));
    _publisher->setGeometry(kSide, y, inner, publisherMetrics.height());
    y += publisherMetrics.height() + 6;
    _sample->setGeometry(kSide, y, inner, 30);
}

void BookCard::resizeEvent(QResizeEvent*) {
    place();
}

QPixmap BookCard::background(QSize size, qreal ratio) {
    // Antialiased outlines of a card this large cost more than the rest of the card together; the
    // cards of a grid or strip share one size, so each size is drawn once.
    static QHash<QString, QPixmap> drawn;
    // The key joins width, height and pixel ratio, for example "140x300@2", so each screen scale
    // gets its own pixmap.
    const QString key = QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(ratio);
    if (auto it = drawn.constFind(key); it != drawn.constEnd())
        return it.value();
    // The whole cache is dropped once it holds 16 sizes, which bounds its memory.
    if (drawn.size() >= 16)
        drawn.clear();
    // Allocated in device pixels and tagged with the ratio, so it paints sharp at its logical
    // size.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px outlines fall on pixel centres.
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft shadow: a few faint outlines around the card.
    for (int i = 3; i >= 1; --i) {
        // Outlines i = 3, 2, 1 get alpha 10, 20, 30, darkest nearest the card, and reach further
        // down than up.
        painter.setPen(QPen(QColor(0, 0, 0, 10 * (4 - i)), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-i + 1, -i + 2, i - 1, i - 1), kRadius, kRadius);
    }
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    // The white fill drawn over the outlines hides their inner parts.
    painter.fillPath(shape, Qt::white);
    painter.end();
    drawn.insert(key, pixmap);
    return pixmap;
}

void BookCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, background(size(), devicePixelRatioF()));
}

void BookCard::mousePressEvent(QMouseEvent* event) {
    // Only the left button taps; the others go on to the page.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
}

void BookCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A tap needs a left press on the card and a release inside it; releasing outside after a
    // press cancels the tap.
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap)
        open();
}

} // namespace lumaret
