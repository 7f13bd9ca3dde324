/*
 * Lays out, places and paints one snack bar box. The constructor puts an optional icon beside a
 * column of title and message labels in the options' foreground colour. place() sizes the box
 * inside its parent and steps it past widgets marked by keepClear(). paintEvent fills a rounded
 * rectangle with the background colour made opaque.
 */
#include "platform/navigation/snackbar_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

namespace lumaret {

SnackbarView::SnackbarView(const SnackbarOptions& options, QWidget* parent)
    : QFrame(parent), _options(options), _title(new QLabel(options.title, this)),
      _message(new QLabel(options.message, this)) {
    setObjectName(QStringLiteral("snackbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    if (!options.icon.isNull()) {
        _icon = new QLabel(this);
        _icon->setObjectName(QStringLiteral("snackbarIcon"));
        _icon->setPixmap(options.icon.pixmap(kIconSize, kIconSize));
        row->addWidget(_icon, 0, Qt::AlignVCenter);
    }
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    row->addLayout(layout, 1);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, options.foreground);
    for (QLabel* label : {_title, _message}) {
        label->setPalette(palette);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    QFont bold = _title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    _title->setFont(bold);
    // An empty title or message is hidden, so it takes no height in the column.
    _title->setVisible(!options.title.isEmpty());
    _message->setVisible(!options.message.isEmpty());
}

QString SnackbarView::title() const {
    return _title->text();
}
QString SnackbarView::message() const {
    return _message->text();
}

void SnackbarView::keepClear(QWidget* widget) {
    widget->setProperty(kKeepClearProperty, true);
}

void SnackbarView::place(const QSize& area) {
    // The width is the parent's width less both margins, capped at kMaxWidth and never negative:
    // an 800-wide area gives 720, and a 300-wide one gives 276.
    const int w = std::max(0, std::min(area.width() - 2 * kMargin, kMaxWidth));
    // The height follows the wrapped text at that width when the layout reports one, otherwise the
    // size hint, and never exceeds the area.
    const int h = std::min(heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height(), area.height());
    const int x = (area.width() - w) / 2;
    const bool top = _options.position == SnackPosition::Top;
    int y = top ? kMargin : area.height() - h - kMargin;

    QList<QRect> clear;
    if (QWidget* host = parentWidget()) {
        for (QWidget* widget : host->findChildren<QWidget*>()) {
            if (widget == this || isAncestorOf(widget) || !widget->property(kKeepClearProperty).toBool() ||
                !widget->isVisibleTo(host))
                continue;
            clear.append(QRect(widget->mapTo(host, QPoint(0, 0)), widget->size()));
        }
    }
    // Step past whatever it would cover, away from its edge, as long as it still fits.
    for (int moved = 0; moved <= clear.size(); ++moved) {
        const QRect box(x, y, w, h);
        const auto covered =
            std::find_if(clear.begin(), clear.end(), [&box](const QRect& r) { return r.intersects(box); });
        if (covered == clear.end())
            break;
        const int next = top ? covered->bottom() + 1 + kMargin : covered->top() - h - kMargin;
        if (next < 0 || next + h > area.height())
            break;
        y = next;
    }
    setGeometry(x, y, w, h);
}

QColor SnackbarView::opaqueBackground() const {
    // A translucent colour is the colour it shows on a white page, laid down opaque: what lies
    // under the snack bar (a bottom bar's icons, say) never shows through its text.
    const QColor given = _options.background;
    const double a = given.alphaF();
    // Each channel is blended with white by the alpha: a channel of 50 at alpha 0.5 becomes
    // qRound(25 + 127.5) = 153.
    const auto onWhite = [a](int channel) { return qRound(channel * a + 255 * (1 - a)); };
    return QColor(onWhite(given.red()), onWhite(given.green()), onWhite(given.blue()));
}

void SnackbarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(opaqueBackground());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace lumaret
