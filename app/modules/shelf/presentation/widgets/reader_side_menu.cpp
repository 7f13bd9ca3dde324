/*
 * Builds the side panel that slides in from the right over a dark veil. It lists the book's
 * bookmarks or the current page's notes, and shows grids for highlights and sound pages. It
 * subscribes to the controller's bookmark, note, reading-page and highlight changes and to
 * language changes. Each change triggers _rebuild, which picks the pages through pagesToShow and
 * swaps in an empty state, a list or a grid, while _rebuildBadges restyles the two tab buttons and
 * their count badges from badgeCounts. open resets to the bookmarks tab, rebuilds, places the
 * panel and slides it in; close stops the slide and hides. Taps on entries are queued through
 * TapArea, then _jump emits the clamped page and closes the menu.
 */
#include "modules/shelf/presentation/widgets/reader_side_menu.h"
#include "modules/shelf/presentation/widgets/tab_badge.h"

#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/widgets/annotation_icons.h"
#include "modules/shelf/presentation/widgets/note_sheet.h"

#include "core/localization/localization_service.h"
#include "core/localization/tr_key.h"
#include "core/utils/landscape_lock.h"

#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumaret {

namespace {

const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kRed(0xF4, 0x43, 0x36);
// The veil colour, translucent black, which paintEvent fills over the whole widget behind the
// panel.
const QColor kScrim(0, 0, 0, 0x8A);
constexpr int kIconSize = 20;
// Duration of the slide-in in open; close hides at once with no slide-out.
constexpr int kSlideMs = 250;

// Serves both as the translation key for a tab's title and as the suffix of its button's object
// name, so both uses change together.
QString tabTitleKey(SideMenuTab tab) {
    switch (tab) {
    case SideMenuTab::bookmarks:
        return QStringLiteral("Bookmarks");
    case SideMenuTab::notes:
        return QStringLiteral("Notes");
    case SideMenuTab::highlights:
        return QStringLiteral("Highlights");
    case SideMenuTab::sound:
        return QStringLiteral("Sound");
    }
    // Falls back to an empty key for a value outside the four tabs.
    return {};
}

// A 1 px light grey rule, inset by `indent` on both sides through its holder's margins.
QWidget* divider(QWidget* parent, int indent = 0) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(indent, 0, indent, 0);
    auto* line = new QWidget(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    row->addWidget(line);
    return holder;
}

// A flat icon button with a 24 px icon and 8 px padding; the caller places it and connects its
// signals.
QToolButton* iconButton(const QString& icon, const QColor& colour, QWidget* parent, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(AnnotationIcons::make(icon, colour, 24));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px; }"));
    return button;
}

// A list entry or grid cell: the whole box is the jump target, its own buttons excepted.
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    // Accepting the press keeps it from reaching the widgets below, so this widget also receives
    // the matching release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap counts only when the left button is released still inside the box, so dragging off
        // the box cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            // The jump may close the menu and rebuild this list: run it after this event.
            QMetaObject::invokeMethod(this, _onTap, Qt::QueuedConnection);
        }
    }

private:
    std::function<void()> _onTap;
};

} // namespace

ReaderSideMenu::ReaderSideMenu(BookReaderController& reader, QWidget* parent)
    : QWidget(parent), _reader(&reader) {
    setObjectName(QStringLiteral("readerSideMenu"));
    // No system background is filled, because paintEvent draws the veil itself.
    setAttribute(Qt::WA_NoSystemBackground);
    // Starts hidden; only open shows it.
    hide();

    // The white panel is a child that _place positions at the right edge; the rest of this widget
    // is the veil.
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("sideMenuPanel"));
    _panel->setAttribute(Qt::WA_StyledBackground);
    _panel->setStyleSheet(QStringLiteral("#sideMenuPanel { background: white; }"));
    auto* column = new QVBoxLayout(_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar: the tab's title, the tab's own action, and the close icon.
    auto* bar = new QWidget(_panel);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 4, 0);
    barRow->setSpacing(0);
    _title = new QLabel(bar);
    _title->setObjectName(QStringLiteral("sideMenuTitle"));
    _title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: black;"));
    barRow->addWidget(_title, 1);
    _addNote = iconButton(QStringLiteral("add_comment"), kBlue, bar, QStringLiteral("sideMenuAddNote"));
    _brush = iconButton(QStringLiteral("brush"), kBlue, bar, QStringLiteral("sideMenuBrush"));
    auto* closeButton =
        iconButton(QStringLiteral("close"), QColor(0x42, 0x42, 0x42), bar, QStringLiteral("sideMenuClose"));
    barRow->addWidget(_addNote);
    barRow->addWidget(_brush);
    barRow->addWidget(closeButton);
    column->addWidget(bar);
    column->addWidget(divider(_panel));

    connect(closeButton, &QToolButton::clicked, this, &ReaderSideMenu::close);
    // The menu closes before the note sheet opens; _reader is checked first, as everywhere in this
    // file.
    connect(_addNote, &QToolButton::clicked, this, [this] {
        close();
        if (_reader)
            NoteSheet::open(*_reader);
    });
    // The brush only closes the menu; listeners of highlightToolbarRequested take over from there.
    connect(_brush, &QToolButton::clicked, this, [this] {
        close();
        emit highlightToolbarRequested();
    });

    // Tab buttons: bookmarks and notes only; the other two tabs have no button.
    _tabRow = new QWidget(_panel);
    auto* tabs = new QHBoxLayout(_tabRow);
    tabs->setContentsMargins(0, 10, 0, 8);
    tabs->setSpacing(0);
    // Builds one tab button holding an icon label, a text label and a hidden TabBadge. All three
    // are transparent to the mouse, so clicks reach the button. The badge pointer is written back
    // through the reference. _rebuildBadges fills the icon and the text later, finding them by the
    // object names tabIcon and tabLabel.
    const auto makeTab = [&](SideMenuTab tab, QLabel*& badge) {
        auto* button = new QToolButton(_tabRow);
        button->setObjectName(QStringLiteral("sideMenuTab_") + tabTitleKey(tab));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
        auto* inner = new QVBoxLayout(button);
        inner->setContentsMargins(12, 8, 12, 4);
        inner->setSpacing(2);
        auto* icon = new QLabel(button);
        icon->setObjectName(QStringLiteral("tabIcon"));
        icon->setFixedSize(kIconSize, kIconSize);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(icon, 0, Qt::AlignHCenter);
        auto* label = new QLabel(button);
        label->setObjectName(QStringLiteral("tabLabel"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(label, 0, Qt::AlignHCenter);
        badge = new TabBadge(button);
        badge->setObjectName(QStringLiteral("tabBadge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumSize(16, 16);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setStyleSheet(QStringLiteral("background: transparent; color: white; font-size: 8px;"
                                            " font-weight: bold; padding: 2px;"));
        badge->hide();
        connect(button, &QToolButton::clicked, this, [this, tab] { selectTab(tab); });
        // A stretch before each button, plus one after the last, spreads the two buttons evenly
        // across the row.
        tabs->addStretch(1);
        tabs->addWidget(button);
        return button;
    };
    _bookmarksTab = makeTab(SideMenuTab::bookmarks, _bookmarksBadge);
    _notesTab = makeTab(SideMenuTab::notes, _notesBadge);
    tabs->addStretch(1);
    column->addWidget(_tabRow);
    _tabDivider = divider(_panel);
    column->addWidget(_tabDivider);

    _scroll = new QScrollArea(_panel);
    _scroll->setObjectName(QStringLiteral("sideMenuContent"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    column->addWidget(_scroll, 1);

    // The tab row follows the counts by itself; the rest follows what the lists read.
    reader.badgeCounts.subscribe(this, [this](const BadgeCounts&) { _rebuildBadges(); });
    reader.bookmarkedPages.subscribe(this, [this](const QSet<int>&) { _rebuild(); });
    reader.pageNotes.subscribe(this, [this](const QMap<int, QList<NoteRow>>&) { _rebuild(); });
    reader.readingPage.subscribe(this, [this](int) { _rebuild(); });
    connect(&reader, &BookReaderController::highlightsChanged, this, [this] { _rebuild(); });
    // Language changes rebuild both the body and the tab labels, since both read their text
    // through trKey; without the service, no retranslation is hooked up.
    if (auto* language = Registry::instance().tryFind<LocalizationService>())
        language->retranslateOn(this, [this] {
            _rebuild();
            _rebuildBadges();
        });

    // Watching the parent's resizes keeps the veil covering it and the panel width in proportion
    // (see eventFilter).
    if (parent)
        parent->installEventFilter(this);
    // Placed before the first rebuild, so that _panel already has a width when _buildGrid reads
    // it.
    _place();
    _rebuild();
    _rebuildBadges();
}

// A landscape screen gives the panel 35 % of the width, and a portrait or square one gives 75 %:
// 1280 × 800 yields 448 px, while 800 × 1280 yields 600 px.
int ReaderSideMenu::panelWidth(const QSize& screen) {
    const double share = screen.width() > screen.height() ? 0.35 : 0.75;
    return static_cast<int>(screen.width() * share);
}

// Zero or negative counts give an empty string, which _rebuildBadges treats as "hide". For
// example, 7 gives "7", 99 gives "99", and 100 or more gives "99+".
QString ReaderSideMenu::badgeText(int count) {
    if (count <= 0)
        return {};
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

// Chooses a tab's pages, always returned in ascending order. Bookmarks gives every bookmarked
// page. Notes gives the reading page alone, and only if it has notes. Highlights gives every page
// whose highlight list is non-empty. Sound gives every page from 0 to totalPages − 1, or none
// while the total is unknown.
QList<int> ReaderSideMenu::pagesToShow(const BookReaderController& reader, SideMenuTab tab) {
    QList<int> pages;
    switch (tab) {
    case SideMenuTab::bookmarks: {
        const QSet<int>& marks = reader.bookmarkedPages.value();
        // A QSet has no order, which is why the list is sorted at the end.
        pages = QList<int>(marks.begin(), marks.end());
        break;
    }
    case SideMenuTab::notes: {
        const int page = reader.readingPage.value();
        if (reader.pageNotes.value().contains(page))
            pages.append(page);
        break;
    }
    case SideMenuTab::highlights:
        for (auto it = reader.pageHighlights.begin(); it != reader.pageHighlights.end(); ++it)
            if (!it.value().isEmpty())
                pages.append(it.key());
        break;
    case SideMenuTab::sound:
        for (int page = 0; page < reader.totalPages.value_or(0); ++page)
            pages.append(page);
        break;
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Does nothing while the landscape lock is on. Otherwise it always starts on the bookmarks tab,
// rebuilds against the current data and fits itself to the parent. It then slides the panel from
// just past the right edge to its place in kSlideMs with an ease-out; the animation deletes itself
// when it stops.
void ReaderSideMenu::open() {
    if (LandscapeLock::landscapeLocked())
        return;
    _selectedTab = SideMenuTab::bookmarks;
    _rebuild();
    _rebuildBadges();
    _place();
    show();
    raise();
    // The panel width is read after _place has set it for the current size.
    const int w = _panel->width();
    auto* slide = new QPropertyAnimation(_panel, "pos", this);
    slide->setDuration(kSlideMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(QPoint(width(), 0));
    slide->setEndValue(QPoint(width() - w, 0));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // opened fires when the slide starts, not when it ends.
    emit opened();
}

// Closing an already hidden menu does nothing, so repeated calls emit closed only once.
void ReaderSideMenu::close() {
    if (isHidden())
        return;
    // Any slide still running is stopped, so nothing moves the panel while it is hidden.
    for (auto* slide : findChildren<QPropertyAnimation*>())
        slide->stop();
    hide();
    emit closed();
}

// A tab switch rebuilds the body and restyles the tab buttons, so the selected tab turns blue and
// bold.
void ReaderSideMenu::selectTab(SideMenuTab tab) {
    _selectedTab = tab;
    _rebuild();
    _rebuildBadges();
}

// Only bookmarks and notes have buttons; the other tabs give null. _rebuildBadges asks only for
// these two.
QToolButton* ReaderSideMenu::tabButton(SideMenuTab tab) const {
    switch (tab) {
    case SideMenuTab::bookmarks:
        return _bookmarksTab;
    case SideMenuTab::notes:
        return _notesTab;
    default:
        return nullptr;
    }
}

QLabel* ReaderSideMenu::badgeLabel(SideMenuTab tab) const {
    switch (tab) {
    case SideMenuTab::bookmarks:
        return _bookmarksBadge;
    case SideMenuTab::notes:
        return _notesBadge;
    default:
        return nullptr;
    }
}

// The scroll area's current body, which _rebuild replaces on every change.
QWidget* ReaderSideMenu::content() const {
    return _scroll->widget();
}

// Re-places the menu on every parent resize and never consumes the event.
bool ReaderSideMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    return QWidget::eventFilter(watched, event);
}

void ReaderSideMenu::mousePressEvent(QMouseEvent* event) {
    // A tap on the veil beside the panel closes it.
    if (!_panel->geometry().contains(event->position().toPoint()))
        close();
    // The press is accepted either way, so it never passes through the veil to the widgets below.
    event->accept();
}

void ReaderSideMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kScrim);
}

// Covers the parent's whole rect, then pins the panel to the right edge at full height, with
// panelWidth taken from this widget's size. Without a parent, the widget keeps its own size.
void ReaderSideMenu::_place() {
    if (QWidget* host = parentWidget())
        setGeometry(host->rect());
    const int w = panelWidth(size());
    _panel->setGeometry(width() - w, 0, w, height());
}

// While the landscape lock is on, the tab row and its divider are hidden. The buttons are restyled
// either way: blue with a bold label when selected, grey otherwise. Each button gets a count badge
// read from badgeCounts under the keys "bookmarks" and "notes".
void ReaderSideMenu::_rebuildBadges() {
    if (!_reader)
        return;
    const bool locked = LandscapeLock::landscapeLocked();
    _tabRow->setVisible(!locked);
    _tabDivider->setVisible(!locked);
    const BadgeCounts counts = _reader->badgeCounts.value();
    const struct {
        SideMenuTab tab;
        const char* icon;
        QString countKey;
    } buttons[] = {{SideMenuTab::bookmarks, "bookmark", QStringLiteral("bookmarks")},
                   {SideMenuTab::notes, "edit", QStringLiteral("notes")}};
    for (const auto& b : buttons) {
        QToolButton* button = tabButton(b.tab);
        const bool selected = b.tab == _selectedTab;
        const QColor colour = selected ? kBlue : kGrey;
        auto* icon = button->findChild<QLabel*>(QStringLiteral("tabIcon"));
        auto* label = button->findChild<QLabel*>(QStringLiteral("tabLabel"));
        icon->setPixmap(AnnotationIcons::make(QString::fromLatin1(b.icon), colour, kIconSize)
                            .pixmap(kIconSize, kIconSize));
        label->setText(trKey(tabTitleKey(b.tab)));
        label->setStyleSheet(
            QStringLiteral("font-size: 10px; color: %1; font-weight: %2;")
                .arg(colour.name(), selected ? QStringLiteral("bold") : QStringLiteral("normal")));
        // A tool button sizes itself by its icon and text, not by the layout it holds.
        button->layout()->activate();
        button->setFixedSize(button->layout()->sizeHint());
        QLabel* badge = badgeLabel(b.tab);
        // A missing key counts as 0, which hides the badge.
        const QString text = badgeText(counts.value(b.countKey, 0));
        badge->setText(text);
        badge->setVisible(!text.isEmpty());
        if (!text.isEmpty()) {
            badge->adjustSize();
            const QSize size = badge->sizeHint().expandedTo(QSize(16, 16));
            badge->resize(size);
            // Over the icon's top-right corner: 6 px above it, 8 px beyond its right edge.
            button->layout()->activate();
            const QRect iconBox = icon->geometry();
            // With the 20 px icon at x 40..59 and y 8, a 16 × 16 badge moves to x = 59 + 1 + 8 −
            // 16 = 52 and y = 2, so its right edge sits 8 px beyond the icon's.
            badge->move(iconBox.right() + 1 + 8 - size.width(), iconBox.top() - 6);
            badge->raise();
        }
    }
}

// Retitles the bar and shows the add-note action only on notes and the brush only on highlights.
// It then builds a fresh body: an empty state when there are no pages, a list for bookmarks and
// notes, or a grid for highlights and sound.
void ReaderSideMenu::_rebuild() {
    if (!_reader)
        return;
    const QString title = trKey(tabTitleKey(_selectedTab));
    _title->setText(title);
    _addNote->setVisible(_selectedTab == SideMenuTab::notes);
    _brush->setVisible(_selectedTab == SideMenuTab::highlights);
    const QList<int> pages = pagesToShow(*_reader, _selectedTab);
    QWidget* body = nullptr;
    if (pages.isEmpty())
        body = _buildEmptyState(title);
    else if (_selectedTab == SideMenuTab::notes || _selectedTab == SideMenuTab::bookmarks)
        body = _buildList(pages);
    else
        body = _buildGrid(pages);
    // Replaced widgets may be inside the handler that asked for this rebuild.
    if (QWidget* old = _scroll->takeWidget())
        old->deleteLater();
    // takeWidget hands back the old body without deleting it, which is why deleteLater is used
    // above; the scroll area then owns the new parentless body and sizes it to fit.
    _scroll->setWidget(body);
}

// Notes and bookmarks use their own translation keys. The other tabs wrap the already translated
// title in a fixed English sentence, "No <title> found".
QWidget* ReaderSideMenu::_buildEmptyState(const QString& title) {
    QString text;
    if (_selectedTab == SideMenuTab::notes)
        text = trKey(QStringLiteral("no_Notes"));
    else if (_selectedTab == SideMenuTab::bookmarks)
        text = trKey(QStringLiteral("no_bookmarks"));
    else
        text = QStringLiteral("No ") + title + QStringLiteral(" found");
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("sideMenuEmpty"));
    holder->setAttribute(Qt::WA_StyledBackground);
    holder->setStyleSheet(QStringLiteral("#sideMenuEmpty { background: white; }"));
    auto* column = new QVBoxLayout(holder);
    auto* label = new QLabel(text, holder);
    label->setObjectName(QStringLiteral("emptyText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 14px;"));
    column->addWidget(label, 0, Qt::AlignCenter);
    return holder;
}

// Builds one TapArea per page, each jumping with JumpSource::List, headed by the one-based page
// number and followed by an inset divider. On the notes tab, each entry also gets a green count
// pill and a row per note with edit and delete buttons. On the bookmarks tab the note list is
// empty, so only the heading shows.
QWidget* ReaderSideMenu::_buildList(const QList<int>& pages) {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("sideMenuList"));
    list->setStyleSheet(QStringLiteral("#sideMenuList { background: white; }"));
    list->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(0);
    const bool notesTab = _selectedTab == SideMenuTab::notes;
    const QMap<int, QList<NoteRow>>& allNotes = _reader->pageNotes.value();
    for (int page : pages) {
        auto* entry = new TapArea([this, page] { _jump(page, JumpSource::List); }, list);
        entry->setObjectName(QStringLiteral("sideMenuEntry"));
        entry->setProperty("page", page);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(8);
        auto* text = new QVBoxLayout;
        text->setSpacing(6);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(8);
        // Pages are zero-based inside, so index 0 shows as "Page 1".
        auto* pageLabel = new QLabel(QStringLiteral("Page ") + QString::number(page + 1), entry);
        pageLabel->setObjectName(QStringLiteral("entryPage"));
        pageLabel->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; color: black;"));
        heading->addWidget(pageLabel);
        // Bookmark entries never show notes, even for a page that has some.
        const QList<NoteRow> notes = notesTab ? allNotes.value(page) : QList<NoteRow>{};
        if (!notes.isEmpty()) {
            auto* pill = new QLabel(QString::number(notes.size()), entry);
            pill->setObjectName(QStringLiteral("entryNoteCount"));
            pill->setStyleSheet(
                QStringLiteral("background: #4CAF50; color: white; font-size: 11px; font-weight: bold;"
                               " border-radius: 8px; padding: 1px 7px;"));
            heading->addWidget(pill);
        }
        heading->addStretch(1);
        text->addLayout(heading);
        for (const NoteRow& note : notes) {
            auto* noteRow = new QHBoxLayout;
            noteRow->setSpacing(4);
            auto* bullet = new QLabel(QStringLiteral("• "), entry);
            bullet->setStyleSheet(QStringLiteral("color: #2196F3; font-size: 13px; font-weight: bold;"));
            bullet->setTextFormat(Qt::PlainText);
            noteRow->addWidget(bullet, 0, Qt::AlignTop);
            auto* content = new QLabel(note.value(QStringLiteral("content")).toString(), entry);
            content->setObjectName(QStringLiteral("noteContent"));
            // Plain text, so a note's content is never rendered as rich text.
            content->setTextFormat(Qt::PlainText);
            content->setWordWrap(true);
            content->setStyleSheet(QStringLiteral("color: #424242; font-size: 13px;"));
            content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            noteRow->addWidget(content, 1);
            auto* edit = iconButton(QStringLiteral("edit_note"), kBlue, entry, QStringLiteral("noteEdit"));
            edit->setIconSize(QSize(20, 20));
            auto* remove = iconButton(QStringLiteral("delete"), kRed, entry, QStringLiteral("noteDelete"));
            remove->setIconSize(QSize(20, 20));
            noteRow->addWidget(edit, 0, Qt::AlignTop);
            noteRow->addWidget(remove, 0, Qt::AlignTop);
            // The note row is captured by value, so the edit sheet receives the row as it was when
            // this list was built.
            connect(edit, &QToolButton::clicked, this, [this, note] {
                if (_reader)
                    NoteSheet::openEdit(*_reader, note);
            });
            // Only the id is kept for deletion; toLongLong gives 0 when the row has no id.
            const qint64 id = note.value(QStringLiteral("id")).toLongLong();
            connect(remove, &QToolButton::clicked, this, [this, id] {
                if (_reader)
                    fireAndForget(NoteSheet::deleteNote(*_reader, id), QStringLiteral("note delete"));
            });
            text->addLayout(noteRow);
        }
        row->addLayout(text, 1);
        auto* arrow = new QLabel(entry);
        arrow->setPixmap(AnnotationIcons::make(QStringLiteral("arrow_forward"), kGrey, 16).pixmap(16, 16));
        row->addWidget(arrow, 0, Qt::AlignVCenter);
        column->addWidget(entry);
        column->addWidget(divider(list, 15));
    }
    // The trailing stretch keeps short lists at the top.
    column->addStretch(1);
    return list;
}

// Lays the pages out two per row in fixed cells with a 0.7 aspect ratio. Each cell holds a card
// with whatever _pageImage returns, with the page label beneath it, and jumps with
// JumpSource::Grid.
QWidget* ReaderSideMenu::_buildGrid(const QList<int>& pages) {
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("sideMenuGrid"));
    grid->setAttribute(Qt::WA_StyledBackground);
    grid->setStyleSheet(QStringLiteral("#sideMenuGrid { background: white; }"));
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(15, 15, 15, 15);
    cells->setSpacing(15);
    // The two columns share the panel width minus 15 px of margin on the left, right and between
    // them. A 360 px panel gives (360 − 45) / 2 = 157 px cells that are 224 px tall; cells are
    // never narrower than 40 px.
    const int cellWidth = std::max(40, (_panel->width() - 45) / 2);
    const int cellHeight = static_cast<int>(cellWidth / 0.7);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const int page = pages[i];
        auto* cell = new TapArea([this, page] { _jump(page, JumpSource::Grid); }, grid);
        cell->setObjectName(QStringLiteral("sideMenuCell"));
        cell->setProperty("page", page);
        cell->setFixedSize(cellWidth, cellHeight);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* card = new QWidget(cell);
        card->setObjectName(QStringLiteral("cellCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral(
            "#cellCard { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
        auto* shadow = new QGraphicsDropShadowEffect(card);
        shadow->setBlurRadius(6);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 20));
        card->setGraphicsEffect(shadow);
        auto* inCard = new QVBoxLayout(card);
        inCard->setContentsMargins(1, 1, 1, 1);
        // The card stays blank when there is no _pageImage provider or it returns null. A returned
        // widget is reparented into the card and made transparent to the mouse, so the tap reaches
        // the cell.
        if (_pageImage) {
            if (QWidget* image = _pageImage(page)) {
                image->setParent(card);
                image->setAttribute(Qt::WA_TransparentForMouseEvents);
                inCard->addWidget(image);
            }
        }
        column->addWidget(card, 1);
        auto* label = new QLabel(QStringLiteral("Page ") + QString::number(page + 1), cell);
        label->setObjectName(QStringLiteral("entryPage"));
        label->setStyleSheet(QStringLiteral("font-size: 12px; color: black;"));
        column->addWidget(label, 0, Qt::AlignHCenter);
        // Position i goes to row i / 2 and column i % 2, so the fourth page in the list lands in
        // row 1, column 1.
        cells->addWidget(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    // A stretch row below the last filled row keeps the cells at the top; with 3 pages, rows 0 and
    // 1 hold cells and row 2 stretches.
    cells->setRowStretch(static_cast<int>((pages.size() + 1) / 2), 1);
    return grid;
}

// Does nothing once the controller is gone; otherwise the page goes through the controller's
// clampPage before it is emitted.
void ReaderSideMenu::_jump(int page, JumpSource source) {
    if (!_reader)
        return;
    // The reading page carries the jump out in its source's order; the panel closes after it
    // has taken the page.
    emit jumpRequested(_reader->clampPage(page), source);
    close();
}

} // namespace lumaret
