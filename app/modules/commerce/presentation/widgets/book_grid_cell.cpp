/*
 * A single grid cell. The cover is a network image widget sized to the upper part of the cell. An
 * optional hand-painted free badge is pinned to the cover's top-right corner. The title and author
 * lines are painted directly under the cover. The constructor measures both text heights once.
 * resizeEvent gives the cover whatever height remains after those lines and their gaps, and
 * paintEvent starts the text at the cover's current height, so the two methods must agree on that
 * arithmetic. A left-button release inside the cell emits tapped.
 */
#include "modules/commerce/presentation/widgets/book_grid_cell.h"

#include "core/constants/image_budgets.h"
#include "modules/commerce/presentation/widgets/shop_icon.h"

#include "platform/images/network_image_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumaret {

namespace {

// The height arithmetic reserves 2 × kGap under the cover. One kGap goes above the title, and kGap
// / 2 goes between title and author.
constexpr int kGap = 6;

// The orange tab with a white bookmark, painted by hand: a grid of hundreds of books cannot afford
// a style sheet per cell.
class FreeBadge : public QWidget {
public:
    // The badge is a square 12 wider than its icon: 26 for the 14 icon and 30 for the 18 icon.
    FreeBadge(int iconSize, QWidget* parent) : QWidget(parent), _iconSize(iconSize) {
        setFixedSize(iconSize + 12, iconSize + 12);
        // Taps that land on the badge fall through to the cell, so its mouseReleaseEvent still
        // fires.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // These pixmaps are statics, made on first paint and shared by every badge. Their two
        // sizes are the only two the cell constructor passes.
        static const QPixmap small = ShopIcon::make(QStringLiteral("bookmark"), Qt::white, 14).pixmap(14, 14);
        static const QPixmap large = ShopIcon::make(QStringLiteral("bookmark"), Qt::white, 18).pixmap(18, 18);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tab;
        tab.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(tab, QColor(0xFF, 0x8F, 0x00));
        // Any icon size above 14 takes the 18 pixmap.
        const QPixmap& icon = _iconSize > 14 ? large : small;
        // Centres the icon. For example, a 30-wide badge with an 18 icon draws it at (6, 6).
        painter.drawPixmap((width() - _iconSize) / 2, (height() - _iconSize) / 2, icon);
    }

private:
    int _iconSize;
};

// The constructor uses this to measure the title and paintEvent uses it to draw, so the reserved
// height matches the painted text.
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
    // The cover ignores the mouse, like the badge, so clicks reach the cell. The static error icon
    // is built once for all cells.
    _cover = new NetworkImageWidget(this);
    _cover->setFit(NetworkImageWidget::Fit::Cover);
    _cover->setCornerRadius(8);
    _cover->setDiskCache(NetworkImageLoader::DiskCache::Skip);
    _cover->setPixelBudget(ImageBudgets::kCover);
    static const QIcon bookIcon = ShopIcon::make(QStringLiteral("book"), QColor(0x9E, 0x9E, 0x9E), 40);
    _cover->setErrorIcon(bookIcon, 40);
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cover->setUrl(item.coverUrl);
    if (item.free) {
        // Only free items get a badge. hasFreeBadge just tests this pointer.
        _badge = new FreeBadge(wide ? 18 : 14, this);
        _badge->setObjectName(QStringLiteral("freeBadge"));
    }
    // These heights are measured only here and are reused by every resize and paint.
    _titleHeight = QFontMetrics(titleFont(this, wide)).height();
    _authorHeight = QFontMetrics(authorFont(this)).height();
}

bool BookGridCell::hasFreeBadge() const {
    return _badge != nullptr;
}

void BookGridCell::resizeEvent(QResizeEvent*) {
    // Example: a 200-tall cell with title 18 and author 15 gives 200 − 18 − 15 − 12 = 155. A cell
    // too short for the texts gives a cover of height 0 instead of a negative one.
    const int coverHeight = std::max(0, height() - _titleHeight - _authorHeight - 2 * kGap);
    _cover->setGeometry(0, 0, width(), coverHeight);
    if (_badge)
        _badge->move(width() - _badge->width(), 0);
}

void BookGridCell::mouseReleaseEvent(QMouseEvent* event) {
    // Checking the release point means a press dragged off the cell does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void BookGridCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int top = _cover->height() + kGap;
    painter.setPen(QColor(0x21, 0x21, 0x21));
    painter.setFont(titleFont(this, _wide));
    // Each line is cut with an ellipsis to the cell width, so it stays on one line.
    painter.drawText(QRect(0, top, width(), _titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(_item.title, Qt::ElideRight, width()));
    painter.setPen(QColor(0x75, 0x75, 0x75));
    painter.setFont(authorFont(this));
    painter.drawText(QRect(0, top + _titleHeight + kGap / 2, width(), _authorHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(_item.author, Qt::ElideRight, width()));
}

} // namespace lumaret
