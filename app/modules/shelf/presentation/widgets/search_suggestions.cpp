/*
 * Shows a dimmed overlay with a white card listing search suggestions for a query, and reports
 * taps as signals. Each showFor call tears down and rebuilds every line of the card. The card
 * holds the search-for-the-query line and a divider, then either a searching notice or a heading
 * with up to kMaxResults result lines. place sizes the card to its content up to kMaxHeight,
 * elides titles to the card's width, and runs after each rebuild and resize. The lists of lines,
 * title labels, publisher labels and full titles are parallel, indexed by result position, and the
 * read-back accessors use them.
 */
#include "modules/shelf/presentation/widgets/search_suggestions.h"

#include "core/localization/tr_key.h"
#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/presentation/widgets/shelf_icons.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"
#include "shared/widgets/progress_ring.h"
#include "shared/widgets/tap_area.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace lumaret {

namespace {

// Fixed texts of the searching notice and the heading; kNoPublisher is shown under a result that
// has no author name.
const QString kSearching = QStringLiteral("กำลังค้นหา...");
const QString kSuggestedFor = QStringLiteral("แนะนำสอดคล้องกับ");
const QString kNoPublisher = QStringLiteral("Brindlewick");

// Wraps text in straight double quotes for the search line and the heading.
QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A line of the panel that reacts to a tap.
using TapLine = TapArea;

// Plain text, so a query or title containing markup characters shows as typed.
QLabel* plain(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

SearchSuggestions::SearchSuggestions(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("searchSuggestions"));
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("suggestionCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    _card->setStyleSheet(QStringLiteral("#suggestionCard { background: white; border-radius: 12px; }"));
    // The card stops at kMaxHeight; what does not fit scrolls inside it.
    _scroll = new QScrollArea(_card);
    _scroll->setObjectName(QStringLiteral("suggestionScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget gives the scroll area ownership of it.
    _content = new QWidget();
    _content->setObjectName(QStringLiteral("suggestionContent"));
    _scroll->setWidget(_content);
    // setWidget makes the content fill its background; the white card shows through instead.
    _content->setAutoFillBackground(false);
    _list = new QVBoxLayout(_content);
    _list->setContentsMargins(0, 4, 0, 4);
    _list->setSpacing(0);
    // Hidden until the first showFor.
    hide();
}

void SearchSuggestions::showFor(const QString& query, bool isSearching, const QList<QJsonObject>& results) {
    _query = query;
    _showsProgress = isSearching;
    // Removes and deletes every old line, so no widget from the previous call lingers; the
    // pointers into them are cleared right after, so the accessors return empty rather than use
    // deleted labels.
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    _lines.clear();
    _titles.clear();
    _publishers.clear();
    _fullTitles.clear();
    _status = nullptr;
    _heading = nullptr;

    // Reads _query only when tapped, so it sends the query of the latest showFor.
    _searchLine = new TapLine([this] { emit searchChosen(_query); }, _content);
    _searchLine->setObjectName(QStringLiteral("searchLine"));
    auto* row = new QHBoxLayout(_searchLine);
    row->setContentsMargins(16, 10, 16, 10);
    auto* glass = new QLabel(_searchLine);
    glass->setPixmap(ShelfIcons::make(QStringLiteral("search"), shelf_style::kBrandBlue, 20).pixmap(20, 20));
    row->addWidget(glass);
    _searchText = plain(_searchLine);
    _searchText->setText(trKey(QStringLiteral("search_hint")) + QLatin1Char(' ') + quoted(query));
    row->addWidget(_searchText, 1);
    // The trailing mark is a progress ring while searching, otherwise a forward arrow.
    if (isSearching) {
        _trailing = new ProgressRing(18, 2, shelf_style::kBrandBlue, _searchLine);
    } else {
        auto* arrow = new QLabel(_searchLine);
        arrow->setObjectName(QStringLiteral("forwardArrow"));
        arrow->setPixmap(ShelfIcons::make(QStringLiteral("forward"), shelf_style::kGrey, 18).pixmap(18, 18));
        _trailing = arrow;
    }
    row->addWidget(_trailing);
    _list->addWidget(_searchLine);

    auto* divider = new QFrame(_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("QFrame { color: #EEEEEE; }"));
    _list->addWidget(divider);

    // With no results and no search running, the card holds only the search line and the divider.
    if (results.isEmpty()) {
        if (isSearching) {
            _status = plain(_content);
            _status->setObjectName(QStringLiteral("searching"));
            _status->setText(kSearching);
            _status->setContentsMargins(16, 10, 16, 10);
            _status->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(shelf_style::kGrey.name()));
            _list->addWidget(_status);
        }
    } else {
        _heading = plain(_content);
        _heading->setObjectName(QStringLiteral("suggestedFor"));
        _heading->setText(kSuggestedFor + QLatin1Char(' ') + quoted(query));
        _heading->setContentsMargins(16, 8, 16, 4);
        _heading->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; font-weight: bold; }")
                                    .arg(shelf_style::kGrey.name()));
        _list->addWidget(_heading);
        // At most kMaxResults lines are built; further results are dropped.
        const qsizetype shown = std::min<qsizetype>(kMaxResults, results.size());
        for (qsizetype i = 0; i < shown; ++i) {
            const QJsonObject result = results.at(i);
            // Each line captures its own result by value, so a tap emits that JSON object even
            // after the caller's list changes.
            auto* line = new TapLine([this, result] { emit resultChosen(result); }, _content);
            line->setObjectName(QStringLiteral("result%1").arg(i));
            auto* resultRow = new QHBoxLayout(line);
            resultRow->setContentsMargins(16, 6, 16, 6);
            auto* icon = new QLabel(line);
            icon->setPixmap(ShelfIcons::make(QStringLiteral("book"), shelf_style::kGrey, 20).pixmap(20, 20));
            resultRow->addWidget(icon);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(0);
            const BookRecord record(result);
            QLabel* title = plain(line);
            title->setText(record.title());
            QLabel* publisher = plain(line);
            const QString name = record.authorName();
            // A missing author name shows kNoPublisher instead of an empty line.
            publisher->setText(name.isEmpty() ? kNoPublisher : name);
            publisher->setStyleSheet(
                QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(shelf_style::kGrey.name()));
            texts->addWidget(title);
            texts->addWidget(publisher);
            resultRow->addLayout(texts, 1);
            _list->addWidget(line);
            _lines.append(line);
            _titles.append(title);
            _publishers.append(publisher);
            // The untruncated title is kept because place() overwrites the label's text with an
            // elided copy.
            _fullTitles.append(record.title());
        }
    }
    // Lines added to a card already on screen stay hidden until shown.
    for (QWidget* line : _content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        line->show();
    show();
    // Raised above its siblings so the veil and card cover them.
    raise();
    place();
}

QString SearchSuggestions::searchLineText() const {
    return _searchText ? _searchText->text() : QString();
}

QString SearchSuggestions::statusText() const {
    return _status ? _status->text() : QString();
}

QString SearchSuggestions::headingText() const {
    return _heading ? _heading->text() : QString();
}

QString SearchSuggestions::resultTitle(int index) const {
    // An out-of-range index gives an empty string.
    return _fullTitles.value(index);
}

QString SearchSuggestions::resultPublisher(int index) const {
    // An out-of-range index gives a null pointer from value(), and so an empty string.
    return _publishers.value(index) ? _publishers.value(index)->text() : QString();
}

void SearchSuggestions::place() {
    // Leaves 16 px of veil on each side of the card, and the text column leaves 72 px for the
    // margins and the icon. Example: a 400 px overlay gives a 368 px card and 296 px titles.
    const int width = std::max(0, this->width() - 32);
    // One line each, cut with an ellipsis to the card's width.
    const int textWidth = std::max(0, width - 72);
    for (int i = 0; i < _titles.size(); ++i) {
        QLabel* title = _titles.at(i);
        title->setMaximumWidth(textWidth);
        // Eliding always starts from the full title, so widening the overlay restores text cut
        // earlier.
        title->setText(title->fontMetrics().elidedText(_fullTitles.value(i), Qt::ElideRight, textWidth));
    }
    // Forces the layout to recompute now, so sizeHint reflects the lines just built rather than
    // the old ones.
    _list->invalidate();
    _list->activate();
    // Taller content scrolls inside the card.
    const int height = std::min(kMaxHeight, _list->sizeHint().height());
    _card->setGeometry(16, 8, width, height);
    _scroll->setGeometry(0, 0, width, height);
}

void SearchSuggestions::resizeEvent(QResizeEvent*) {
    place();
}

void SearchSuggestions::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The dim veil behind the card: black at alpha 77, about 30%.
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
}

void SearchSuggestions::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release outside the card's rectangle counts as tapping the veil; releases
    // inside it are ignored here.
    if (event->button() == Qt::LeftButton && !_card->geometry().contains(event->position().toPoint()))
        emit veilTapped();
}

} // namespace lumaret
