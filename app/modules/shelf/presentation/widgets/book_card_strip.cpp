#include "modules/shelf/presentation/widgets/book_card_strip.h"

#include <QDebug>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lumaret {

BookCardStrip::BookCardStrip(QList<QJsonObject> records, BookCardOptions options, QMargins cell, int side,
                             QWidget* parent)
    : QScrollArea(parent), _records(std::move(records)), _options(options), _cell(cell), _side(side),
      _cards(static_cast<size_t>(_records.size()), nullptr),
      _tried(static_cast<size_t>(_records.size()), false) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _content = new QWidget();
    _content->installEventFilter(this);
    setWidget(_content);
    place();
}

bool BookCardStrip::eventFilter(QObject* watched, QEvent* event) {
    // The content takes the viewport's height (less a scroll bar when one shows): the cards follow.
    if (watched == _content && event->type() == QEvent::Resize) {
        place();
        scheduleBuild();
    }
    return QScrollArea::eventFilter(watched, event);
}

QRect BookCardStrip::cellRect(int index) const {
    const int width = static_cast<int>(std::lround(_options.cardWidth.value_or(_options.isWide ? 180 : 140)));
    const int pitch = _cell.left() + width + _cell.right();
    const int height = std::max(0, _content->height() - _cell.top() - _cell.bottom());
    return {_side + index * pitch + _cell.left(), _cell.top(), width, height};
}

void BookCardStrip::place() {
    const int width = static_cast<int>(std::lround(_options.cardWidth.value_or(_options.isWide ? 180 : 140)));
    const int pitch = _cell.left() + width + _cell.right();
    const int wanted = 2 * _side + cardCount() * pitch;
    if (_content->minimumWidth() != wanted)
        _content->setMinimumWidth(wanted);
    for (int i = 0; i < cardCount(); ++i)
        if (BookCard* card = _cards[static_cast<size_t>(i)])
            card->setGeometry(cellRect(i));
}

int BookCardStrip::builtCount() const {
    return static_cast<int>(std::count_if(_cards.begin(), _cards.end(), [](BookCard* c) { return c; }));
}

BookCard* BookCardStrip::card(int index) {
    if (!_tried.at(static_cast<size_t>(index)))
        build(index);
    return _cards.at(static_cast<size_t>(index));
}

BookCard* BookCardStrip::build(int index) {
    const auto at = static_cast<size_t>(index);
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
            _buildScheduled = false;
            buildNearView();
        },
        Qt::QueuedConnection);
}

void BookCardStrip::buildNearView() {
    if (!isVisible() || cardCount() == 0)
        return;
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
