/*
 * Builds the round menu button that stands in for the hidden controls, with a drawn pill of page
 * badges beside it. setBadges stores the badge list and calls _resize, which widens the widget to
 * make room for the pill; paintEvent then draws the pill and hands the badges to
 * ReaderPageBadges::paint. setShown drives one opacity effect through a single animation and sets
 * pointer transparency on both this widget and the inner button. The widget starts at zero opacity
 * and ignores pointers until setShown(true).
 */
#include "modules/shelf/presentation/widgets/reader_menu_button.h"

#include "modules/shelf/presentation/widgets/reading_view_icons.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>

#include <algorithm>

namespace lumaret {

namespace {
constexpr int kPillGap = 8;
constexpr int kPillPadding = 10;
// Room for the pill's shadow.
constexpr int kShadow = 3;
} // namespace

ReaderMenuButton::ReaderMenuButton(QWidget* parent) : QWidget(parent) {
    _button = new QToolButton(this);
    _button->setObjectName(QStringLiteral("readerMenuButton"));
    _button->setToolTip(QStringLiteral("แสดงแถบเครื่องมือ"));
    _button->setCursor(Qt::PointingHandCursor);
    _button->setFixedSize(kSide, kSide);
    // The button sits kShadow below the top so the pill's shadow, drawn lower and larger than the
    // pill, fits inside the widget's height of kSide + 2 × kShadow.
    _button->move(0, kShadow);
    _button->setIcon(ReadingViewIcons::make(QStringLiteral("menu"), Qt::white));
    _button->setIconSize(QSize(24, 24));
    _button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; "
                                          "background: rgba(0,0,0,0.4); }"));
    connect(_button, &QToolButton::clicked, this, &ReaderMenuButton::pressed);
    _fade = new QGraphicsOpacityEffect(this);
    _fade->setOpacity(0.0);
    setGraphicsEffect(_fade);
    _fading = new QPropertyAnimation(_fade, "opacity", this);
    _fading->setDuration(300);
    // Starts untouchable to match the zero opacity; setShown later sets this on both the widget
    // and _button.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    _resize();
}

void ReaderMenuButton::setBadges(QList<ReaderPageBadges::Kind> badges) {
    if (badges == _badges)
        return;
    _badges = std::move(badges);
    _resize();
    update();
}

void ReaderMenuButton::setShown(bool shown, bool animate) {
    _shown = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    _button->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // A running fade is stopped first, so it cannot overwrite a direct jump to the target, and a
    // new fade starts from the current opacity, so reversing mid-fade does not jump.
    _fading->stop();
    const double target = shown ? 1.0 : 0.0;
    if (!animate) {
        _fade->setOpacity(target);
        return;
    }
    _fading->setStartValue(_fade->opacity());
    _fading->setEndValue(target);
    _fading->start();
}

double ReaderMenuButton::opacity() const {
    return _fade->opacity();
}

void ReaderMenuButton::_resize() {
    // With two badges, size(2).width() = 2 × (21 + 4) = 50, so pill = 8 + 50 + 20 − 4 = 74 and the
    // widget is 121 wide. Subtracting one kGap cancels the gap that paint puts before the first
    // badge, which leaves exactly kPillPadding on each side of the badges.
    const int pill = _badges.isEmpty()
                         ? 0
                         : kPillGap + ReaderPageBadges::size(static_cast<int>(_badges.size())).width() +
                               2 * kPillPadding - ReaderPageBadges::kGap;
    setFixedSize(kSide + pill + kShadow, kSide + 2 * kShadow);
}

void ReaderMenuButton::paintEvent(QPaintEvent*) {
    if (_badges.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(kSide + kPillGap, kShadow, width() - kSide - kPillGap - kShadow, kSide);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    // The faint shadow is the pill's shape moved 1.5 px down and grown by 1 px on each side,
    // painted before the white pill so the pill covers most of it.
    p.drawRoundedRect(pill.translated(0, 1.5).adjusted(-1, -1, 1, 1), kSide / 2.0 + 1, kSide / 2.0 + 1);
    p.setBrush(Qt::white);
    p.drawRoundedRect(pill, kSide / 2.0, kSide / 2.0);
    // Trimming kPillPadding off the right makes the right-aligned badges end 10 px inside the
    // pill.
    ReaderPageBadges::paint(p, pill.toRect().adjusted(0, 0, -kPillPadding, 0), _badges);
}

} // namespace lumaret
