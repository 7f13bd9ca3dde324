#include "platform/navigation/overlay_layer.h"

#include "platform/navigation/overlay_handle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace lumaret {

namespace {
// Room kept free around a dialog, so it never touches the window's edges.
constexpr int kDialogInsetX = 40;
constexpr int kDialogInsetY = 24;
constexpr int kSheetMaxWidth = 640;
constexpr int kSheetTopGap = 56;
constexpr qreal kSheetRadius = 16;
} // namespace

OverlayLayer::OverlayLayer(Kind kind, QWidget* content, bool barrierDismissible, QWidget* parent)
    : QWidget(parent), _kind(kind), _content(content), _dismissible(barrierDismissible) {
    setObjectName(kind == Kind::Dialog ? QStringLiteral("dialogOverlay")
                                       : QStringLiteral("bottomSheetOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    content->installEventFilter(this);
    content->show();
}

OverlayLayer::~OverlayLayer() {
    // Torn down with the window (or by anyone but the handle): the overlay ends without a result.
    if (OverlayHandle* handle = _handle.data()) {
        _handle = nullptr;
        handle->layerDestroyed();
    }
}

void OverlayLayer::closeFromUser(bool barrier) {
    if (barrier && !_dismissible)
        return;
    if (OverlayHandle* handle = _handle.data())
        handle->close();
}

void OverlayLayer::placeContent() {
    QWidget* content = _content.data();
    if (!content)
        return;
    const QSize area = size();
    if (_kind == Kind::Dialog) {
        const int maxW = std::max(0, area.width() - 2 * kDialogInsetX);
        const int maxH = std::max(0, area.height() - 2 * kDialogInsetY);
        QSize hint =
            content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
        hint = hint.boundedTo(QSize(maxW, maxH)).boundedTo(content->maximumSize());
        if (content->hasHeightForWidth())
            hint.setHeight(std::min(maxH, content->heightForWidth(hint.width())));
        content->setGeometry(
            QRect(QPoint((area.width() - hint.width()) / 2, (area.height() - hint.height()) / 2), hint));
    } else {
        const int w = std::min(area.width(), std::min(kSheetMaxWidth, content->maximumWidth()));
        const int maxH = std::max(0, area.height() - kSheetTopGap);
        int h = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
        h = std::clamp(h, std::min(content->minimumHeight(), maxH), maxH);
        content->setGeometry(QRect((area.width() - w) / 2, area.height() - h, w, h));
    }
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
    // Seen before the content's own layout takes it: that layout then lays out the new size.
    if (watched == _content.data() && event->type() == QEvent::LayoutRequest)
        placeContent();
    return QWidget::eventFilter(watched, event);
}

void OverlayLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBarrierColor));
    if (_kind == Kind::BottomSheet && _content) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF sheet = QRectF(_content->geometry());
        QPainterPath path;
        path.addRoundedRect(sheet.adjusted(0, 0, 0, kSheetRadius), kSheetRadius, kSheetRadius);
        painter.fillPath(path.intersected([&] {
            QPainterPath clip;
            clip.addRect(sheet);
            return clip;
        }()),
                         Qt::white);
    }
}

void OverlayLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Clicks on the content's own empty areas bubble up here too; only the veil dismisses.
    if (_content && _content->geometry().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton)
        closeFromUser(true);
}

void OverlayLayer::keyPressEvent(QKeyEvent* event) {
    // Escape pressed anywhere in the content reaches here unless a child used it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        closeFromUser(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

} // namespace lumaret
