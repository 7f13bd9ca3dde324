/*
 * Lays book cards side by side in a scroll area's content widget and builds each card lazily as
 * the horizontal scroll position brings it near the viewport. Resizes of the content or the strip,
 * showing and scrolling all go through scheduleBuild, which queues one buildNearView pass at a
 * time. That pass builds every untried card in view and one nearby card, then queues itself again
 * while more nearby cards wait. A separate overlay scroll bar mirrors the area's hidden horizontal
 * bar in both directions. It appears only while the pointer is over the strip and there is
 * something to scroll.
 */
#include "modules/shelf/presentation/widgets/book_card_strip.h"

#include <QDebug>
#include <QEnterEvent>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lumaret {

// _cards and _tried get one slot per record up front, and neither vector is resized later, so a
// slot's index is always its record's index.
BookCardStrip::BookCardStrip(QList<QJsonObject> records, BookCardOptions options, QMargins cell, int side,
                             QWidget* parent)
    : QScrollArea(parent), _records(std::move(records)), _options(options), _cell(cell), _side(side),
      _cards(static_cast<size_t>(_records.size()), nullptr),
      _tried(static_cast<size_t>(_records.size()), false) {
    setFrameShape(QFrame::NoFrame);
    // With a resizable widget the content takes the viewport's height, which cellRect uses as the
    // cards' height; its width grows no smaller than the minimum width place() sets.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area's own bar would take its height from the viewport, and so from every card.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _content = new QWidget();
    // Watched for resizes so that the cards follow the content's height; see eventFilter.
    _content->installEventFilter(this);
    setWidget(_content);

    // A child of the strip itself rather than of the viewport, so it lies over the cards' bottom
    // edge without taking height from them.
    _overlay = new QScrollBar(Qt::Horizontal, this);
    _overlay->setObjectName(QStringLiteral("stripScrollBar"));
    _overlay->setStyleSheet(
        QStringLiteral(
            "QScrollBar:horizontal { height: %1px; background: transparent; border: none; margin: 0; }"
            "QScrollBar::handle:horizontal { background: rgba(0, 0, 0, 90); border-radius: %2px; min-width: "
            "32px; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }")
            .arg(kOverlayBarHeight)
            .arg(kOverlayBarHeight / 2));
    _overlay->hide();
    QScrollBar* own = horizontalScrollBar();
    // The hidden bar still tracks the range; copying it gives the overlay the same extent, and a
    // range that becomes empty hides the overlay.
    connect(own, &QScrollBar::rangeChanged, this, [this](int min, int max) {
        _overlay->setRange(min, max);
        updateOverlay();
    });
    // Values flow both ways; QScrollBar::setValue emits valueChanged only on a change, so the pair
    // settles after one round.
    connect(own, &QScrollBar::valueChanged, _overlay, &QScrollBar::setValue);
    connect(_overlay, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    place();
}

void BookCardStrip::placeOverlay() {
    // Pinned to the strip's bottom edge at full width; the steps are copied so that clicking the
    // overlay pages like the hidden bar.
    _overlay->setGeometry(0, height() - kOverlayBarHeight, width(), kOverlayBarHeight);
    _overlay->setPageStep(horizontalScrollBar()->pageStep());
    _overlay->setSingleStep(horizontalScrollBar()->singleStep());
}

void BookCardStrip::updateOverlay() {
    placeOverlay();
    const bool show = _pointerOver && _overlay->maximum() > _overlay->minimum();
    _overlay->setVisible(show);
    // Raised so it stays above the viewport, which is also a child of the strip.
    if (show)
        _overlay->raise();
}

void BookCardStrip::enterEvent(QEnterEvent* event) {
    QScrollArea::enterEvent(event);
    _pointerOver = true;
    updateOverlay();
}

void BookCardStrip::leaveEvent(QEvent* event) {
    QScrollArea::leaveEvent(event);
    _pointerOver = false;
    updateOverlay();
}

bool BookCardStrip::eventFilter(QObject* watched, QEvent* event) {
    // The content takes the viewport's height, the strip's own: the cards follow.
    if (watched == _content && event->type() == QEvent::Resize) {
        place();
        scheduleBuild();
    }
    return QScrollArea::eventFilter(watched, event);
}

QRect BookCardStrip::cellRect(int index) const {
    // A card's width is the option's width, rounded, else 180 when wide or 140. Example: 140 wide
    // with cell left and right of 8 and side 16 gives a pitch of 156, and card 2 starts at 16 +
    // 312 + 8 = 336; a content height of 260 with top and bottom of 10 gives cards 240 high.
    const int width = static_cast<int>(std::lround(_options.cardWidth.value_or(_options.isWide ? 180 : 140)));
    const int pitch = _cell.left() + width + _cell.right();
    const int height = std::max(0, _content->height() - _cell.top() - _cell.bottom());
    return {_side + index * pitch + _cell.left(), _cell.top(), width, height};
}

void BookCardStrip::place() {
    const int width = static_cast<int>(std::lround(_options.cardWidth.value_or(_options.isWide ? 180 : 140)));
    const int pitch = _cell.left() + width + _cell.right();
    // Both ends get `side`: five 156 px cells with a side of 16 want 32 + 780 = 812 px. The width
    // is set only when it differs.
    const int wanted = 2 * _side + cardCount() * pitch;
    if (_content->minimumWidth() != wanted)
        _content->setMinimumWidth(wanted);
    // Built cards are placed again because their height follows the content's.
    for (int i = 0; i < cardCount(); ++i)
        if (BookCard* card = _cards[static_cast<size_t>(i)])
            card->setGeometry(cellRect(i));
}

int BookCardStrip::builtCount() const {
    // Failed builds leave null slots, so this counts cards, not tries.
    return static_cast<int>(std::count_if(_cards.begin(), _cards.end(), [](BookCard* c) { return c; }));
}

BookCard* BookCardStrip::card(int index) {
    // A card that failed once is not tried again: the call returns null.
    if (!_tried.at(static_cast<size_t>(index)))
        build(index);
    return _cards.at(static_cast<size_t>(index));
}

BookCard* BookCardStrip::build(int index) {
    const auto at = static_cast<size_t>(index);
    // Marked before the attempt, so a constructor that throws leaves the slot null and every later
    // pass skips the index.
    _tried[at] = true;
    try {
        _cards[at] = new BookCard(_records.at(index), _options, _content);
    } catch (const std::exception& error) {
        qDebug() << "book strip: a card could not be built:" << error.what();
    }
    if (BookCard* card = _cards[at]) {
        card->setGeometry(cellRect(index));
        card->show();
    }
    return _cards[at];
}

void BookCardStrip::scheduleBuild() {
    if (_buildScheduled)
        return;
    _buildScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the pass, so the pass itself can queue the next one.
            _buildScheduled = false;
            buildNearView();
        },
        Qt::QueuedConnection);
}

void BookCardStrip::buildNearView() {
    if (!isVisible() || cardCount() == 0)
        return;
    // The view spans left to left + shown in content coordinates, and the near band adds half a
    // viewport on each side. Example: viewport 600, value 300: in view 300..900, near 0..1200.
    const int shown = viewport()->width();
    const int left = horizontalScrollBar()->value();
    // What is in view is built for this frame; the cards within half a strip of it one a turn.
    int nearWaiting = -1;
    bool moreNear = false;
    for (int i = 0; i < cardCount(); ++i) {
        if (_tried[static_cast<size_t>(i)])
            continue;
        const QRect cell = cellRect(i);
        if (cell.right() >= left && cell.left() <= left + shown) {
            build(i);
        } else if (cell.right() >= left - shown / 2 && cell.left() <= left + shown + shown / 2) {
            // Becomes true once a second near card is waiting. Only the first is built now; the
            // rest are left to a further queued pass.
            moreNear = nearWaiting >= 0;
            if (nearWaiting < 0)
                nearWaiting = i;
        }
    }
    if (nearWaiting >= 0) {
        build(nearWaiting);
        if (moreNear)
            scheduleBuild();
    }
}

void BookCardStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    updateOverlay();
    scheduleBuild();
}

void BookCardStrip::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    scheduleBuild();
}

void BookCardStrip::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    scheduleBuild();
}

} // namespace lumaret
