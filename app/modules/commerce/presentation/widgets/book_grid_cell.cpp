#include "modules/commerce/presentation/widgets/book_grid_cell.h"

#include "modules/commerce/presentation/widgets/shop_icon.h"

#include "platform/images/network_image_widget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace lumaret {

namespace {

constexpr int kGap = 6;

QFont titleFont(const QWidget* widget, bool wide) {
    QFont font = widget->font();
    font.setPixelSize(wide ? 15 : 13);
    font.setBold(true);
    return font;
}

QFont authorFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setPixelSize(12);
    return font;
}

} // namespace

BookGridCell::BookGridCell(const BookGridItem& item, bool wide, QWidget* parent)
    : QWidget(parent), _item(item), _wide(wide) {
    setCursor(Qt::PointingHandCursor);
    _cover = new NetworkImageWidget(this);
    _cover->setFit(NetworkImageWidget::Fit::Cover);
    _cover->setCornerRadius(8);
    _cover->setDiskCache(NetworkImageLoader::DiskCache::Skip);
    _cover->setErrorIcon(ShopIcon::make(QStringLiteral("book"), QColor(0x9E, 0x9E, 0x9E), 40), 40);
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cover->setUrl(item.coverUrl);
    if (item.free) {
        auto* badge = new QLabel(this);
        badge->setObjectName(QStringLiteral("freeBadge"));
        const int size = wide ? 18 : 14;
        badge->setPixmap(ShopIcon::make(QStringLiteral("bookmark"), Qt::white, size).pixmap(size, size));
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background: #FF8F00; border-top-right-radius: 8px;"
                                            "border-bottom-left-radius: 8px;"));
        badge->setFixedSize(size + 12, size + 12);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        _badge = badge;
    }
    _titleHeight = QFontMetrics(titleFont(this, wide)).height();
    _authorHeight = QFontMetrics(authorFont(this)).height();
}

bool BookGridCell::hasFreeBadge() const {
    return _badge != nullptr;
}

void BookGridCell::resizeEvent(QResizeEvent*) {
    const int coverHeight = std::max(0, height() - _titleHeight - _authorHeight - 2 * kGap);
    _cover->setGeometry(0, 0, width(), coverHeight);
    if (_badge)
        _badge->move(width() - _badge->width(), 0);
}

void BookGridCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void BookGridCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int top = _cover->height() + kGap;
    painter.setPen(QColor(0x21, 0x21, 0x21));
    painter.setFont(titleFont(this, _wide));
    painter.drawText(QRect(0, top, width(), _titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(_item.title, Qt::ElideRight, width()));
    painter.setPen(QColor(0x75, 0x75, 0x75));
    painter.setFont(authorFont(this));
    painter.drawText(QRect(0, top + _titleHeight + kGap / 2, width(), _authorHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(_item.author, Qt::ElideRight, width()));
}

} // namespace lumaret
