#include "shared/widgets/custom_dialog_card.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lumaret {

namespace {

constexpr int kCardPadding = 24;
constexpr qreal kCardRadius = 20;
constexpr int kIconSize = 40;
constexpr int kIconPadding = 16;
constexpr int kBadgeSize = kIconSize + 2 * kIconPadding;

// The icon drawn in one colour, as a glyph would be.
QPixmap tintedIcon(const QIcon& icon, const QColor& color, qreal devicePixelRatio) {
    QPixmap pixmap = icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatio);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

// The round badge behind the icon: the icon colour at 10 % opacity.
class IconBadge : public QWidget {
public:
    IconBadge(const QIcon& icon, const QColor& color, QWidget* parent)
        : QWidget(parent), _icon(icon), _color(color) {
        setFixedSize(kBadgeSize, kBadgeSize);
        setObjectName(QStringLiteral("customDialogIcon"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = _color;
        fill.setAlphaF(0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        const QPixmap glyph = tintedIcon(_icon, _color, devicePixelRatioF());
        if (!glyph.isNull())
            painter.drawPixmap(QRect(kIconPadding, kIconPadding, kIconSize, kIconSize), glyph);
    }

private:
    QIcon _icon;
    QColor _color;
};

QLabel* centredLabel(const QString& objectName, int pixelSize, bool bold, const QColor& color,
                     QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The message's room: as tall as the message while the card has room for it, and scrolling once
// the card is held to the window's height (a long list of failures, a long answer of the service).
class MessageArea : public QScrollArea {
public:
    MessageArea(QLabel* message, QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("customDialogMessageArea"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setWidget(message);
        // setWidget gives the message a background of its own; the card's shows through instead.
        message->setAutoFillBackground(false);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return widget()->heightForWidth(width); }
    QSize sizeHint() const override {
        // While it scrolls, the bar takes its room beside the text rather than out of it.
        const int bar =
            verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : verticalScrollBar()->sizeHint().width();
        const int width = widget()->sizeHint().width();
        return {width + bar, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override {
        return {widget()->minimumSizeHint().width(), 2 * widget()->fontMetrics().lineSpacing()};
    }

    // The scroll bar only when the message is taller than the area at the area's full width: one
    // shown once would narrow the text, which then needs more room and keeps the bar for good.
    void fitToText() {
        const bool fits = widget()->heightForWidth(width()) <= height();
        const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        if (policy == verticalScrollBarPolicy())
            return;
        setVerticalScrollBarPolicy(policy);
        updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        fitToText();
        QScrollArea::resizeEvent(event);
    }
};

QPushButton* dialogButton(const QString& objectName, const QString& text, const QString& style,
                          QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(style);
    return button;
}

} // namespace

CustomDialogCard::CustomDialogCard(const CustomDialogContent& content, QWidget* parent)
    : QWidget(parent), _background(content.backgroundColor) {
    setObjectName(QStringLiteral("customDialogCard"));
    setAttribute(Qt::WA_TranslucentBackground);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setOffset(0, 10);
    shadow->setBlurRadius(20);
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(0);

    column->addWidget(new IconBadge(content.icon, content.iconColor, this), 0, Qt::AlignHCenter);
    column->addSpacing(24);

    _title = centredLabel(QStringLiteral("customDialogTitle"), 22, true, content.titleColor, this);
    _title->setText(content.title);
    column->addWidget(_title);
    column->addSpacing(16);

    // Line height 1.5 needs rich text; the message itself is escaped so it shows as written.
    _message = centredLabel(QStringLiteral("customDialogMessage"), 16, false, content.messageColor, this);
    _message->setTextFormat(Qt::RichText);
    _messageArea = new MessageArea(_message, this);
    setMessage(content.message);
    column->addWidget(_messageArea);
    column->addSpacing(32);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _cancel =
        dialogButton(QStringLiteral("customDialogCancel"), content.cancelText,
                     QStringLiteral("QPushButton { background: #0056D2; color: white; font-weight: bold;"
                                    " border: none; border-radius: 12px; padding: 14px 8px; }"),
                     this);
    _confirm = dialogButton(
        QStringLiteral("customDialogConfirm"), content.confirmText,
        QStringLiteral("QPushButton { background: transparent; color: #757575; font-weight: bold;"
                       " border: 1px solid #E0E0E0; border-radius: 12px; padding: 14px 8px; }"),
        this);
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_confirm, 1);
    column->addLayout(buttons);

    connect(_cancel, &QPushButton::clicked, this, &CustomDialogCard::cancelPressed);
    connect(_confirm, &QPushButton::clicked, this, &CustomDialogCard::confirmPressed);
}

void CustomDialogCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    painter.fillPath(card, _background);
}

QSize CustomDialogCard::sizeHint() const {
    // A label that wraps words asks for a narrow square of its own, which breaks even a short
    // line, and a Thai one inside its words.
    int text = QFontMetrics(_title->font()).horizontalAdvance(_title->text());
    const QFontMetrics messageMetrics(_message->font());
    for (const QString& line : _plainMessage.split(QLatin1Char('\n')))
        text = std::max(text, messageMetrics.horizontalAdvance(line));
    // A little room for the rounding of the rich text's layout.
    constexpr int kSlack = 4;
    // While the message scrolls, its bar stands beside the text and needs room of its own.
    const int bar = _messageArea->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                        ? 0
                        : _messageArea->verticalScrollBar()->sizeHint().width();
    const int width = std::max(kMinimumWidth, text + bar + kSlack + 2 * kCardPadding);
    return {width, heightForWidth(width)};
}

void CustomDialogCard::setMessage(const QString& message) {
    _plainMessage = message;
    updateGeometry();
    _message->setText(QStringLiteral("<div style=\"line-height:150%\">%1</div>")
                          .arg(message.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    _message->setAccessibleName(message);
    // The card (and the dialog holding it) follows the message's new height.
    if (_messageArea) {
        static_cast<MessageArea*>(_messageArea)->fitToText();
        _messageArea->updateGeometry();
    }
}

} // namespace lumaret
