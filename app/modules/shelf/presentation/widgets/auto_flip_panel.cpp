/*
 * Draws the auto-flip settings card and the toggle switch inside it. AutoFlipPanel lays out a
 * title row with a close button, a divider and a labelled ReaderSwitch, and re-emits the close
 * click and the switch's toggled signal as its own closeRequested and autoFlipToggled signals.
 * setAutoFlipEnabled moves the switch with its signals blocked, so autoFlipToggled fires only for
 * user clicks. The panel paints its own card and shadow, and keeps kShadow pixels on each side of
 * the layout free for the shadow.
 */
#include "modules/shelf/presentation/widgets/auto_flip_panel.h"

#include "modules/shelf/presentation/widgets/reading_view_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumaret {

namespace {
// Width of the shadow band around the card; both the panel's fixed width and its layout margins
// add it.
constexpr int kShadow = 8;
constexpr int kRadius = 16;
} // namespace

ReaderSwitch::ReaderSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Pinned to sizeHint, 46 × 26, so the fixed geometry used in paintEvent always matches the
    // widget.
    setFixedSize(sizeHint());
}

void ReaderSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track is inset 4 px at top and bottom, so it is 18 px high at the fixed size; a radius
    // of half its height makes its ends round.
    const QRectF track(1, 4, width() - 2, height() - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(0x44, 0x8A, 0xFF, 140) : QColor(0xBD, 0xBD, 0xBD));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 4 px smaller than the widget height, 22 px; when checked its left edge sits at
    // 46 − 22 − 1 = 23, otherwise at 1.
    const double d = height() - 4;
    const QRectF knob(isChecked() ? width() - d - 1 : 1, 2, d, d);
    p.setBrush(isChecked() ? QColor(0x44, 0x8A, 0xFF) : QColor(0xFA, 0xFA, 0xFA));
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.8));
    p.drawEllipse(knob);
}

AutoFlipPanel::AutoFlipPanel(QWidget* parent) : QWidget(parent) {
    // 280 + 2 × 8 = 296: the card plus a shadow band on each side.
    setFixedWidth(kWidth + 2 * kShadow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadow + 16, kShadow + 8, kShadow + 12, kShadow + 12);
    column->setSpacing(8);

    auto* first = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("เลื่อนหน้าอัตโนมัติ"), this);
    title->setStyleSheet(QStringLiteral("color: #212121; font-size: 15px; font-weight: bold;"));
    first->addWidget(title, 1);
    _close = new QToolButton(this);
    _close->setAutoRaise(true);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setIcon(ReadingViewIcons::make(QStringLiteral("close"), QColor(0x9E, 0x9E, 0x9E), 18));
    _close->setIconSize(QSize(18, 18));
    _close->setFixedSize(28, 28);
    _close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(_close, &QToolButton::clicked, this, &AutoFlipPanel::closeRequested);
    first->addWidget(_close);
    column->addLayout(first);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    column->addWidget(divider);

    auto* second = new QHBoxLayout;
    auto* text = new QLabel(QStringLiteral("เปิดเลื่อนหน้าอัตโนมัติ"), this);
    text->setStyleSheet(QStringLiteral("color: #424242; font-size: 14px;"));
    second->addWidget(text, 1);
    _switch = new ReaderSwitch(this);
    connect(_switch, &ReaderSwitch::toggled, this, &AutoFlipPanel::autoFlipToggled);
    second->addWidget(_switch);
    column->addLayout(second);
}

void AutoFlipPanel::setAutoFlipEnabled(bool on) {
    // Blocked so a programmatic change does not emit toggled and is never reported back as a user
    // action; the explicit update then redraws the knob on its new side.
    const QSignalBlocker quiet(_switch);
    _switch->setChecked(on);
    _switch->update();
}

bool AutoFlipPanel::isAutoFlipEnabled() const {
    return _switch->isChecked();
}

void AutoFlipPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is the widget rect less the shadow band; the rings below spread out into that band.
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // A soft shadow: a few widening rings of faint black under the card.
    for (int i = kShadow; i > 0; i -= 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 6));
        // Four rings (i = 8, 6, 4, 2), each grown by i and shifted 2 px down; their faint fills
        // stack, so the shadow is darkest nearest the card.
        p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
    }
    // The card is drawn last so it covers the inner part of every ring.
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    p.drawRoundedRect(card, kRadius, kRadius);
}

} // namespace lumaret
