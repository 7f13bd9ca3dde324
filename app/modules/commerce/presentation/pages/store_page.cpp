/*
 * Builds the store screen: a search bar, an order-check progress strip laid over the gap under it,
 * a stack switching between a loading bar and the book grid, and the bottom navigation bar. It
 * talks only to the registered StoreController. Bar signals become controller calls, and
 * subscriptions to the controller's observables redraw the text, grid, loading state and
 * order-check state. Grid columns and the wide layout follow the window's width.
 */
#include "modules/commerce/presentation/pages/store_page.h"

#include "core/localization/localization_controller.h"
#include "modules/commerce/data/models/store_content_urls.h"
#include "modules/commerce/presentation/controllers/store_controller.h"
#include "modules/commerce/presentation/pages/book_detail_link.h"
#include "modules/commerce/presentation/widgets/store_search_bar.h"
#include "modules/shelf/data/models/book_record.h"
#include "shared/widgets/main_bottom_navigation_bar.h"
#include "shared/widgets/navigation_controller.h"

#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumaret {

namespace {

// Window width in pixels above which the page counts as wide; exactly 600 counts as narrow.
constexpr int kWideWindow = 600;

} // namespace

StorePage::StorePage(QWidget* parent) : QWidget(parent), _controller(registered<StoreController>()) {
    NavigationController::to();
    setObjectName(QStringLiteral("storePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#storePage { background: white; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* centre = new QHBoxLayout();
    centre->setContentsMargins(0, 0, 0, 0);
    _body = new QWidget(this);
    // Caps the content width on large windows while the bottom bar still spans the page.
    _body->setMaximumWidth(kMaxBodyWidth);
    centre->addWidget(_body, 1);
    column->addLayout(centre, 1);
    column->addWidget(new MainBottomNavigationBar(QStringLiteral("/store"), this));

    auto* bodyColumn = new QVBoxLayout(_body);
    bodyColumn->setContentsMargins(16, 16, 16, 0);
    bodyColumn->setSpacing(kBarGap);
    // Records which width class the bar and grid were built for, so resizeEvent rebuilds only when
    // the class changes.
    _shownWide = isWide();
    _searchBar = new StoreSearchBar(_shownWide, _body);
    bodyColumn->addWidget(_searchBar);
    // Laid in the gap under the search bar, out of the layout: a check that starts or ends moves
    // nothing on the page.
    _orderCheck = new QProgressBar(_body);
    _orderCheck->setObjectName(QStringLiteral("orderCheckProgress"));
    // A range of 0..0 makes the bar an indeterminate busy indicator.
    _orderCheck->setRange(0, 0);
    _orderCheck->setTextVisible(false);
    _orderCheck->setFixedHeight(kOrderCheckHeight);
    // No layout places the strip, so the filter repositions it whenever the search bar moves or
    // resizes.
    _searchBar->installEventFilter(this);
    _listArea = new QStackedWidget(_body);
    auto* progressBox = new QWidget(_listArea);
    auto* progressLayout = new QVBoxLayout(progressBox);
    _progress = new QProgressBar(progressBox);
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedSize(160, 6);
    progressLayout->addWidget(_progress, 0, Qt::AlignCenter);
    // The progress box is index 0 and the grid index 1; showLoading and isShowingProgress rely on
    // this order.
    _listArea->addWidget(progressBox);
    _grid = new BookGridView(&StorePage::gridLayout, _listArea);
    _listArea->addWidget(_grid);
    bodyColumn->addWidget(_listArea, 1);

    connect(_searchBar, &StoreSearchBar::textEdited, this,
            [this](const QString& text) { _controller.searchText.set(text); });
    connect(_searchBar, &StoreSearchBar::submitted, this,
            [this] { fireAndForget(_controller.loadBooks(), QStringLiteral("store search")); });
    connect(_searchBar, &StoreSearchBar::micPressed, this,
            [this] { fireAndForget(_controller.startVoiceSearch(), QStringLiteral("store voice search")); });
    connect(_searchBar, &StoreSearchBar::qrPressed, this,
            [this] { fireAndForget(_controller.openQrScanner(), QStringLiteral("store QR scan")); });
    // The grid is built from the same books array in the same order, so a tapped index names the
    // matching record.
    connect(_grid, &BookGridView::itemTapped, this,
            [this](int index) { BookDetailLink::open(_controller.books.value().at(index).toObject()); });

    // Writing the controller's text back into the bar keeps voice results visible; typed edits
    // come back as the same text.
    _controller.searchText.subscribe(this, [this](const QString& text) { _searchBar->setText(text); });
    _controller.isLoading.subscribe(this, [this](bool) { showLoading(); });
    _controller.books.subscribe(this, [this](const QJsonArray&) { showBooks(); });
    _controller.isCheckingOrder.subscribe(this, [this](bool) { showOrderCheck(); });
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { _searchBar->retranslate(); });

    // Draws the controller's current state once at construction, so a page over an already loaded
    // controller shows its list and flags at once.
    _searchBar->setText(_controller.searchText.value());
    showBooks();
    showLoading();
    showOrderCheck();
}

// Widths above 900 get {4, 0.75}, above 600 get {3, 0.75}, and 600 or less get {2, 0.65}; a width
// of exactly 900 falls in the middle tier.
BookGridView::Layout StorePage::gridLayout(int width) {
    if (width > 900)
        return {4, 0.75};
    if (width > 600)
        return {3, 0.75};
    return {2, 0.65};
}

// A missing price counts as free. A number is free only when exactly 0, and a string only when
// exactly "0", so "0.00" or null is not free.
bool StorePage::isFree(const QJsonValue& price) {
    if (price.isUndefined())
        return true;
    if (price.isDouble())
        return price.toDouble() == 0.0;
    return price.isString() && price.toString() == QLatin1String("0");
}

BookGridItem StorePage::gridItem(const QJsonObject& book) {
    const BookRecord record(book);
    BookGridItem item;
    // A present, non-null "f04" gives the trimmed title; otherwise a fixed placeholder text is
    // shown.
    item.title = book.contains(QStringLiteral("f04")) && !book.value(QStringLiteral("f04")).isNull()
                     ? record.title().trimmed()
                     : QStringLiteral("ไม่ระบุชื่อ");
    const QString author = record.authorName();
    item.author = author.isEmpty() ? QStringLiteral("ไม่ระบุผู้แต่ง") : author;
    // A record without a code gets the placeholder image through coverUrl.
    item.coverUrl = QUrl(StoreContentUrls::coverUrl(record.code()));
    item.free = isFree(book.value(QStringLiteral("f21")));
    return item;
}

bool StorePage::isShowingProgress() const {
    return _listArea->currentIndex() == 0;
}

bool StorePage::isWide() const {
    const QWidget* window = this->window();
    // Uses the top-level window's width when the page sits inside one, and its own width while it
    // is the top level.
    return (window && window != this ? window->width() : width()) > kWideWindow;
}

void StorePage::showLoading() {
    // Shows the progress box while loading and the grid otherwise.
    _listArea->setCurrentIndex(_controller.isLoading.value() ? 0 : 1);
}

void StorePage::showOrderCheck() {
    const bool checking = _controller.isCheckingOrder.value();
    _orderCheck->setVisible(checking);
    // The QR button is disabled while a check runs, matching the controller's own guard.
    _searchBar->qrButton()->setEnabled(!checking);
}

void StorePage::showBooks() {
    QList<BookGridItem> items;
    for (const QJsonValue& book : _controller.books.value())
        items.append(gridItem(book.toObject()));
    // Each rebuild also records the width class it used.
    _shownWide = isWide();
    _grid->setItems(items, _shownWide);
}

bool StorePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _searchBar && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOrderCheck();
    return QWidget::eventFilter(watched, event);
}

void StorePage::placeOrderCheck() {
    const QRect bar = _searchBar->geometry();
    // Centres the strip in the kBarGap spacing; bottom() + 1 is the first row under the bar. A gap
    // of 12 and a height of 4 put the strip 4 pixels below the bar.
    _orderCheck->setGeometry(bar.left(), bar.bottom() + 1 + (kBarGap - kOrderCheckHeight) / 2, bar.width(),
                             kOrderCheckHeight);
    // Keeps the strip above the list area, which the layout places in the same region.
    _orderCheck->raise();
}

void StorePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rebuilds the grid only when the window crosses the 600-pixel threshold, not on every resize.
    if (isWide() != _shownWide)
        showBooks();
}

} // namespace lumaret
