/*
 * Shows a horizontal strip of page thumbnails, each kItemWidth wide, in a scroll area with no
 * scroll bars. Only pages near the visible part exist as ReaderThumbnail widgets, kept in _live by
 * page index. _populate runs on every scroll, resize and scrollToPage: it deletes thumbnails that
 * fall outside the view by more than kKeep items and creates the missing ones with their image,
 * current-page flag and badges. A left press and a left release inside a thumbnail emit tapped,
 * which the strip passes on as pageTapped.
 */
#include "modules/shelf/presentation/widgets/thumbnail_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace lumaret {

namespace {
// This is the inset of the frame from each edge of a thumbnail; the image sits 2 px further in,
// inside the frame's line.
constexpr int kSpace = 5;
} // namespace

// What lies over the page image: the frame, the page number and the badges.
class ThumbnailDecor : public QWidget {
public:
    explicit ThumbnailDecor(ReaderThumbnail* owner) : QWidget(owner), _owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(kSpace, kSpace, -kSpace, -kSpace);
        // The current page gets a 2 px red frame and the others a 1 px grey one. The rect is
        // pulled in by half the pen width so the stroke stays inside the frame.
        const double line = _owner->_current ? 2.0 : 1.0;
        p.setPen(QPen(_owner->_current ? QColor(0xF4, 0x43, 0x36) : QColor(0xE0, 0xE0, 0xE0), line));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame.adjusted(line / 2, line / 2, -line / 2, -line / 2));

        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        // Pages are counted from 0 and the label shows page + 1, so page 0 reads 1.
        const QString number = QString::number(_owner->_page + 1);
        const int textWidth = p.fontMetrics().horizontalAdvance(number);
        // The label box is the text width plus 8 wide and 16 high, with its right edge 8 px inside
        // the frame and its bottom 4 px above the frame's bottom.
        const QRectF label(frame.right() - 8 - (textWidth + 8), frame.bottom() - 4 - 16, textWidth + 8, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 160));
        p.drawRoundedRect(label, 4, 4);
        p.setPen(Qt::white);
        p.drawText(label, Qt::AlignCenter, number);

        if (!_owner->_badges.isEmpty()) {
            // Badges get a 21 px high band along the frame's top, 3 px down and 3 px in from its
            // right.
            const QRect corner(frame.toRect().adjusted(0, 3, -3, 0));
            ReaderPageBadges::paint(p, QRect(corner.topLeft(), QSize(corner.width(), 21)), _owner->_badges);
        }
    }

private:
    ReaderThumbnail* _owner;
};

ReaderThumbnail::ReaderThumbnail(int page, QWidget* image, QWidget* parent)
    : QWidget(parent), _page(page), _image(image) {
    setObjectName(QStringLiteral("thumbnail_%1").arg(page));
    setCursor(Qt::PointingHandCursor);
    if (_image)
        _image->setParent(this);
    // The decor is created after the image so it stacks above it and takes no mouse events.
    _decor = new ThumbnailDecor(this);
}

void ReaderThumbnail::setImage(QWidget* image) {
    // An image is taken only when none is held yet; a null image or a second image is ignored.
    if (!image || _image)
        return;
    _image = image;
    _image->setParent(this);
    _image->setGeometry(rect().adjusted(kSpace + 2, kSpace + 2, -kSpace - 2, -kSpace - 2));
    _image->show();
    // The new child was stacked on top, so the decor is raised again to stay over it.
    _decor->raise();
}

void ReaderThumbnail::setState(bool current, QList<ReaderPageBadges::Kind> badges) {
    if (current == _current && badges == _badges)
        return;
    _current = current;
    _badges = std::move(badges);
    _decor->update();
}

void ReaderThumbnail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_image)
        _image->setGeometry(rect().adjusted(kSpace + 2, kSpace + 2, -kSpace - 2, -kSpace - 2));
    _decor->setGeometry(rect());
    _decor->raise();
}

void ReaderThumbnail::mousePressEvent(QMouseEvent* event) {
    // Only the left button taps; the others go on to the page.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    event->accept();
}

void ReaderThumbnail::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A tap needs the press to have landed here and the release to fall inside the rect; dragging
    // out before releasing cancels it.
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (tap)
        emit tapped(_page);
}

ThumbnailStrip::ThumbnailStrip(int pageCount, ImageFactory images, Badges badges, QWidget* parent)
    : QWidget(parent), _pageCount(std::max(0, pageCount)), _images(std::move(images)),
      _badges(std::move(badges)) {
    setFixedHeight(kHeight);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    _content = new QWidget;
    _content->setAutoFillBackground(false);
    // The content is exactly pageCount items wide, so the scroll value divided by kItemWidth gives
    // the first page in view.
    _content->setFixedSize(_pageCount * kItemWidth, kHeight);
    _scroll->setWidget(_content);
    _scroll->viewport()->installEventFilter(this);
    connect(_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _populate(); });
}

void ThumbnailStrip::setReadingPage(int page) {
    if (page == _readingPage)
        return;
    _readingPage = page;
    refresh();
}

void ThumbnailStrip::refresh() {
    for (auto it = _live.begin(); it != _live.end(); ++it)
        it.value()->setState(it.key() == _readingPage,
                             _badges ? _badges(it.key()) : QList<ReaderPageBadges::Kind>{});
}

// Once held images are released, each live thumbnail asks the factory for its image. Thumbnails
// built later get theirs in _populate.
void ThumbnailStrip::releaseImages() {
    if (!_imagesHeld)
        return;
    _imagesHeld = false;
    if (!_images)
        return;
    for (auto it = _live.begin(); it != _live.end(); ++it)
        it.value()->setImage(_images(it.key()));
}

void ThumbnailStrip::scrollToPage(int page) {
    // The page is clamped to the range from 0 to pageCount - 1 and its left edge is put at the
    // view's left. _populate is called directly because valueChanged does not fire when the value
    // stays the same.
    _scroll->horizontalScrollBar()->setValue(std::clamp(page, 0, std::max(0, _pageCount - 1)) * kItemWidth);
    _populate();
}

void ThumbnailStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(0, 0, 0, 24));
    p.drawLine(rect().topLeft(), rect().topRight());
}

void ThumbnailStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _scroll->setGeometry(rect());
    _populate();
}

// A vertical wheel scrolls the strip sideways.
bool ThumbnailStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // A sideways delta wins over a vertical one. Subtracting it makes a wheel turned up scroll
        // toward earlier pages, and returning true keeps the scroll area from handling the wheel
        // itself.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = _scroll->horizontalScrollBar();
        bar->setValue(bar->value() - step);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ThumbnailStrip::_populate() {
    if (_pageCount == 0 || width() <= 0)
        return;
    const int left = _scroll->horizontalScrollBar()->value();
    // Suppose left is 250, the width is 400, kItemWidth is 100 and kKeep is 2. Then first = max(0,
    // 2 - 2) = 0 and last = 650 / 100 + 2 = 8, capped at pageCount - 1.
    const int first = std::max(0, left / kItemWidth - kKeep);
    const int last = std::min(_pageCount - 1, (left + width()) / kItemWidth + kKeep);
    for (auto it = _live.begin(); it != _live.end();) {
        if (it.key() < first || it.key() > last) {
            delete it.value();
            it = _live.erase(it);
        } else {
            ++it;
        }
    }
    for (int page = first; page <= last; ++page) {
        if (_live.contains(page))
            continue;
        // While images are held, a new thumbnail starts empty and gets its image in releaseImages.
        auto* thumb = new ReaderThumbnail(page, _images && !_imagesHeld ? _images(page) : nullptr, _content);
        thumb->setGeometry(page * kItemWidth, 0, kItemWidth, kHeight);
        thumb->setState(page == _readingPage, _badges ? _badges(page) : QList<ReaderPageBadges::Kind>{});
        connect(thumb, &ReaderThumbnail::tapped, this, &ThumbnailStrip::pageTapped);
        thumb->show();
        _live.insert(page, thumb);
    }
}

} // namespace lumaret
