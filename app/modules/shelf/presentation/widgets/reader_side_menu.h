#pragma once

#include "modules/shelf/presentation/widgets/side_menu_tab.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lumaret {

class BookReaderController;

// The reading page's end drawer: a panel sliding in from the right edge over a dim veil, with a
// title bar, the bookmarks and notes tab buttons with their count badges, and the tab's list. It
// lists the book's bookmarks, or the notes of the page being read, lets the reader add, edit and
// delete notes and jumps to a listed page.
//
// The reading page makes one as a child covering it, calls open() from its list button and
// carries out the jump itself when jumpRequested arrives (the panel has closed by then for a
// list entry; a grid cell asks before it closes). The panel keeps no state of its own beyond the
// tab: every rebuild reads the controller.
class ReaderSideMenu : public QWidget {
    Q_OBJECT
public:
    // Where a jump came from: a list entry sets the page before the flip view turns, a grid cell
    // turns the flip view first.
    enum class JumpSource { List, Grid };

    // Covers parent (it follows the parent's size) and stays hidden until open().
    ReaderSideMenu(BookReaderController& reader, QWidget* parent);

    // 35% of the screen's width on a screen wider than tall, else 75%.
    static int panelWidth(const QSize& screen);
    // "99+" from 100 on, else the number; empty for 0 (no badge).
    static QString badgeText(int count);
    // The pages a tab lists (see the tab's rule in the controller's terms).
    static QList<int> pagesToShow(const BookReaderController& reader, SideMenuTab tab);

    // Selects the bookmarks tab and shows the panel. Does nothing on a landscape-locked book.
    void open();
    // Hides the panel (a no-op when it is hidden).
    void close();
    bool isOpen() const { return isVisible(); }

    SideMenuTab selectedTab() const { return _selectedTab; }
    void selectTab(SideMenuTab tab);
    // Makes the page image of a grid cell (the reading page's own page image); without one a
    // cell shows a blank card.
    using PageImageFactory = std::function<QWidget*(int page)>;
    void setPageImageFactory(PageImageFactory factory) { _pageImage = std::move(factory); }

    QWidget* panel() const { return _panel; }
    QLabel* titleLabel() const { return _title; }
    QToolButton* tabButton(SideMenuTab tab) const;
    // The badge label over a tab button (hidden for 0).
    QLabel* badgeLabel(SideMenuTab tab) const;
    QWidget* content() const;

signals:
    // A listed page was chosen; the page index is within the book.
    void jumpRequested(int page, JumpSource source);
    // The brush of the highlights tab was pressed (the panel has closed).
    void highlightToolbarRequested();
    void opened();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _rebuild();
    void _rebuildBadges();
    void _place();
    QWidget* _buildList(const QList<int>& pages);
    QWidget* _buildGrid(const QList<int>& pages);
    QWidget* _buildEmptyState(const QString& title);
    void _jump(int page, JumpSource source);

    QPointer<BookReaderController> _reader;
    SideMenuTab _selectedTab = SideMenuTab::bookmarks;
    PageImageFactory _pageImage;
    QWidget* _panel = nullptr;
    QLabel* _title = nullptr;
    QToolButton* _addNote = nullptr;
    QToolButton* _brush = nullptr;
    QWidget* _tabRow = nullptr;
    QWidget* _tabDivider = nullptr;
    QToolButton* _bookmarksTab = nullptr;
    QToolButton* _notesTab = nullptr;
    QLabel* _bookmarksBadge = nullptr;
    QLabel* _notesBadge = nullptr;
    QScrollArea* _scroll = nullptr;
};

} // namespace lumaret
