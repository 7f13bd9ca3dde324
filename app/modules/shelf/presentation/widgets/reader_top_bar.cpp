/*
 * Builds and paints the reading view's top bar and keeps its action buttons sized to the bar. The
 * constructor lays out the back button, the stretching title and an actions container, and wires
 * each button's click straight to a signal. The note, side-menu and bookmark buttons exist only
 * when the book is not landscape-locked, so code touching them checks for null. The three setters
 * only swap icons and record state, and the constructor calls them once to give the buttons their
 * first icons. Every resize rescales the action buttons as one group.
 */
#include "modules/shelf/presentation/widgets/reader_top_bar.h"

#include "modules/shelf/presentation/widgets/reading_view_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace lumaret {

namespace {
const QColor kBlueAccent(0x44, 0x8A, 0xFF);
const QColor kRedAccent(0xFF, 0x52, 0x52);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kDarkGrey(0x61, 0x61, 0x61);
// Full side of each button; _fitActions scales the action buttons down from this.
constexpr int kButtonSide = 44;
} // namespace

ReaderTopBar::ReaderTopBar(const QString& title, bool landscapeLocked, QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);

    // The back button keeps its 20 px icon and fixed side, since _fitActions resizes only the
    // children of the actions container.
    _back = _button(QString());
    _back->setObjectName(QStringLiteral("readerBack"));
    _back->setIcon(ReadingViewIcons::make(QStringLiteral("arrow_back"), QColor(0x21, 0x21, 0x21), 20));
    _back->setIconSize(QSize(20, 20));
    connect(_back, &QToolButton::clicked, this, &ReaderTopBar::backRequested);
    row->addWidget(_back);

    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("readerTitle"));
    _title->setStyleSheet(QStringLiteral("color: #212121; font-size: 15px;"));
    _title->setMinimumWidth(0);
    // An ignored horizontal policy lets the title shrink below its text's width, so a long title
    // never pushes the actions off the bar; it also takes all of the row's stretch.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1);

    _actions = new QWidget(this);
    auto* actions = new QHBoxLayout(_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    _video = _button(QStringLiteral("เล่นวิดีโออัตโนมัติ"));
    connect(_video, &QToolButton::clicked, this, &ReaderTopBar::videoAutoplayPressed);
    actions->addWidget(_video);
    _autoFlip = _button(QStringLiteral("เลื่อนหน้าอัตโนมัติ"));
    connect(_autoFlip, &QToolButton::clicked, this, &ReaderTopBar::autoFlipPressed);
    actions->addWidget(_autoFlip);
    if (!landscapeLocked) {
        _note = _button(QString());
        _note->setIcon(ReadingViewIcons::make(QStringLiteral("edit"), kDarkGrey));
        connect(_note, &QToolButton::clicked, this, &ReaderTopBar::notePressed);
        actions->addWidget(_note);
        _sideMenu = _button(QString());
        _sideMenu->setIcon(ReadingViewIcons::make(QStringLiteral("list"), kBlueAccent));
        connect(_sideMenu, &QToolButton::clicked, this, &ReaderTopBar::sideMenuPressed);
        actions->addWidget(_sideMenu);
        _bookmark = _button(QString());
        connect(_bookmark, &QToolButton::clicked, this, &ReaderTopBar::bookmarkPressed);
        actions->addWidget(_bookmark);
    }
    // Makes each existing action button a direct child of the actions container, which is what
    // _fitActions searches; the null entries of a landscape-locked book are skipped.
    for (QToolButton* b : {_video, _autoFlip, _note, _sideMenu, _bookmark}) {
        if (b)
            b->setParent(_actions);
    }
    row->addWidget(_actions);
    // Sets the first icons: autoplay on, auto-flip off, not bookmarked.
    setVideoAutoplay(true);
    setAutoFlipEnabled(false);
    setBookmarked(false);
}

// Shared look of every bar button: the hover highlight's radius of 22 is half the 44 px side, so
// it is round; an empty tooltip leaves none.
QToolButton* ReaderTopBar::_button(const QString& tooltip) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(kButtonSide, kButtonSide);
    button->setIconSize(QSize(24, 24));
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 22px; background: transparent; }"
                       "QToolButton:hover { background: rgba(0,0,0,0.06); }"));
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    return button;
}

void ReaderTopBar::setVideoAutoplay(bool on) {
    _videoOn = on;
    _video->setIcon(on ? ReadingViewIcons::make(QStringLiteral("videocam"), kGreen)
                       : ReadingViewIcons::make(QStringLiteral("videocam_off"), kRed));
}

void ReaderTopBar::setAutoFlipEnabled(bool on) {
    _autoFlip->setIcon(ReadingViewIcons::make(QStringLiteral("auto_flip"), on ? kBlueAccent : kDarkGrey));
}

void ReaderTopBar::setBookmarked(bool bookmarked) {
    _bookmarked = bookmarked;
    // Null on a landscape-locked book, where only the flag is kept.
    if (_bookmark)
        _bookmark->setIcon(ReadingViewIcons::make(
            bookmarked ? QStringLiteral("bookmark") : QStringLiteral("bookmark_border"), kRedAccent));
}

void ReaderTopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // White at 0.9 opacity (alpha qRound(229.5) = 230), with a faint line along the bottom edge.
    p.fillRect(rect(), QColor(255, 255, 255, qRound(0.9 * 255)));
    p.setPen(QColor(0, 0, 0, 24));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

void ReaderTopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fitActions();
}

// The actions keep their order and shrink as a group when the bar cannot hold them at full size,
// leaving the back button and a little of the title.
void ReaderTopBar::_fitActions() {
    // Direct children only, so the count is 5 normally and 2 on a landscape-locked book.
    const QList<QToolButton*> buttons = _actions->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    const int count = static_cast<int>(buttons.size());
    if (count == 0)
        return;
    // Room is what is left after the row's 12 px of side margins, the back button and 80 px kept
    // for the title. Example: a 300 px bar with five actions gives room 164 and scale 164 / 220 ≈
    // 0.745, so buttons of 33 px and icons of 18 px; with two actions the ratio exceeds 1 and they
    // stay at 44. The 0.4 floor keeps them at least 18 px even if they then overflow.
    const int room = std::max(0, width() - 12 - kButtonSide - 80);
    const double scale = std::clamp(static_cast<double>(room) / (count * kButtonSide), 0.4, 1.0);
    const int side = qRound(kButtonSide * scale);
    const int icon = qRound(24 * scale);
    for (QToolButton* b : buttons) {
        b->setFixedSize(side, side);
        b->setIconSize(QSize(icon, icon));
    }
}

} // namespace lumaret
