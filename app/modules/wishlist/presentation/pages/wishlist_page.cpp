/*
 * Builds the wishlist screen and keeps it in step with WishlistController's reactive values. The
 * constructor assembles the title bar, banner, selection header, list area, inquiry form,
 * recommended strip and bottom bar, then subscribes to the controller. Changes to the book list,
 * loading flag, page index and load error rebuild the list area. A selection change only re-ticks
 * the existing boxes and refreshes the header and the inquiry form. The note text is mirrored both
 * ways between the field and the controller. rebuildList picks one state in a fixed order:
 * loading, load error, empty, or the page's rows with a pager. retranslate resets every translated
 * text and rebuilds the dynamic parts; it also does the first fill at the end of the constructor.
 */
#include "modules/wishlist/presentation/pages/wishlist_page.h"

#include "core/constants/app_config.h"
#include "core/constants/image_budgets.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/commerce/presentation/controllers/shelf_link.h"
#include "modules/commerce/presentation/pages/book_detail_link.h"
#include "modules/commerce/presentation/widgets/shop_icon.h"
#include "modules/shelf/data/models/book_record.h"
#include "modules/wishlist/presentation/controllers/wishlist_controller.h"
#include "modules/wishlist/presentation/widgets/wishlist_bottom_bar.h"
#include "shared/widgets/custom_dialog.h"
#include "shared/widgets/elided_label.h"

#include "platform/async/fire_and_forget.h"
#include "platform/images/network_image_widget.h"
#include "platform/registry/registry.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumaret {

namespace {

// Blue marks usable actions and enabled pager arrows, grey marks disabled arrows and placeholders,
// and red is used for the hearts, delete and errors.
const QColor kBlue(0x1E, 0x88, 0xE5);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kRed(0xE5, 0x39, 0x35);

// Plain text, so book names and error reasons are shown literally and never parsed as rich text.
// An empty style leaves the label's stylesheet untouched.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& style = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// Flat, auto-raised tool button with a ShopIcon drawn in the given colour at a square size. Any
// text set later appears beside the icon.
QToolButton* iconButton(const QString& icon, const QColor& colour, QWidget* parent, int size = 20) {
    auto* button = new QToolButton(parent);
    button->setIcon(ShopIcon::make(icon, colour, size));
    button->setIconSize(QSize(size, size));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}

// takeAt(0) returns null once the layout is empty, which ends the loop. Each widget is detached at
// once but freed only by the event loop.
void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once (a check box may be the sender of this very rebuild), deleted later.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // Frees only the layout item; the widget itself is left to deleteLater.
        delete item;
    }
}

// Measured on the top-level window, or on the widget itself when there is none. A 601 px window
// counts as wide; 600 does not. It is read only when the strip is rebuilt, so resizing alone does
// not resize existing cards.
bool isWideWindow(const QWidget* widget) {
    const QWidget* window = widget->window();
    return (window ? window->width() : widget->width()) > 600;
}

} // namespace

// The controller is held by reference from the registry, so it must outlive the page.
WishlistPage::WishlistPage(QWidget* parent) : QWidget(parent), _controller(registered<WishlistController>()) {
    setObjectName(QStringLiteral("wishlistPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#wishlistPage { background: #F7F8FA; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each build function stores the member pointers that the subscriptions and retranslate use
    // below, so all of them must run first.
    column->addWidget(buildTitleBar());

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The body has no parent until the scroll area takes it with setWidget.
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("wishlistBody"));
    body->setStyleSheet(QStringLiteral("#wishlistBody { background: #F7F8FA; }"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->setSpacing(14);
    bodyColumn->addWidget(buildTopBanner());
    bodyColumn->addWidget(buildSelectionHeader());
    // The container that rebuildList empties and refills on every call.
    _list = new QWidget(body);
    _list->setObjectName(QStringLiteral("wishlistList"));
    _list->setAttribute(Qt::WA_StyledBackground);
    _list->setStyleSheet(QStringLiteral("#wishlistList { background: white; border-radius: 12px; }"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(12, 8, 12, 8);
    _listLayout->setSpacing(0);
    bodyColumn->addWidget(_list);
    bodyColumn->addWidget(buildInquiryForm());
    bodyColumn->addWidget(buildRecommendedSection());
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    // Placed outside the scroll area, so it stays visible while the body scrolls.
    _bar = new WishlistBottomBar(this);
    column->addWidget(_bar);

    // A new list changes the rows and the badge count. It also changes whether the selection
    // covers every book, which refreshHeader checks.
    _controller.interestedBooks.subscribe(this, [this](const QList<InterestedBook>&) {
        rebuildList();
        refreshHeader();
        refreshInquiry();
    });
    // Loading and page changes affect only the list area. Loading shows the progress bar; a new
    // page shows other rows.
    _controller.isLoading.subscribe(this, [this](bool) { rebuildList(); });
    _controller.pageIndex.subscribe(this, [this](int) { rebuildList(); });
    // The rows stay: rebuilding them under the pointer would take the focus from the box just
    // ticked, and the page would scroll to wherever it landed.
    _controller.selectedBookIds.subscribe(this, [this](const QSet<QString>&) {
        refreshChecks();
        refreshHeader();
        refreshInquiry();
    });
    // A set error replaces the rows with the error box; clearing it lets the rows show again.
    _controller.loadError.subscribe(this, [this](const QString&) { rebuildList(); });
    // The comparison ends the echo loop. A user edit pushes the text to the controller, which
    // comes back equal and is ignored. Only a controller-side change, such as clearing after a
    // send, rewrites the field.
    _controller.noteText.subscribe(this, [this](const QString& text) {
        if (_note->toPlainText() != text)
            _note->setPlainText(text);
    });
    // Every keystroke updates the controller's note, which sendInquiryToLine uses for the inquiry.
    connect(_note, &QPlainTextEdit::textChanged, this,
            [this] { _controller.noteText.set(_note->toPlainText()); });
    // The recommended strip follows the shelf's best-seller state: loading, empty or loaded.
    ShelfLink::subscribeBestSellers(this, [this] { rebuildRecommended(); });
    // Without a registered LocalizationController, the texts are set once and never follow a
    // language change.
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });

    // Starts the field from the controller's note, which can already hold text because the
    // controller lives for the whole run.
    _note->setPlainText(_controller.noteText.value());
    // Sets all translated texts and builds the list, header, inquiry form and strip for the first
    // time.
    retranslate();
}

// For a count of 3, the number 3 sits between the two fixed parts of the question.
QString WishlistPage::deleteQuestion(int count) {
    return QStringLiteral("คุณต้องการลบรายการที่เลือก ") + QString::number(count) +
           QStringLiteral(" รายการใช่หรือไม่?");
}

// Uses the value under "q58t050" only when it is a JSON object. If it is missing, null or any
// other type, the item itself is the book.
QJsonObject WishlistPage::recommendedBook(const QJsonObject& item) {
    const QJsonValue nested = item.value(QStringLiteral("q58t050"));
    return nested.isObject() ? nested.toObject() : item;
}

QWidget* WishlistPage::buildTitleBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("wishlistTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#wishlistTitleBar { background: white; border-bottom: 1px solid #EEEEEE; }"));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 12, 0);
    row->addWidget(plainLabel(QStringLiteral("Lumaret"), bar,
                              QStringLiteral("font-size: 20px; font-weight: bold; color: #212121;")));
    row->addStretch(1);
    // The badge is a child of this 40×40 button and is placed by move() over its top-right corner.
    // It is not in a layout, so refreshHeader has to call adjustSize after changing its text.
    auto* heart = iconButton(QStringLiteral("heart"), kRed, bar, 24);
    heart->setObjectName(QStringLiteral("heartButton"));
    heart->setFixedSize(40, 40);
    _badge =
        plainLabel(QStringLiteral("0"), heart,
                   QStringLiteral("background: #E53935; color: white; border-radius: 8px; font-size: 10px;"
                                  "font-weight: bold; padding: 0 4px;"));
    _badge->setObjectName(QStringLiteral("countBadge"));
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setMinimumSize(16, 16);
    _badge->move(22, 2);
    row->addWidget(heart);
    _language = iconButton(QStringLiteral("globe"), QColor(0x42, 0x42, 0x42), bar, 20);
    _language->setObjectName(QStringLiteral("languageButton"));
    // "th" switches to "en", and any other current language switches to "th". The change runs in
    // the background, and the page's texts follow through the currentLanguage subscription.
    connect(_language, &QToolButton::clicked, this, [] {
        auto& localization = LocalizationController::to();
        const QString next = localization.currentLanguage.value() == QLatin1String("th")
                                 ? QStringLiteral("en")
                                 : QStringLiteral("th");
        fireAndForget(localization.changeLanguage(next), QStringLiteral("wishlist language"));
    });
    row->addWidget(_language);
    return bar;
}

// The title and subtitle are created empty; retranslate fills them.
QWidget* WishlistPage::buildTopBanner() {
    auto* banner = new QWidget(this);
    banner->setObjectName(QStringLiteral("wishlistBanner"));
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet(
        QStringLiteral("#wishlistBanner { border-radius: 16px; background: qlineargradient(x1:0, y1:0, "
                       "x2:1, y2:1, stop:0 #FF6B9D, stop:0.5 #C06CFF, stop:1 #5B8CFF); }"));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(16);
    auto* heart = new QLabel(banner);
    heart->setPixmap(ShopIcon::make(QStringLiteral("heart_fill"), Qt::white, 40).pixmap(40, 40));
    row->addWidget(heart);
    auto* texts = new QVBoxLayout();
    _bannerTitle =
        plainLabel(QString(), banner, QStringLiteral("color: white; font-size: 22px; font-weight: bold;"));
    _bannerSubtitle = plainLabel(QString(), banner, QStringLiteral("color: white; font-size: 13px;"));
    _bannerSubtitle->setWordWrap(true);
    texts->addWidget(_bannerTitle);
    texts->addWidget(_bannerSubtitle);
    row->addLayout(texts, 1);
    return banner;
}

QWidget* WishlistPage::buildSelectionHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    _header =
        plainLabel(QString(), header, QStringLiteral("font-size: 16px; font-weight: bold; color: #212121;"));
    row->addWidget(_header, 1);
    // refreshHeader swaps this icon between the empty and checked box.
    _selectAll = iconButton(QStringLiteral("box"), kBlue, header);
    _selectAll->setObjectName(QStringLiteral("selectAll"));
    connect(_selectAll, &QToolButton::clicked, this, [this] { _controller.toggleSelectAll(); });
    row->addWidget(_selectAll);
    _delete = iconButton(QStringLiteral("sweep"), kRed, header);
    _delete->setObjectName(QStringLiteral("deleteSelected"));
    _delete->setStyleSheet(QStringLiteral("color: #E53935;"));
    connect(_delete, &QToolButton::clicked, this, &WishlistPage::requestDelete);
    row->addWidget(_delete);
    return header;
}

// Does nothing while nothing is selected. The count in the message is taken now, but the confirm
// action deletes whatever is selected at the moment of confirming. It reaches the controller
// through the registry and does not capture the page.
void WishlistPage::requestDelete() {
    const int count = static_cast<int>(_controller.selectedBookIds.value().size());
    if (count == 0)
        return;
    CustomDialog::showConfirmDialog(
        trKey(QStringLiteral("delete_selected")), ShopIcon::make(QStringLiteral("sweep"), kRed), kRed,
        deleteQuestion(count),
        [] {
            fireAndForget(registered<WishlistController>().deleteSelected(),
                          QStringLiteral("wishlist delete"));
        },
        trKey(QStringLiteral("Confirm")));
}

// refreshInquiry shows this form only while at least one book is selected.
QWidget* WishlistPage::buildInquiryForm() {
    _inquiry = new QWidget(this);
    _inquiry->setObjectName(QStringLiteral("inquiryForm"));
    _inquiry->setAttribute(Qt::WA_StyledBackground);
    _inquiry->setStyleSheet(QStringLiteral(
        "#inquiryForm { background: white; border: 1px solid #BBDEFB; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(_inquiry);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout();
    auto* infoIcon = new QLabel(_inquiry);
    infoIcon->setPixmap(ShopIcon::make(QStringLiteral("info"), kBlue, 20).pixmap(20, 20));
    titleRow->addWidget(infoIcon);
    _inquiryTitle = plainLabel(QString(), _inquiry,
                               QStringLiteral("font-size: 15px; font-weight: bold; color: #1565C0;"));
    titleRow->addWidget(_inquiryTitle, 1);
    column->addLayout(titleRow);
    _note = new QPlainTextEdit(_inquiry);
    _note->setObjectName(QStringLiteral("noteField"));
    // Four lines of the field's font plus 16 px for padding and border; a line spacing of 20 px
    // gives a height of 96.
    const int line = _note->fontMetrics().lineSpacing();
    _note->setFixedHeight(line * 4 + 16);
    _note->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid #E0E0E0; border-radius: 8px; padding: 4px; }"));
    column->addWidget(_note);
    auto* noteRow = new QHBoxLayout();
    auto* noteIcon = new QLabel(_inquiry);
    noteIcon->setPixmap(ShopIcon::make(QStringLiteral("info"), kGrey, 16).pixmap(16, 16));
    noteRow->addWidget(noteIcon, 0, Qt::AlignTop);
    _inquiryNote = plainLabel(QString(), _inquiry, QStringLiteral("color: #757575; font-size: 12px;"));
    _inquiryNote->setWordWrap(true);
    noteRow->addWidget(_inquiryNote, 1);
    column->addLayout(noteRow);
    auto* buttons = new QHBoxLayout();
    _cancel = new QToolButton(_inquiry);
    _cancel->setObjectName(QStringLiteral("inquiryCancel"));
    _cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _cancel->setFixedHeight(40);
    _cancel->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid #1E88E5; border-radius: 8px; color: #1E88E5; }"));
    // Clearing the selection hides the form through refreshInquiry; the note text stays in the
    // controller.
    connect(_cancel, &QToolButton::clicked, this, [this] { _controller.clearSelection(); });
    buttons->addWidget(_cancel, 1);
    _send = new QToolButton(_inquiry);
    _send->setObjectName(QStringLiteral("inquirySend"));
    _send->setIcon(ShopIcon::make(QStringLiteral("chat"), Qt::white, 18));
    _send->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _send->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _send->setFixedHeight(40);
    _send->setStyleSheet(QStringLiteral("QToolButton { background: #06C755; border: none; border-radius: "
                                        "8px; color: white; font-weight: bold; }"));
    // The controller builds the text from the selection and the note, and clears the note once it
    // has been handed over.
    connect(_send, &QToolButton::clicked, this, [this] { _controller.sendInquiryToLine(); });
    buttons->addWidget(_send, 2);
    column->addLayout(buttons);
    return _inquiry;
}

// An empty holder; rebuildRecommended replaces its content each time.
QWidget* WishlistPage::buildRecommendedSection() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout();
    auto* sparkle = new QLabel(section);
    sparkle->setPixmap(
        ShopIcon::make(QStringLiteral("sparkle"), QColor(0xFF, 0xB3, 0x00), 22).pixmap(22, 22));
    titleRow->addWidget(sparkle);
    _recommendedTitle =
        plainLabel(QString(), section, QStringLiteral("font-size: 17px; font-weight: bold; color: #212121;"));
    titleRow->addWidget(_recommendedTitle, 1);
    column->addLayout(titleRow);
    _strip = new QWidget(section);
    _stripLayout = new QVBoxLayout(_strip);
    _stripLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_strip);
    return section;
}

// Every child of the list is recreated on each call. _checks is emptied with it, so refreshChecks
// never touches boxes of old rows.
void WishlistPage::rebuildList() {
    clearLayout(_listLayout);
    _checks.clear();
    // Loading takes priority over an error or old rows. The range 0–0 makes the progress bar run
    // without an end.
    if (_controller.isLoading.value()) {
        auto* progress = new QProgressBar(_list);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(160, 6);
        _listLayout->addWidget(progress, 0, Qt::AlignCenter);
        return;
    }
    // Checked before the empty test, so a table that could not be read is not shown as an empty
    // wishlist.
    if (!_controller.loadError.value().isEmpty()) {
        _listLayout->addWidget(buildLoadError(_controller.loadError.value()));
        return;
    }
    if (_controller.interestedBooks.value().isEmpty()) {
        auto* empty = new QWidget(_list);
        empty->setObjectName(QStringLiteral("emptyState"));
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(0, 28, 0, 28);
        auto* heart = new QLabel(empty);
        heart->setPixmap(ShopIcon::make(QStringLiteral("heart"), kGrey, 56).pixmap(56, 56));
        column->addWidget(heart, 0, Qt::AlignCenter);
        column->addWidget(plainLabel(trKey(QStringLiteral("no_interested_books")), empty,
                                     QStringLiteral("color: #9E9E9E; font-size: 15px;")),
                          0, Qt::AlignCenter);
        _listLayout->addWidget(empty);
        return;
    }
    // Only the current page's rows are shown, with a separator line before each row after the
    // first.
    const QList<InterestedBook> rows = _controller.paginatedBooks();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto* line = new QFrame(_list);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: #EEEEEE;"));
            _listLayout->addWidget(line);
        }
        _listLayout->addWidget(buildListItem(rows.at(i)));
    }
    // With 3 pages on index 0, the left arrow is grey and disabled, the label reads "1 / 3", and
    // the right arrow is blue and enabled. With a single page, no pager is shown.
    const int pages = _controller.totalPages();
    if (pages > 1) {
        auto* pager = new QWidget(_list);
        pager->setObjectName(QStringLiteral("pager"));
        auto* row = new QHBoxLayout(pager);
        row->addStretch(1);
        const int index = _controller.pageIndex.value();
        auto* left = iconButton(QStringLiteral("chevron_left"), index >= 1 ? kBlue : kGrey, pager, 22);
        left->setObjectName(QStringLiteral("previousPage"));
        left->setEnabled(index >= 1);
        connect(left, &QToolButton::clicked, this, [this] { _controller.previousPage(); });
        row->addWidget(left);
        auto* label = plainLabel(QString::number(index + 1) + QStringLiteral(" / ") + QString::number(pages),
                                 pager, QStringLiteral("font-size: 14px; color: #424242;"));
        label->setObjectName(QStringLiteral("pageLabel"));
        row->addWidget(label);
        auto* right =
            iconButton(QStringLiteral("chevron_right"), index < pages - 1 ? kBlue : kGrey, pager, 22);
        right->setObjectName(QStringLiteral("nextPage"));
        right->setEnabled(index < pages - 1);
        connect(right, &QToolButton::clicked, this, [this] { _controller.nextPage(); });
        row->addWidget(right);
        row->addStretch(1);
        _listLayout->addWidget(pager);
    }
}

// The translated headline comes first, with the controller's raw reason in small grey text below
// it.
QWidget* WishlistPage::buildLoadError(const QString& reason) {
    auto* box = new QWidget(_list);
    box->setObjectName(QStringLiteral("loadErrorState"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 28, 0, 28);
    column->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(ShopIcon::make(QStringLiteral("error"), kRed, 48).pixmap(48, 48));
    column->addWidget(icon, 0, Qt::AlignCenter);
    auto* message = plainLabel(trKey(QStringLiteral("wishlist_load_failed")), box,
                               QStringLiteral("color: #C62828; font-size: 15px; font-weight: bold;"));
    message->setObjectName(QStringLiteral("loadErrorMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* detail = plainLabel(reason, box, QStringLiteral("color: #9E9E9E; font-size: 12px;"));
    detail->setObjectName(QStringLiteral("loadErrorDetail"));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    column->addWidget(detail);
    return box;
}

// The blocker stops toggled from firing. Without it, setChecked would call toggleSelection and
// flip the selection back. Null entries are boxes that were already deleted and are skipped.
void WishlistPage::refreshChecks() {
    for (const auto& [code, box] : std::as_const(_checks)) {
        if (!box)
            continue;
        const QSignalBlocker quiet(box);
        box->setChecked(_controller.isSelected(code));
    }
}

// Each row shows the cover fetched by book code, the name, the code line, a fixed publisher line
// and the selection box.
QWidget* WishlistPage::buildListItem(const InterestedBook& book) {
    auto* item = new QWidget(_list);
    item->setObjectName(QStringLiteral("wishlistRow"));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    auto* cover = new NetworkImageWidget(item);
    cover->setFixedSize(65, 90);
    cover->setPixelBudget(ImageBudgets::kCover);
    cover->setFit(NetworkImageWidget::Fit::Cover);
    cover->setCornerRadius(6);
    cover->setShowsProgress(false);
    cover->setErrorIcon(ShopIcon::make(QStringLiteral("book"), kGrey, 28), 28);
    cover->setUrl(QUrl(AppConfig::getBookCoverUrl(book.bookId)));
    row->addWidget(cover);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    // ElidedLabel keeps long names on one line.
    auto* name = new ElidedLabel(book.bookName, item);
    name->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; color: #212121;"));
    name->setObjectName(QStringLiteral("bookName"));
    texts->addWidget(name);
    texts->addWidget(plainLabel(QStringLiteral("Book ID : LMR") + book.bookId, item,
                                QStringLiteral("color: #616161; font-size: 13px;")));
    texts->addWidget(plainLabel(QStringLiteral("สำนักพิมพ์ : Brindlewick"), item,
                                QStringLiteral("color: #616161; font-size: 13px;")));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    auto* check = new QCheckBox(item);
    check->setObjectName(QStringLiteral("rowCheck"));
    // The initial state is set before the connection below, so it triggers no toggle.
    check->setChecked(_controller.isSelected(book.bookId));
    // The code is copied into the handler, so the handler does not keep a reference to the book
    // passed in.
    const QString code = book.bookId;
    // The handler toggles the selection and ignores the box's new state. Box and selection stay in
    // agreement only because refreshChecks re-ticks the boxes without signals.
    connect(check, &QCheckBox::toggled, this, [this, code](bool) { _controller.toggleSelection(code); });
    _checks.append({code, check});
    row->addWidget(check);
    return item;
}

// Counts every book in the list, not just the current page. Select-all shows as checked when the
// selection size equals that count, for example 7 selected out of 7, and never when the list is
// empty.
void WishlistPage::refreshHeader() {
    const qsizetype rows = _controller.interestedBooks.value().size();
    _badge->setText(QString::number(rows));
    _badge->adjustSize();
    _header->setText(trKey(QStringLiteral("interested_books")) + QStringLiteral(" (") +
                     QString::number(rows) + QStringLiteral(" เล่ม)"));
    const bool all = rows > 0 && _controller.selectedBookIds.value().size() == rows;
    _selectAll->setIcon(
        ShopIcon::make(all ? QStringLiteral("box_checked") : QStringLiteral("box"), kBlue, 20));
    _selectAll->setProperty("allSelected", all);
}

// The form is hidden with an empty selection; its title carries the number of selected codes.
void WishlistPage::refreshInquiry() {
    const qsizetype selected = _controller.selectedBookIds.value().size();
    _inquiry->setVisible(selected > 0);
    _inquiryTitle->setText(trKey(QStringLiteral("inquire_selected")) + QStringLiteral(" (") +
                           QString::number(selected) + QStringLiteral(" เล่ม)"));
}

// Rebuilds the whole strip. It shows nothing without the shelf module, a progress bar while best
// sellers load, a placeholder when there are none, and otherwise a horizontally scrolling row of
// cards.
void WishlistPage::rebuildRecommended() {
    clearLayout(_stripLayout);
    if (!ShelfLink::isShelfRegistered())
        return;
    if (ShelfLink::isLoadingBestSellers()) {
        auto* box = new QWidget(_strip);
        box->setFixedHeight(150);
        auto* column = new QVBoxLayout(box);
        auto* progress = new QProgressBar(box);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(160, 6);
        column->addWidget(progress, 0, Qt::AlignCenter);
        _stripLayout->addWidget(box);
        return;
    }
    const QJsonArray items = ShelfLink::bestSellers();
    if (items.isEmpty()) {
        auto* empty = plainLabel(QStringLiteral("ไม่มีข้อมูลหนังสือ"), _strip, QStringLiteral("color: #9E9E9E;"));
        empty->setFixedHeight(100);
        empty->setAlignment(Qt::AlignCenter);
        _stripLayout->addWidget(empty);
        return;
    }
    auto* scroll = new QScrollArea(_strip);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(320);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* row = new QWidget();
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    // Width is decided once for all cards in this rebuild.
    const bool wide = isWideWindow(this);
    for (const QJsonValue& item : items)
        rowLayout->addWidget(buildSimpleBookCard(recommendedBook(item.toObject()), wide));
    scroll->setWidget(row);
    _stripLayout->addWidget(scroll);
}

// Cards are 160 px wide in a wide window and 140 px otherwise. The cover is 16 px narrower, and
// its height is the cover width divided by 0.72: 144 gives 200, and 124 gives 172.2, truncated to
// 172.
QWidget* WishlistPage::buildSimpleBookCard(const QJsonObject& book, bool wide) {
    const BookRecord record(book);
    const int width = wide ? 160 : 140;
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("simpleBookCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#simpleBookCard { background: white; border-radius: 12px; }"));
    card->setFixedWidth(width);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* cover = new NetworkImageWidget(card);
    cover->setFixedSize(width - 16, static_cast<int>((width - 16) / 0.72));
    cover->setPixelBudget(ImageBudgets::kCover);
    cover->setFit(NetworkImageWidget::Fit::Cover);
    cover->setCornerRadius(8);
    cover->setErrorIcon(ShopIcon::make(QStringLiteral("book"), kGrey, 28), 28);
    cover->setUrl(QUrl(AppConfig::getBookCoverUrl(record.code())));
    cover->setCursor(Qt::PointingHandCursor);
    auto* hot =
        plainLabel(QStringLiteral("HOT"), cover,
                   QStringLiteral("background: #FF6D00; color: white; font-size: 10px; font-weight: bold;"
                                  "padding: 2px 6px; border-radius: 4px;"));
    hot->move(6, 6);
    // A transparent button over the whole cover makes the cover open the detail page. The HOT tag
    // is raised above it so it stays visible.
    auto* open = new QToolButton(cover);
    open->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    open->setGeometry(0, 0, cover->width(), cover->height());
    // The book is captured by value, so the handler keeps working after this function returns.
    connect(open, &QToolButton::clicked, this, [book] { BookDetailLink::open(book); });
    hot->raise();
    column->addWidget(cover);
    auto* title = plainLabel(QString(), card, QStringLiteral("font-weight: bold; color: #212121;"));
    // Elided to the card's inner width, so long titles end with an ellipsis on one line.
    title->setText(title->fontMetrics().elidedText(record.title(), Qt::ElideRight, width - 16));
    column->addWidget(title);
    // Shows the record's authorName, or a fixed name when that is empty.
    const QString publisher = record.authorName();
    column->addWidget(plainLabel(publisher.isEmpty() ? QStringLiteral("Brindlewick") : publisher, card,
                                 QStringLiteral("color: #757575; font-size: 12px;")));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    auto* want = iconButton(QStringLiteral("heart"), kRed, card, 14);
    want->setText(trKey(QStringLiteral("want_it")));
    want->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid #E53935; border-radius: 6px; color: #E53935; font-size: 11px; }"));
    // The controller skips codes already in the table and reloads. The new row then appears
    // through the interestedBooks subscription.
    connect(want, &QToolButton::clicked, this, [book] {
        fireAndForget(registered<WishlistController>().addInterestedBook(book),
                      QStringLiteral("wishlist add"));
    });
    buttons->addWidget(want, 1);
    auto* example = iconButton(QStringLiteral("book"), Qt::white, card, 14);
    example->setText(trKey(QStringLiteral("example")));
    example->setStyleSheet(QStringLiteral("QToolButton { background: #1E88E5; border: none; border-radius: "
                                          "6px; color: white; font-size: 11px; }"));
    connect(example, &QToolButton::clicked, this, [book] { BookDetailLink::open(book); });
    buttons->addWidget(example, 1);
    column->addLayout(buttons);
    return card;
}

void WishlistPage::retranslate() {
    // The language button shows the current language code in capitals.
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        _language->setText(localization->currentLanguage.value().toUpper());
    _bannerTitle->setText(trKey(QStringLiteral("wishlist_title")));
    _bannerSubtitle->setText(trKey(QStringLiteral("wishlist_subtitle")));
    _selectAll->setText(trKey(QStringLiteral("select_all")));
    _delete->setText(trKey(QStringLiteral("delete_selected")));
    _note->setPlaceholderText(trKey(QStringLiteral("additional_question")));
    _inquiryNote->setText(trKey(QStringLiteral("inquiry_note")));
    _cancel->setText(trKey(QStringLiteral("cancel")));
    _send->setText(trKey(QStringLiteral("send_to_staff_line")));
    _recommendedTitle->setText(trKey(QStringLiteral("recommended_books_title")));
    // The list, header, inquiry form and strip contain translated text, so they are rebuilt along
    // with the labels.
    rebuildList();
    refreshHeader();
    refreshInquiry();
    rebuildRecommended();
}

} // namespace lumaret
