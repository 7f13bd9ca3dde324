/*
 * Builds the home screen: a fixed top bar with the brand, the search box and a language toggle, a
 * scrolling body, a bottom navigation bar, and a search-suggestions overlay laid over the scroll
 * area. The body has three modes, search, see-all and sections, chosen from the ShelfController's
 * flags. The controller's reactive values drive the page: their notifiers either rebuild the whole
 * body, refill one section slot, append to the results grid, or adjust a single widget in place.
 * rebuildBody drops every pointer into the old body before a build function fills them again, and
 * retranslate replays the text closures that sectionHeader collected during that build.
 */
#include "modules/shelf/presentation/pages/shelf_page.h"

#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "modules/shelf/presentation/widgets/banner_slider.h"
#include "modules/shelf/presentation/widgets/book_card.h"
#include "modules/shelf/presentation/widgets/book_card_strip.h"
#include "modules/shelf/presentation/widgets/book_grid.h"
#include "modules/shelf/presentation/widgets/digital_books_shelf.h"
#include "modules/shelf/presentation/widgets/search_suggestions.h"
#include "modules/shelf/presentation/widgets/shelf_icons.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"
#include "shared/widgets/main_bottom_navigation_bar.h"
#include "shared/widgets/navigation_controller.h"
#include "shared/widgets/progress_ring.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumaret {

namespace {

// The top bar never changes height; the scroll area (stretch 1) and the bottom bar share the rest
// of the column.
constexpr int kTopBarHeight = 70;

// Each call makes a new spinner owned by parent, so it is deleted along with its loading box or
// holder.
QWidget* busyRing(QWidget* parent) {
    return new ProgressRing(36, 4, shelf_style::kBrandBlue, parent);
}

// Plain text format makes a title built from user input, such as the search query in searchTitle,
// show literally instead of being read as rich text.
QLabel* boldTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

ShelfPage::ShelfPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShelfPage"));
    setFocusPolicy(Qt::StrongFocus);
    // The navigation controller is created only when none is registered yet, so a later shelf page
    // reuses the existing one.
    if (!Registry::instance().isRegistered<NavigationController>())
        Registry::instance().put(std::make_unique<NavigationController>());
    _controller = &ShelfController::to();
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, QColor(0xF7, 0xF8, 0xFA));
    setPalette(shade);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopBar(column);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("homeScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The page's vertical scroll bar is handed to the controller's scroll controller; the
    // destructor relies on the bar detaching itself.
    _controller->mainScrollController.attach(_scroll->verticalScrollBar());
    column->addWidget(_scroll, 1);

    _bar = new MainBottomNavigationBar(QStringLiteral("/home"), this);
    column->addWidget(_bar);

    // The overlay is a child of the page but not in its layout; updateSuggestions and resizeEvent
    // place it over the scroll area's rectangle.
    _suggestions = new SearchSuggestions(this);
    // Clearing focus sends a FocusOut through eventFilter, which sets homeSearchFocus to false.
    connect(_suggestions, &SearchSuggestions::veilTapped, this, [this] { _searchField->clearFocus(); });
    connect(_suggestions, &SearchSuggestions::searchChosen, this, [this](const QString& query) {
        _searchField->clearFocus();
        fireAndForget(_controller->searchHome(query), QStringLiteral("searchHome"));
    });
    connect(_suggestions, &SearchSuggestions::resultChosen, this, [this](const QJsonObject& book) {
        _searchField->clearFocus();
        BookCard::openDetailPage(book);
    });

    // Either mode flag changing re-runs applyMode, which always rebuilds the body even when the
    // mode stays the same.
    const auto modeChanged = [this] { applyMode(); };
    for (RxNotifier* notifier : {_controller->isSearchMode.notifier(), _controller->isSeeAllMode.notifier()})
        connect(notifier, &RxNotifier::changed, this, modeChanged);
    connect(_controller->searchResults.notifier(), &RxNotifier::changed, this,
            [this] { showSearchResults(); });
    // The load-more ring is shown or hidden in place, so the results grid above it is not rebuilt
    // while a further page loads.
    connect(_controller->isLoadingMoreSearch.notifier(), &RxNotifier::changed, this, [this] {
        if (_mode == Mode::Search && _loadMoreRing)
            _loadMoreRing->setVisible(_controller->isLoadingMoreSearch.value());
    });
    // See-all data only matters while that mode is showing; in other modes the change is ignored
    // until applyMode builds the see-all body.
    for (RxNotifier* notifier : {_controller->seeAllTitle.notifier(), _controller->seeAllBooks.notifier()})
        connect(notifier, &RxNotifier::changed, this, [this] {
            if (_mode == Mode::SeeAll)
                rebuildBody();
        });
    // Each section's data and its loading flag refill only that section's slot; the fill functions
    // do nothing outside Sections mode.
    for (RxNotifier* notifier :
         {_controller->digitalBooks.notifier(), _controller->isLoadingDigitalBooks.notifier()})
        connect(notifier, &RxNotifier::changed, this, [this] { fillDigital(); });
    for (RxNotifier* notifier :
         {_controller->bestSellers.notifier(), _controller->isLoadingBestSellers.notifier()})
        connect(notifier, &RxNotifier::changed, this, [this] { fillBestSellers(); });
    for (RxNotifier* notifier :
         {_controller->allCourses.notifier(), _controller->isLoadingAllCourses.notifier()})
        connect(notifier, &RxNotifier::changed, this, [this] { fillCatalogue(); });
    _controller->homeSearchText.subscribe(this, [this](const QString&) {
        updateTrailing();
        if (_mode == Mode::Search && _modeTitle)
            _modeTitle->setText(searchTitle());
        updateSuggestions();
    });
    // The comparison stops a loop: setText emits textChanged, which writes the same text back into
    // homeSearchController.
    _controller->homeSearchController.subscribe(this, [this](const QString& text) {
        if (_searchField->text() != text)
            _searchField->setText(text);
    });
    // searchResults is also connected to showSearchResults above, so a new page of results both
    // updates the grid and refreshes the suggestions.
    for (RxNotifier* notifier : {_controller->isSearchFocused.notifier(), _controller->isSearching.notifier(),
                                 _controller->searchResults.notifier()})
        connect(notifier, &RxNotifier::changed, this, [this] { updateSuggestions(); });
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });

    // _builtWide records the width class the first body is built with; resizeEvent rebuilds only
    // when isWide() moves away from it.
    _builtWide = isWide();
    // retranslate runs before the first build, so at this point it only sets the top bar's texts;
    // _retexts is still empty.
    retranslate();
    applyMode();
}

// The scroll bar detaches itself from the controller when it goes.
ShelfPage::~ShelfPage() = default;

void ShelfPage::buildTopBar(QVBoxLayout* column) {
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("homeTopBar"));
    top->setAttribute(Qt::WA_StyledBackground);
    top->setStyleSheet(QStringLiteral("#homeTopBar { background: white; }"));
    top->setFixedHeight(kTopBarHeight);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);
    _brand = new QLabel(QStringLiteral("Lumaret"), top);
    _brand->setObjectName(QStringLiteral("brand"));
    QFont brandFont = _brand->font();
    brandFont.setPixelSize(22);
    brandFont.setBold(true);
    _brand->setFont(brandFont);
    _brand->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(shelf_style::kBrandBlue.name()));
    row->addWidget(_brand);

    auto* box = new QWidget(top);
    box->setObjectName(QStringLiteral("homeSearchBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setFixedHeight(45);
    box->setStyleSheet(QStringLiteral("#homeSearchBox { background: #EEEEEE; border-radius: 22px; }"));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(14, 0, 8, 0);
    auto* glass = new QLabel(box);
    glass->setPixmap(ShelfIcons::make(QStringLiteral("search"), shelf_style::kGrey, 20).pixmap(20, 20));
    boxRow->addWidget(glass);
    _searchField = new QLineEdit(box);
    _searchField->setObjectName(QStringLiteral("homeSearchField"));
    _searchField->setFrame(false);
    _searchField->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; font-size: 14px; }"));
    // The filter turns the field's focus changes into homeSearchFocus updates, handled in
    // eventFilter.
    _searchField->installEventFilter(this);
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (_controller)
            _controller->homeSearchController.set(text);
    });
    // Return submits the trimmed text; a field holding only spaces starts no search.
    connect(_searchField, &QLineEdit::returnPressed, this, [this] {
        const QString query = _searchField->text().trimmed();
        if (!query.isEmpty())
            fireAndForget(_controller->searchHome(query), QStringLiteral("searchHome"));
    });
    boxRow->addWidget(_searchField, 1);
    _trailing = new QToolButton(box);
    _trailing->setObjectName(QStringLiteral("searchTrailing"));
    _trailing->setAutoRaise(true);
    _trailing->setIconSize(QSize(20, 20));
    connect(_trailing, &QToolButton::clicked, this, [this] {
        // Only the clear button acts; the microphone has no action.
        if (_controller->homeSearchText.value().isEmpty())
            return;
        _searchField->clear();
        _controller->homeSearchController.set(QString());
        _searchField->clearFocus();
    });
    boxRow->addWidget(_trailing);
    row->addWidget(box, 1);

    _language = new QPushButton(top);
    _language->setObjectName(QStringLiteral("languageButton"));
    _language->setCursor(Qt::PointingHandCursor);
    _language->setIcon(ShelfIcons::make(QStringLiteral("globe"), shelf_style::kBrandBlue, 18));
    // Right-to-left direction places the globe icon after the language code.
    _language->setLayoutDirection(Qt::RightToLeft);
    _language->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: %1; font-weight: bold; padding: 4px; }")
            .arg(shelf_style::kBrandBlue.name()));
    // Only "th" switches to "en"; any other current language, "en" included, switches to "th".
    connect(_language, &QPushButton::clicked, this, [] {
        if (auto* localization = Registry::instance().tryFind<LocalizationController>()) {
            const QString next = localization->currentLanguage.value() == QLatin1String("th")
                                     ? QStringLiteral("en")
                                     : QStringLiteral("th");
            fireAndForget(localization->changeLanguage(next), QStringLiteral("language switch"));
        }
    });
    row->addWidget(_language);
    column->addWidget(top);
}

// The search flag is checked first, so if both flags are set the page shows Search mode.
void ShelfPage::applyMode() {
    const Mode next = _controller->isSearchMode.value()   ? Mode::Search
                      : _controller->isSeeAllMode.value() ? Mode::SeeAll
                                                          : Mode::Sections;
    _mode = next;
    rebuildBody();
}

// When the new results begin with exactly the cards already shown, only the tail is appended. For
// example, with 20 shown and 40 results whose first 20 match, results.mid(20) adds 20 cards. Fewer
// results, or a changed first entry, means a full rebuild. An empty grid matches trivially, so all
// results are appended to it.
void ShelfPage::showSearchResults() {
    if (_mode != Mode::Search || !_controller)
        return;
    const QList<QJsonObject>& results = _controller->searchResults.value();
    if (BookGrid* grid = resultsGrid()) {
        const QList<QJsonObject>& shown = grid->entries();
        const bool continues =
            results.size() >= shown.size() && std::equal(shown.begin(), shown.end(), results.begin());
        // A further page only adds cards under those shown: the grid grows and nothing moves.
        if (continues) {
            grid->append(results.mid(shown.size()));
            return;
        }
    }
    rebuildBody();
}

void ShelfPage::rebuildBody() {
    if (!_controller)
        return;
    // The offset is read before the old body is taken out, because removing it changes the scroll
    // bar's range.
    const int offset = _scroll->verticalScrollBar()->value();
    // takeWidget removes the old body from the scroll area without deleting it; its deletion is
    // deferred below.
    QWidget* old = _scroll->takeWidget();
    _content = new QWidget();
    _content->setObjectName(QStringLiteral("homeContent"));
    _content->setStyleSheet(QStringLiteral("#homeContent { background: #F7F8FA; }"));
    auto* body = new QVBoxLayout(_content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The old body goes later (a click inside it may have led here); nothing points into it now.
    _modeTitle = nullptr;
    _resultsGrid = nullptr;
    _catalogueGrid = nullptr;
    _banner = nullptr;
    _digitalStrip = nullptr;
    _bestStrip = nullptr;
    _bestEmpty = nullptr;
    _seeAllBack = nullptr;
    _loadMoreRing = nullptr;
    _retexts.clear();
    _digitalSlot = nullptr;
    _bestSlot = nullptr;
    _catalogueSlot = nullptr;
    _loadingBoxes.clear();
    _seeAllLinks.clear();
    switch (_mode) {
    case Mode::Search:
        buildSearch(body);
        break;
    case Mode::SeeAll:
        buildSeeAll(body);
        break;
    case Mode::Sections:
        buildSections(body);
        break;
    }
    // The trailing spacing and stretch keep a short body pinned to the top of the scroll area.
    body->addSpacing(40);
    body->addStretch();
    _scroll->setWidget(_content);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // A list that grew below keeps the reader where they were.
    if (_mode == Mode::Search)
        _scroll->verticalScrollBar()->setValue(offset);
}

// The title is passed as a function so it can be evaluated again in another language. The first
// label built in a body becomes _modeTitle unless one is already set, which in search mode is the
// label that the homeSearchText subscription updates.
QWidget* ShelfPage::sectionHeader(const std::function<QString()>& title, const QString& icon,
                                  std::function<void()> onTapSeeAll) {
    auto* header = new QWidget(_content);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    if (!icon.isEmpty()) {
        auto* glyph = new QLabel(header);
        glyph->setPixmap(ShelfIcons::make(icon, shelf_style::kBrandBlue, 22).pixmap(22, 22));
        row->addWidget(glyph);
    }
    QLabel* label = boldTitle(title(), header);
    label->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(label, 1);
    // The closure holds the label through a QPointer and skips it once the label has been deleted,
    // since _retexts can outlive a body.
    _retexts.append([label = QPointer<QLabel>(label), title] {
        if (label)
            label->setText(title());
    });
    if (onTapSeeAll) {
        auto* link = new QPushButton(trKey(QStringLiteral("see_all")), header);
        _retexts.append([link = QPointer<QPushButton>(link)] {
            if (link)
                link->setText(trKey(QStringLiteral("see_all")));
        });
        link->setObjectName(QStringLiteral("seeAll"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(
            QStringLiteral("QPushButton { border: none; color: %1; }").arg(shelf_style::kLinkBlue.name()));
        // The see-all action is moved into the connection, so each header owns its own action.
        connect(link, &QPushButton::clicked, this, std::move(onTapSeeAll));
        row->addWidget(link);
        _seeAllLinks.append(link);
    }
    if (!_modeTitle)
        _modeTitle = label;
    return header;
}

// The box is fixed at 400 px tall on a wide screen and 260 px otherwise. It is recorded in
// _loadingBoxes, and clearSlot removes it from that list when it deletes the box.
QWidget* ShelfPage::loadingBox() {
    auto* box = new QWidget(_content);
    box->setObjectName(QStringLiteral("loadingBox"));
    box->setFixedHeight(isWide() ? 400 : 260);
    auto* centre = new QVBoxLayout(box);
    centre->addWidget(busyRing(box), 0, Qt::AlignCenter);
    _loadingBoxes.append(box);
    return box;
}

void ShelfPage::buildSearch(QVBoxLayout* body) {
    body->addWidget(sectionHeader([this] { return searchTitle(); }, QStringLiteral("search"), {}));
    body->addSpacing(10);
    // The grid starts from the results current at build time; later pages reach it through
    // showSearchResults.
    auto* results = new BookGrid(_controller->searchResults.value(), isWide(), _content);
    _resultsGrid = results;
    body->addWidget(results);
    // The ring under the results while a further page loads: 12 px below the grid, shown and
    // hidden in place so the grid above it stays as it is.
    auto* ring = new QWidget(_content);
    ring->setObjectName(QStringLiteral("loadMoreRing"));
    auto* ringColumn = new QVBoxLayout(ring);
    ringColumn->setContentsMargins(0, 12, 0, 0);
    ringColumn->addWidget(busyRing(ring), 0, Qt::AlignCenter);
    ring->setVisible(_controller->isLoadingMoreSearch.value());
    _loadMoreRing = ring;
    body->addWidget(ring);
    body->addSpacing(100);
}

void ShelfPage::buildSeeAll(QVBoxLayout* body) {
    auto* header = new QWidget(_content);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 16, 0);
    auto* back = new QToolButton(header);
    back->setObjectName(QStringLiteral("seeAllBack"));
    back->setAutoRaise(true);
    back->setIcon(ShelfIcons::make(QStringLiteral("back"), Qt::black, 24));
    back->setIconSize(QSize(24, 24));
    // The back button only asks the controller to leave see-all; the isSeeAllMode notifier then
    // triggers applyMode and a rebuild.
    connect(back, &QToolButton::clicked, this, [this] { _controller->hideSeeAllSection(); });
    row->addWidget(back);
    _seeAllBack = back;
    // The see-all title is set directly from the controller's value rather than through
    // sectionHeader, so retranslate does not touch it.
    _modeTitle = boldTitle(_controller->seeAllTitle.value(), header);
    row->addWidget(_modeTitle, 1);
    body->addWidget(header);
    body->addSpacing(10);
    auto* books = new BookGrid(_controller->seeAllBooks.value(), isWide(), _content);
    // _resultsGrid also points at the see-all grid, so resultsGrid() returns that grid in this
    // mode.
    _resultsGrid = books;
    body->addWidget(books);
    body->addSpacing(100);
}

void ShelfPage::buildSections(QVBoxLayout* body) {
    auto* banner = new BannerSlider(isWide(), _content);
    _banner = banner;
    body->addWidget(banner);
    body->addSpacing(16);
    body->addWidget(sectionHeader([] { return trKey(QStringLiteral("home_digital_books")); }, {},
                                  [this] {
                                      _controller->showSeeAllSection(
                                          trKey(QStringLiteral("home_digital_books")),
                                          _controller->digitalBooks.value());
                                  }));
    body->addSpacing(10);
    _digitalSlot = new QWidget(_content);
    // The layout is created with the slot as its parent, becomes the slot's layout, and the fill
    // functions add to it.
    new QVBoxLayout(_digitalSlot);
    _digitalSlot->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(_digitalSlot);
    body->addSpacing(10);
    body->addWidget(sectionHeader([] { return trKey(QStringLiteral("home_best_sellers")); }, {},
                                  [this] {
                                      _controller->showSeeAllSection(
                                          trKey(QStringLiteral("home_best_sellers")),
                                          _controller->bestSellers.value());
                                  }));
    body->addSpacing(10);
    _bestSlot = new QWidget(_content);
    new QVBoxLayout(_bestSlot);
    _bestSlot->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(_bestSlot);
    body->addSpacing(10);
    body->addWidget(
        sectionHeader([] { return trKey(QStringLiteral("interested_books")); }, QStringLiteral("grid"), {}));
    _catalogueSlot = new QWidget(_content);
    new QVBoxLayout(_catalogueSlot);
    _catalogueSlot->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(_catalogueSlot);
    // Cleared so that no section title counts as the mode title, which keeps the search-text
    // subscription from rewriting it.
    _modeTitle = nullptr;
    // The slots are filled at once from the controller's current values; later changes refill one
    // slot at a time through the notifiers.
    fillDigital();
    fillBestSellers();
    fillCatalogue();
}

// Unlike rebuildBody, the slot's widgets are deleted at once, and each one is dropped from
// _loadingBoxes first so the list holds no pointer to a deleted box.
void ShelfPage::clearSlot(QWidget* slot) {
    while (QLayoutItem* item = slot->layout()->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            _loadingBoxes.removeAll(widget);
            delete widget;
        }
        delete item;
    }
}

void ShelfPage::fillDigital() {
    if (_mode != Mode::Sections || !_digitalSlot)
        return;
    clearSlot(_digitalSlot);
    if (_controller->isLoadingDigitalBooks.value()) {
        _digitalSlot->layout()->addWidget(loadingBox());
        return;
    }
    // DigitalBooksShelf takes a QJsonArray, so the controller's list of objects is copied into
    // one.
    QJsonArray books;
    for (const QJsonObject& entry : _controller->digitalBooks.value())
        books.append(entry);
    auto* strip = new DigitalBooksShelf(books, isWide(), _digitalSlot);
    _digitalStrip = strip;
    _digitalSlot->layout()->addWidget(strip);
}

void ShelfPage::fillBestSellers() {
    if (_mode != Mode::Sections || !_bestSlot)
        return;
    clearSlot(_bestSlot);
    if (_controller->isLoadingBestSellers.value()) {
        _bestSlot->layout()->addWidget(loadingBox());
        return;
    }
    const QList<QJsonObject>& books = _controller->bestSellers.value();
    if (books.isEmpty()) {
        // The empty-state label is 380 px tall on a wide screen and 240 px otherwise; retranslate
        // updates its text separately because it is not in _retexts.
        _bestEmpty = new QLabel(trKey(QStringLiteral("no_book_data")), _bestSlot);
        _bestEmpty->setObjectName(QStringLiteral("noBookData"));
        _bestEmpty->setAlignment(Qt::AlignCenter);
        _bestEmpty->setFixedHeight(isWide() ? 380 : 240);
        _bestEmpty->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(shelf_style::kGrey.name()));
        _bestSlot->layout()->addWidget(_bestEmpty);
        return;
    }
    BookCardOptions options;
    options.isWide = isWide();
    options.isHot = true;
    options.cardWidth = isWide() ? 180 : 140;
    options.coverAspectRatio = 0.72;
    QList<QJsonObject> records;
    // Each entry is passed through BookCard::recordOf before it reaches the strip.
    for (const QJsonObject& entry : books)
        records.append(BookCard::recordOf(entry));
    // 16 px after each card and 8 below it.
    auto* strip = new BookCardStrip(std::move(records), options, QMargins(0, 0, 16, 8), 16, _bestSlot);
    strip->setObjectName(QStringLiteral("bestSellers"));
    strip->setFixedHeight(isWide() ? 370 : 290);
    _bestStrip = strip;
    _bestSlot->layout()->addWidget(strip);
}

void ShelfPage::fillCatalogue() {
    if (_mode != Mode::Sections || !_catalogueSlot)
        return;
    clearSlot(_catalogueSlot);
    if (_controller->isLoadingAllCourses.value()) {
        // The catalogue's loading holder has no fixed height and is not added to _loadingBoxes,
        // unlike loadingBox.
        auto* holder = new QWidget(_catalogueSlot);
        auto* centre = new QVBoxLayout(holder);
        centre->addWidget(busyRing(holder), 0, Qt::AlignCenter);
        _catalogueSlot->layout()->addWidget(holder);
        return;
    }
    auto* grid = new BookGrid(_controller->allCourses.value(), isWide(), _catalogueSlot);
    _catalogueGrid = grid;
    _catalogueSlot->layout()->addWidget(grid);
}

void ShelfPage::updateTrailing() {
    if (!_controller)
        return;
    // An empty query shows the microphone with an arrow cursor; any text shows the clear icon with
    // a pointing cursor, which matches the click handler ignoring an empty query.
    const bool empty = _controller->homeSearchText.value().isEmpty();
    _trailing->setIcon(
        ShelfIcons::make(empty ? QStringLiteral("mic") : QStringLiteral("clear"), shelf_style::kGrey, 20));
    _trailing->setCursor(empty ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ShelfPage::updateSuggestions() {
    if (!_controller)
        return;
    // The query is trimmed, so text such as "  ab " makes the overlay show suggestions for "ab",
    // while text made only of spaces hides it.
    const QString query = _controller->homeSearchText.value().trimmed();
    if (!_controller->isSearchFocused.value() || query.isEmpty()) {
        _suggestions->hide();
        return;
    }
    // The overlay and the scroll area are both children of the page, so the scroll area's geometry
    // can be used as the overlay's geometry directly.
    const QRect body = _scroll->geometry();
    _suggestions->setGeometry(body);
    _suggestions->showFor(query, _controller->isSearching.value(), _controller->searchResults.value());
}

void ShelfPage::retranslate() {
    if (!_controller)
        return;
    const auto* localization = Registry::instance().tryFind<LocalizationController>();
    // Without a localization controller the button shows "TH"; otherwise it shows the current code
    // in upper case, such as "en" becoming "EN".
    const QString code = localization ? localization->currentLanguage.value() : QStringLiteral("th");
    _language->setText(code.toUpper());
    _searchField->setPlaceholderText(trKey(QStringLiteral("search_hint")));
    updateTrailing();
    // The body's texts change in place: the grids and their cards (whose texts are the same in
    // every language) stay as they are; the banner follows the language itself.
    for (const std::function<void()>& retext : std::as_const(_retexts))
        retext();
    // These two empty-state labels are updated here because they are not registered in _retexts.
    if (_bestEmpty)
        _bestEmpty->setText(trKey(QStringLiteral("no_book_data")));
    if (DigitalBooksShelf* strip = digitalStrip(); strip && strip->emptyLabel())
        strip->emptyLabel()->setText(trKey(QStringLiteral("no_book_data")));
    updateSuggestions();
}

QString ShelfPage::searchTitle() const {
    // The untrimmed search text is quoted after the hint text, so a query abc gives the hint
    // followed by "abc" in quotes.
    return trKey(QStringLiteral("search_hint")) + QStringLiteral(" \"") +
           _controller->homeSearchText.value() + QLatin1Char('"');
}

BookGrid* ShelfPage::resultsGrid() const {
    // The stored pointer is a guarded QWidget pointer, so each of these getters returns null once
    // its widget has been deleted by a rebuild or a refill.
    return static_cast<BookGrid*>(_resultsGrid.data());
}

BookGrid* ShelfPage::catalogueGrid() const {
    return static_cast<BookGrid*>(_catalogueGrid.data());
}

BannerSlider* ShelfPage::banner() const {
    return static_cast<BannerSlider*>(_banner.data());
}

DigitalBooksShelf* ShelfPage::digitalStrip() const {
    return static_cast<DigitalBooksShelf*>(_digitalStrip.data());
}

QList<QWidget*> ShelfPage::bestSellerCards() const {
    QList<QWidget*> cards;
    // The result is empty when no best-seller strip exists, for example while loading, when the
    // list is empty, or outside Sections mode; null cards are skipped.
    if (auto* strip = static_cast<BookCardStrip*>(_bestStrip.data()))
        for (int i = 0; i < strip->cardCount(); ++i)
            if (BookCard* card = strip->card(i))
                cards.append(card);
    return cards;
}

QToolButton* ShelfPage::seeAllBack() const {
    return static_cast<QToolButton*>(_seeAllBack.data());
}

bool ShelfPage::handleBackRequest() {
    // Only see-all mode consumes a back request; returning false otherwise leaves the request
    // unhandled by this page.
    if (!_controller || !_controller->isSeeAllMode.value())
        return false;
    _controller->hideSeeAllSection();
    return true;
}

void ShelfPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The body is rebuilt only when the size crosses the wide/narrow boundary, because its
    // children take their sizes from isWide() at build time.
    if (isWide() != _builtWide) {
        _builtWide = isWide();
        rebuildBody();
    }
    // A visible overlay is resized to keep covering the scroll area exactly.
    if (_suggestions->isVisible())
        _suggestions->setGeometry(_scroll->geometry());
}

// Focus on the search field is mirrored into homeSearchFocus. The event is always passed on to the
// base filter, so the field still handles its own focus.
bool ShelfPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _searchField && _controller) {
        if (event->type() == QEvent::FocusIn)
            _controller->homeSearchFocus.set(true);
        else if (event->type() == QEvent::FocusOut)
            _controller->homeSearchFocus.set(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumaret
