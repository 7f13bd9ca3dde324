#include "shared/widgets/elided_label.h"

#include <QFontMetrics>

namespace lumaret {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    _full = text;
    setToolTip(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    // As narrow as the layout wants: the text gives way, not the row.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    const int room = contentsRect().width();
    // Style sheets set the font after construction: measure with the font in use now.
    const QString shown = room > 0 ? fontMetrics().elidedText(_full, Qt::ElideRight, room) : _full;
    if (shown != text())
        setText(shown);
}

} // namespace lumaret
