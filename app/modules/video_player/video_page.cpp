/*
 * Builds a column with the search bar, a stacked list area (progress, empty text, grid) and the
 * further-page error label, all above the bottom bar. It wires the search bar, grid taps and
 * scrolling to the FreeBookController and subscribes to its observables to redraw. showBooks
 * compares the new array with _shown, so a list that only grew gets its new items appended.
 * showState picks the stacked page from isLoading and whether books is empty. Resizing across the
 * wide threshold rebuilds the grid in the other layout.
 */
#include "modules/video_player/video_page.h"

#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/commerce/data/models/store_content_urls.h"
#include "modules/commerce/presentation/pages/book_detail_link.h"
#include "modules/commerce/presentation/widgets/store_search_bar.h"
#include "modules/shelf/data/models/book_record.h"
#include "modules/video_player/presentation/controllers/freebook_controller.h"
#include "modules/video_player/presentation/controllers/ziduvar_az_uve_rod_controller.h"
#include "shared/widgets/main_bottom_navigation_bar.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace lumaret {

namespace {

// isWide compares the window width with this value, while gridLayout applies its own 600 to the
// width it is given.
constexpr int kWideWindow = 600;

} // namespace

// The controller must already be registered (or lazily registered) when the page is built; the
// route's binding arranges that.
VideoPage::VideoPage(QWidget* parent) : QWidget(parent), _controller(registered<FreeBookController>()) {
    setObjectName(QStringLiteral("videoPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#videoPage { background: white; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QWidget(this);
    column->addWidget(body, 1);
    column->addWidget(new MainBottomNavigationBar(QStringLiteral("/video"), this));

    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 0);
    bodyColumn->setSpacing(12);
    // Records the layout the grid was filled with, so showBooks and resizeEvent can tell when it
    // must be rebuilt.
    _shownWide = isWide();
    _searchBar = new StoreSearchBar(_shownWide, body);
    bodyColumn->addWidget(_searchBar);
    _listArea = new QStackedWidget(body);
    auto* progressBox = new QWidget(_listArea);
    auto* progressLayout = new QVBoxLayout(progressBox);
    auto* progress = new QProgressBar(progressBox);
    // A range of 0 to 0 makes QProgressBar a busy indicator with no fixed value.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(160, 6);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);
    // The order of addWidget calls fixes the indices showState uses: progress first, the empty
    // text second, the grid third.
    _listArea->addWidget(progressBox);
    auto* empty = new QLabel(QStringLiteral("ไม่พบข้อมูลหนังสือ"), _listArea);
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px;"));
    _listArea->addWidget(empty);
    _grid = new BookGridView(&VideoPage::gridLayout, _listArea);
    _listArea->addWidget(_grid);
    bodyColumn->addWidget(_listArea, 1);
    _furtherPageFailed = new QLabel(body);
    _furtherPageFailed->setObjectName(QStringLiteral("furtherPageFailed"));
    _furtherPageFailed->setAlignment(Qt::AlignCenter);
    _furtherPageFailed->setWordWrap(true);
    _furtherPageFailed->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 14px; padding: 8px;"));
    _furtherPageFailed->hide();
    bodyColumn->addWidget(_furtherPageFailed);

    connect(_searchBar, &StoreSearchBar::textEdited, this,
            [this](const QString& text) { _controller.editSearchText(text); });
    connect(_searchBar, &StoreSearchBar::submitted, this,
            [this] { fireAndForget(_controller.loadBooks(), QStringLiteral("free list search")); });
    connect(_searchBar, &StoreSearchBar::micPressed, this, [this] {
        fireAndForget(_controller.startVoiceSearch(), QStringLiteral("free list voice search"));
    });
    connect(_searchBar, &StoreSearchBar::qrPressed, this,
            [this] { fireAndForget(_controller.openQrScanner(), QStringLiteral("free list QR scan")); });
    connect(_grid, &BookGridView::itemTapped, this,
            [this](int index) { openFreeBook(_controller.books.value().at(index).toObject()); });
    QScrollBar* scroll = _grid->verticalScrollBar();
    // valueChanged fires on each scroll step. The controller decides from the distance to the
    // maximum whether a page starts.
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value) { _controller.onScrolled(value, scroll->maximum()); });
    // At the end a turn of the wheel moves nothing, so the bar says nothing: a further page that
    // failed is asked again on that turn.
    _grid->viewport()->installEventFilter(this);

    // Writes values set by QR or voice search back into the bar; typed text comes back unchanged.
    _controller.searchText.subscribe(this, [this](const QString& text) { _searchBar->setText(text); });
    _controller.isLoading.subscribe(this, [this](bool) { showState(); });
    _controller.books.subscribe(this, [this](const QJsonArray&) { showBooks(); });
    _controller.furtherPageFailed.subscribe(this, [this](bool) { showFurtherPageState(); });
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) {
            _searchBar->retranslate();
            showFurtherPageState();
        });

    // Fills the page from the controller's current values, for example a list already loaded when
    // the route is visited again.
    _searchBar->setText(_controller.searchText.value());
    showBooks();
    showFurtherPageState();
}

bool VideoPage::eventFilter(QObject* watched, QEvent* event) {
    // A negative vertical angle delta is a wheel turn toward the user, that is, scrolling down.
    if (watched == _grid->viewport() && event->type() == QEvent::Wheel &&
        static_cast<QWheelEvent*>(event)->angleDelta().y() < 0) {
        const QScrollBar* scroll = _grid->verticalScrollBar();
        // Only at the very end, where the scroll bar cannot move; elsewhere valueChanged already
        // reports the scroll.
        if (scroll->value() >= scroll->maximum())
            _controller.onScrolled(scroll->value(), scroll->maximum());
    }
    // The event is only observed, never consumed, so the wheel still scrolls the grid.
    return QWidget::eventFilter(watched, event);
}

void VideoPage::showFurtherPageState() {
    const bool failed = _controller.furtherPageFailed.value();
    // The text is taken afresh each time it is shown, so a language change that calls this again
    // retranslates it.
    if (failed)
        _furtherPageFailed->setText(trKey(QStringLiteral("free_books_more_failed")));
    _furtherPageFailed->setVisible(failed);
}

BookGridView::Layout VideoPage::gridLayout(int width) {
    // Example: a width of 700 gives {3, 0.7}, and exactly 600 gives {2, 0.6}, because the
    // comparison is strict.
    return width > 600 ? BookGridView::Layout{3, 0.7} : BookGridView::Layout{2, 0.6};
}

// Examples: the string " 0 " is free, "0.00" is not, the number 0 is free, and a JSON null is not,
// because it is neither undefined, a number nor a string.
bool VideoPage::isFree(const QJsonValue& price) {
    if (price.isUndefined())
        return true;
    if (price.isDouble())
        return price.toDouble() == 0.0;
    if (price.isString()) {
        const QString text = price.toString().trimmed();
        return text.isEmpty() || text == QLatin1String("0");
    }
    return false;
}

BookGridItem VideoPage::gridItem(const QJsonObject& book) {
    const BookRecord record(book);
    BookGridItem item;
    const QString title = record.title();
    // A title of only spaces gets the placeholder, but the author is tested untrimmed, so an
    // author of spaces is kept.
    item.title = title.trimmed().isEmpty() ? QStringLiteral("ไม่ระบุชื่อ") : title;
    const QString author = record.authorName();
    item.author = author.isEmpty() ? QStringLiteral("ไม่ระบุผู้แต่ง") : author;
    item.coverUrl = QUrl(StoreContentUrls::coverUrl(record.code()));
    // The price is read from "f21" of the raw map, not through BookRecord.
    item.free = isFree(book.value(QStringLiteral("f21")));
    return item;
}

void VideoPage::openFreeBook(const QJsonObject& book) {
    Registry& registry = Registry::instance();
    // Only a controller registered here is removed when the page is destroyed, so one registered
    // by someone else outlives this page.
    const bool ours = !registry.isRegistered<ZiduvarAzUveRodController>();
    if (ours)
        registry.put(std::make_unique<ZiduvarAzUveRodController>(book));
    QWidget* page = BookDetailLink::page(book);
    if (ours)
        QObject::connect(page, &QObject::destroyed,
                         [] { Registry::instance().remove<ZiduvarAzUveRodController>(); });
    NavigationService::current().push(page, QStringLiteral("/book_detail"));
}

int VideoPage::listState() const {
    return _listArea->currentIndex();
}

bool VideoPage::isWide() const {
    const QWidget* window = this->window();
    // window() returns the widget itself when it is top-level, so the page's own width is used
    // then. A width of exactly 600 counts as narrow.
    return (window && window != this ? window->width() : width()) > kWideWindow;
}

void VideoPage::showState() {
    if (_controller.isLoading.value())
        _listArea->setCurrentIndex(0);
    else
        _listArea->setCurrentIndex(_controller.books.value().isEmpty() ? 1 : 2);
}

void VideoPage::showBooks() {
    const QJsonArray& books = _controller.books.value();
    QList<BookGridItem> items;
    // Appending is allowed only when the list grew, the old items are its unchanged prefix, and
    // the layout has not changed. Example: 30 items shown and 60 arriving with the same first 30
    // appends items 30 to 59. New search results fail the prefix test and replace everything.
    const bool extends = !_shown.isEmpty() && books.size() > _shown.size() && isWide() == _shownWide &&
                         std::equal(_shown.begin(), _shown.end(), books.begin());
    for (qsizetype i = extends ? _shown.size() : 0; i < books.size(); ++i)
        items.append(gridItem(books.at(i).toObject()));
    if (extends) {
        _grid->appendItems(items, _shownWide);
    } else {
        _shownWide = isWide();
        _grid->setItems(items, _shownWide);
    }
    // _shown is updated on both paths, so the next call compares against what the grid now holds.
    _shown = books;
    showState();
}

void VideoPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Clearing _shown makes showBooks fail the append test and rebuild every item in the new
    // layout.
    if (isWide() != _shownWide) {
        _shown = {};
        showBooks();
    }
}

} // namespace lumaret
