/*
 * Builds the page shared by the e-book and digital shelves: a white top bar whose middle slot
 * shows either the title or a search pill, a stack that switches between a loading ring and the
 * list layer, and the bottom navigation bar. The list layer piles the rows view, an empty-shelf
 * backdrop and a no-result panel into one grid cell, and refreshList decides which of them is
 * seen. Reactive values on the shelf controller drive the page: the book list, loading flag,
 * search query and cache path rebuild the list, the open flag redraws the bar, and the search
 * field writes every edit back into the query. A tap on a row runs tapFlow, which opens the reader
 * and reloads the books afterwards.
 */
#include "modules/shelf/presentation/widgets/shelf_page_base.h"

#include "core/constants/app_assets.h"
#include "core/constants/app_config.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "modules/shelf/presentation/widgets/shelf_icons.h"
#include "modules/shelf/presentation/widgets/shelf_rows_view.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"
#include "modules/shelf/shelf_module.h"
#include "shared/widgets/main_bottom_navigation_bar.h"
#include "shared/widgets/navigation_controller.h"

#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include "shared/widgets/progress_ring.h"
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumaret {

namespace {

constexpr int kBarHeight = 56;

// The object name lets callers and tests find each button; the icon is set by the caller.
QToolButton* iconButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(24, 24));
    return button;
}

// Five strips of the shelf backdrop stacked from the top, each a fifth of the height.
class EmptyShelfBackdrop : public QWidget {
public:
    explicit EmptyShelfBackdrop(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("emptyShelf"));
        // The backdrop shares its grid cell with the rows view, so it lets mouse events through to
        // whatever lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _image = AppAssets::pixmap(QStringLiteral("assets/images/bg_shelf_cover.png"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Dividing as a double keeps the five strips covering the full height without a rounding
        // gap: at a height of 503 each strip is 100.6.
        const double strip = height() / 5.0;
        for (int i = 0; i < 5; ++i) {
            const QRectF box(0, i * strip, width(), strip);
            // If the asset fails to load, the pixmap is null and each strip is filled with a flat
            // beige instead.
            if (_image.isNull())
                painter.fillRect(box, QColor(0xF3, 0xE5, 0xD0));
            else
                painter.drawPixmap(box, _image, QRectF(_image.rect()));
        }
    }

private:
    QPixmap _image;
};

} // namespace

ShelfPageBase::ShelfPageBase(ShelfLayout::Shelf shelf, QString route, QWidget* parent)
    : QWidget(parent), _shelf(shelf), _route(std::move(route)) {
    // The navigation controller is registered before build(), so it is in place for the bottom bar
    // made there; an existing one is kept.
    if (!Registry::instance().isRegistered<NavigationController>())
        Registry::instance().put(std::make_unique<NavigationController>());
    _controller = &ShelfController::to();
    build();

    // A change to any one of these four values rebuilds the list, once per change.
    for (RxNotifier* notifier :
         {_controller->filteredBooks.notifier(), _controller->isLoadingMyBooks.notifier(),
          _controller->shelfSearchQuery.notifier(), _controller->cachePath.notifier()})
        connect(notifier, &RxNotifier::changed, this, [this] { refreshList(); });
    _controller->isShelfSearchOpen.subscribe(this, [this](bool) { refreshBar(); });
    _controller->shelfSearchQuery.subscribe(this, [this](const QString& query) {
        // Comparing first leaves the field, its cursor and its undo history alone when the change
        // came from the field itself, since setText resets both.
        if (_searchField->text() != query)
            _searchField->setText(query);
        _clear->setVisible(!query.isEmpty());
    });
    // Language changes are followed only when localisation is registered; the texts are still
    // filled once just below either way.
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });
    retranslate();
    refreshBar();
    refreshList();
    // The tab is claimed after the event loop turns, not during construction.
    setTabAfterFrame();
}

void ShelfPageBase::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("shelfBar"));
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setStyleSheet(QStringLiteral("#shelfBar { background: white; }"));
    appBar->setFixedHeight(kBarHeight);
    auto* barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(16, 0, 8, 0);
    // Two actions on the right; the same room on the left keeps the title centred.
    barRow->addSpacing(2 * 40);
    _title = new QLabel(appBar);
    _title->setObjectName(QStringLiteral("title"));
    _title->setAlignment(Qt::AlignCenter);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _title->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
    // The title and the search box both take stretch 1 in the same middle slot; refreshBar shows
    // exactly one of them.
    barRow->addWidget(_title, 1);

    _searchBox = new QWidget(appBar);
    _searchBox->setObjectName(QStringLiteral("shelfSearchBox"));
    _searchBox->setAttribute(Qt::WA_StyledBackground);
    // A height of 42 with a 21px radius gives the box fully rounded ends.
    _searchBox->setFixedHeight(42);
    _searchBox->setStyleSheet(
        QStringLiteral("#shelfSearchBox { background: #F1F3F6; border-radius: 21px; }"));
    auto* pill = new QHBoxLayout(_searchBox);
    pill->setContentsMargins(12, 0, 6, 0);
    auto* glass = new QLabel(_searchBox);
    glass->setPixmap(ShelfIcons::make(QStringLiteral("search"), shelf_style::kGrey, 20).pixmap(20, 20));
    pill->addWidget(glass);
    _searchField = new QLineEdit(_searchBox);
    _searchField->setObjectName(QStringLiteral("shelfSearchField"));
    _searchField->setFrame(false);
    _searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Every change of the text refilters the shelf.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (_controller)
            _controller->shelfSearchQuery.set(text);
    });
    pill->addWidget(_searchField, 1);
    _clear = iconButton(QStringLiteral("clear"), _searchBox);
    _clear->setIcon(ShelfIcons::make(QStringLiteral("clear"), shelf_style::kGrey, 20));
    connect(_clear, &QToolButton::clicked, this, [this] {
        _searchField->clear();
        _controller->shelfSearchQuery.set(QString());
    });
    pill->addWidget(_clear);
    // The opacity effect is what refreshBar animates each time the search opens.
    _searchFade = new QGraphicsOpacityEffect(_searchBox);
    _searchBox->setGraphicsEffect(_searchFade);
    barRow->addWidget(_searchBox, 1);

    _toggle = iconButton(QStringLiteral("searchToggle"), appBar);
    connect(_toggle, &QToolButton::clicked, this, [this] {
        // Closing the search also empties the query, so the full shelf comes back; opening it
        // leaves the query as it was.
        if (_controller->isShelfSearchOpen.value()) {
            _controller->isShelfSearchOpen.set(false);
            _controller->shelfSearchQuery.set(QString());
        } else {
            _controller->isShelfSearchOpen.set(true);
        }
    });
    barRow->addWidget(_toggle);
    _download = iconButton(QStringLiteral("downloadAll"), appBar);
    _download->setIcon(ShelfIcons::make(QStringLiteral("download"), Qt::black, 24));
    connect(_download, &QToolButton::clicked, this, [this] {
        // The page's shelf kind tells the controller which books to download; fireAndForget runs
        // the task under the given label.
        fireAndForget(_controller->downloadAllBooks(digital()), QStringLiteral("download all books"));
    });
    barRow->addWidget(_download);
    column->addWidget(appBar);

    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("shelfBody"));
    _loading = new QWidget(_body);
    _loading->setObjectName(QStringLiteral("shelfLoading"));
    auto* loadingColumn = new QVBoxLayout(_loading);
    auto* ring = new ProgressRing(36, 4, shelf_style::kBrandBlue, _loading);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    _body->addWidget(_loading);

    _listLayer = new QWidget(_body);
    // All three layers sit in cell (0, 0) and overlap; refreshList shows and raises the one that
    // should be seen.
    auto* layers = new QGridLayout(_listLayer);
    layers->setContentsMargins(0, 0, 0, 0);
    _rows = new ShelfRowsView(_shelf, _listLayer);
    ShelfRowsView::Context context;
    layers->addWidget(_rows, 0, 0);
    _emptyBackdrop = new EmptyShelfBackdrop(_listLayer);
    layers->addWidget(_emptyBackdrop, 0, 0);
    _noResult = new QWidget(_listLayer);
    _noResult->setObjectName(QStringLiteral("noResult"));
    _noResult->setAttribute(Qt::WA_StyledBackground);
    _noResult->setStyleSheet(QStringLiteral("#noResult { background: #F7F7F9; }"));
    auto* noResultColumn = new QVBoxLayout(_noResult);
    noResultColumn->addStretch();
    auto* off = new QLabel(_noResult);
    off->setPixmap(ShelfIcons::make(QStringLiteral("search_off"), shelf_style::kGrey, 64).pixmap(64, 64));
    noResultColumn->addWidget(off, 0, Qt::AlignCenter);
    // This message is fixed text, not a translation key, so retranslate does not change it.
    _noResultText = new QLabel(QStringLiteral("ไม่พบหนังสือที่ค้นหา"), _noResult);
    _noResultText->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 16px; }").arg(shelf_style::kGrey.name()));
    noResultColumn->addWidget(_noResultText, 0, Qt::AlignCenter);
    noResultColumn->addStretch();
    layers->addWidget(_noResult, 0, 0);
    _body->addWidget(_listLayer);
    column->addWidget(_body, 1);

    _bar = new MainBottomNavigationBar(_route, this);
    column->addWidget(_bar);
}

// Books whose JSON marks them landscape-only go to the digital page and all others to the e-book
// page, so each filtered book lands on exactly one of the two.
QList<ShelfItem> ShelfPageBase::shelfList() const {
    QList<ShelfItem> list;
    if (!_controller)
        return list;
    for (const ShelfItem& item : _controller->filteredBooks.value())
        if (AppConfig::isLandscapeOnlyBook(item.json()) == digital())
            list.append(item);
    return list;
}

void ShelfPageBase::refreshList() {
    if (!_controller)
        return;
    // While loading, only the ring is shown; the rows keep their last items and context.
    if (_controller->isLoadingMyBooks.value()) {
        _body->setCurrentWidget(_loading);
        return;
    }
    _body->setCurrentWidget(_listLayer);
    ShelfRowsView::Context context;
    context.cachePath = _controller->cachePath.value();
    // Rows are built for turns after this one, when the controller may have gone already.
    context.source = [controller = _controller]() -> Rx<QHash<QString, double>>* {
        return controller ? &controller->downloadProgress : nullptr;
    };
    context.follow = digital();
    // The tap handler holds a guarded pointer, so a tap arriving after the page is destroyed does
    // nothing.
    QPointer<ShelfPageBase> self(this);
    context.onTap = [self](const ShelfItem& item) {
        if (self)
            self->openEntry(item);
    };
    _rows->setContext(std::move(context));
    const QList<ShelfItem> list = shelfList();
    _rows->setItems(list);
    const bool empty = list.isEmpty();
    const bool searching = !_controller->shelfSearchQuery.value().isEmpty();
    // Empty while searching shows the no-result panel, empty otherwise shows the backdrop, and a
    // non-empty list hides both so the rows show through.
    _noResult->setVisible(empty && searching);
    _emptyBackdrop->setVisible(empty && !searching);
    if (empty)
        (searching ? _noResult : _emptyBackdrop)->raise();
}

void ShelfPageBase::refreshBar() {
    if (!_controller)
        return;
    const bool open = _controller->isShelfSearchOpen.value();
    _title->setVisible(!open);
    _searchBox->setVisible(open);
    _toggle->setIcon(
        ShelfIcons::make(open ? QStringLiteral("close") : QStringLiteral("search"), Qt::black, 24));
    _clear->setVisible(!_controller->shelfSearchQuery.value().isEmpty());
    // Each opening starts a new 300 ms fade from 0 to 1, owned by the search box and deleted when
    // it stops. Closing hides the box at once, without a fade.
    if (open) {
        auto* fade = new QPropertyAnimation(_searchFade, "opacity", _searchBox);
        fade->setDuration(300);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        _searchField->setFocus();
    }
}

void ShelfPageBase::retranslate() {
    if (!_controller)
        return;
    _title->setText(trKey(digital() ? QStringLiteral("book_digital") : QStringLiteral("book_shelf")));
    // The hint's key is in neither table, so it reads as the key itself.
    _searchField->setPlaceholderText(trKey(QStringLiteral("search")));
    // The list is rebuilt after the texts change.
    refreshList();
}

void ShelfPageBase::setTabAfterFrame() {
    // Whichever shelf page was shown last decides the tab that filteredBooks holds.
    QTimer::singleShot(0, this, [this] {
        if (_controller)
            _controller->shelfTab.set(digital() ? 1 : 0);
    });
}

// Each resize also claims the tab again, after the next turn of the event loop.
void ShelfPageBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize window = size();
    if (_rows) {
        // A new size is a new build of the page: the shown list starts again at 20.
        _rows->setWindowSize(window);
        _rows->resetShown();
    }
    setTabAfterFrame();
}

void ShelfPageBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // This is a vertical gradient from a near-white top to a slightly bluer grey at the bottom.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0xFA, 0xFA, 0xFC));
    gradient.setColorAt(1, QColor(0xEC, 0xEF, 0xF4));
    painter.fillRect(rect(), gradient);
}

void ShelfPageBase::openEntry(const ShelfItem& item) {
    const std::optional<BookRecord> book = item.book();
    // Entries that carry no book record cannot be opened and are ignored.
    if (!book || !_controller)
        return;
    // Landscape is forced on the digital page, when the controller's tab is the digital one, or
    // when the book itself is landscape-only.
    const bool forceLandscape =
        digital() || _controller->shelfTab.value() == 1 || AppConfig::isLandscapeOnlyBook(book->json());
    fireAndForget(tapFlow(this, book->json(), book->code(), forceLandscape), QStringLiteral("open book"));
}

// This is a static coroutine that takes its arguments by value, so the JSON and code live in the
// coroutine frame across the await even if the page goes away.
QCoro::Task<> ShelfPageBase::tapFlow(QPointer<ShelfPageBase> self, QJsonObject book, QString code,
                                     bool forceLandscape) {
    // One reader at a time: a tap while one is open (the second half of a double tap) does nothing.
    if (ShelfModule::isReaderOpen())
        co_return;
    // The controller is looked up afresh rather than taken from the page, so this step works
    // without the page; an empty code skips the promotion.
    if (ShelfController* controller = Registry::instance().tryFind<ShelfController>();
        controller && !code.isEmpty())
        controller->promoteToPriority(code);
    QCoro::Task<bool> reading = ShelfModule::openReader(book, forceLandscape);
    const bool opened = co_await std::move(reading);
    // If the reader did not open, the books are not fetched again.
    if (!opened)
        co_return;
    // The preferred orientations go back to portrait a second later on a phone; a desktop window
    // has none to reset. The shelf reloads at once, whether this page is still there or not.
    if (ShelfController* controller = Registry::instance().tryFind<ShelfController>())
        fireAndForget(controller->fetchMyBooks(), QStringLiteral("fetchMyBooks after reading"));
    Q_UNUSED(self);
}

} // namespace lumaret
