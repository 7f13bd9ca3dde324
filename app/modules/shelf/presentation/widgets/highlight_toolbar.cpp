/*
 * Builds the highlight bottom sheet and wires its controls straight to the HighlightSession.
 * Colour and width changes keep the sheet open and redraw it through _refresh, while pen, eraser
 * and clear each emit closeRequested, which open connects to the overlay handle. The session and
 * the reader are held through QPointer, so each handler checks them first and does nothing to a
 * destroyed object. Clearing a page runs as a detached coroutine that waits for the delete
 * confirmation before it touches the controller.
 */
#include "modules/shelf/presentation/widgets/highlight_toolbar.h"

#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/widgets/annotation_icons.h"
#include "modules/shelf/presentation/widgets/delete_confirmation.h"
#include "modules/shelf/presentation/widgets/highlight_session.h"

#include "core/localization/tr_key.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/navigation/overlay_handle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace lumaret {

namespace {

const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kOrange(0xFF, 0x98, 0x00);
// The slider's step is multiplied by this to get the pen width, so steps 1 to 6 give widths 5 to
// 30.
constexpr int kWidthStep = 5;

// A colour circle of radius 10 with a 2-px ring, orange when it is the pen's colour.
QIcon colorCircle(const QColor& color, bool selected) {
    // 48 device pixels at ratio 2 make a 24-logical-pixel icon, the colour buttons' icon size; the
    // circle at (12,12) with radius 10 and its 2-px ring ends at 23, inside the icon.
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    // An unselected circle still gets a ring of the same width, only transparent, so both states
    // draw at the same size.
    p.setPen(QPen(selected ? kOrange : Qt::transparent, 2));
    p.drawEllipse(QPointF(12, 12), 10, 10);
    return QIcon(pixmap);
}

QToolButton* toolButton(const QString& icon, const QColor& colour, QWidget* parent, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(AnnotationIcons::make(icon, colour, 28));
    button->setIconSize(QSize(28, 28));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px; }"));
    return button;
}

} // namespace

OverlayHandle* HighlightToolbar::open(BookReaderController& reader, HighlightSession& session,
                                      std::function<void()> hideControls) {
    auto* sheet = new HighlightToolbar(reader, session, reader.readingPage.value(), std::move(hideControls));
    // Kept as a QPointer because the sheet's close request may come after the overlay is gone; the
    // lambda then does nothing.
    QPointer<OverlayHandle> handle = NavigationService::current().showBottomSheet(sheet);
    connect(sheet, &HighlightToolbar::closeRequested, sheet, [handle] {
        if (handle)
            handle->close();
    });
    return handle;
}

QCoro::Task<> HighlightToolbar::clearPage(BookReaderController& reader, int page) {
    // The confirmation is awaited first, and the controller may be destroyed meanwhile; the
    // QPointer lets the coroutine stop instead. Only a confirmed answer with a live controller
    // reaches clearHighlights.
    QPointer<BookReaderController> self(&reader);
    auto asking = DeleteConfirmation::ask(trKey(QStringLiteral("Highlights")));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    auto clearing = self->clearHighlights(page);
    co_await std::move(clearing);
}

HighlightToolbar::HighlightToolbar(BookReaderController& reader, HighlightSession& session, int page,
                                   std::function<void()> hideControls, QWidget* parent)
    : QWidget(parent), _reader(&reader), _session(&session), _page(page),
      _hideControls(std::move(hideControls)) {
    setObjectName(QStringLiteral("highlightToolbar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);

    auto* tools = new QHBoxLayout;
    _pen = toolButton(QStringLiteral("edit"), kGrey, this, QStringLiteral("highlightPen"));
    _eraser = toolButton(QStringLiteral("eraser"), kGrey, this, QStringLiteral("highlightEraser"));
    _clear = toolButton(QStringLiteral("sweep"), kRed, this, QStringLiteral("highlightClear"));
    tools->addStretch(1);
    tools->addWidget(_pen);
    tools->addStretch(1);
    tools->addWidget(_eraser);
    tools->addStretch(1);
    tools->addWidget(_clear);
    tools->addStretch(1);
    column->addLayout(tools);

    auto* colorTitle = new QLabel(QStringLiteral("สีไฮไลท์"), this);
    colorTitle->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: #1A1A1A;"));
    column->addWidget(colorTitle);
    auto* colors = new QHBoxLayout;
    colors->setSpacing(8);
    for (const QColor& color : HighlightSession::penColors()) {
        auto* circle = new QToolButton(this);
        circle->setObjectName(QStringLiteral("highlightColor"));
        circle->setIconSize(QSize(24, 24));
        circle->setAutoRaise(true);
        circle->setCursor(Qt::PointingHandCursor);
        circle->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"));
        // Captures the colour by value, so each button sets its own palette entry; the sheet stays
        // open and redraws, so the orange ring moves to the chosen circle.
        connect(circle, &QToolButton::clicked, this, [this, color] {
            if (_session)
                _session->setPenColor(color);
            _refresh();
        });
        colors->addWidget(circle);
        _colors.append(circle);
    }
    colors->addStretch(1);
    column->addLayout(colors);

    _widthLabel = new QLabel(this);
    _widthLabel->setObjectName(QStringLiteral("highlightWidthLabel"));
    _widthLabel->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: #1A1A1A;"));
    column->addWidget(_widthLabel);
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setObjectName(QStringLiteral("highlightWidth"));
    // Five equal steps between 5 and 30.
    _slider->setRange(1, 6);
    _slider->setPageStep(1);
    _slider->setTickPosition(QSlider::TicksBelow);
    _slider->setTickInterval(1);
    // Set before valueChanged is connected, so the first position does not write back to the
    // session. With the default width of 15, lround(15 / 5) gives step 3.
    _slider->setValue(static_cast<int>(std::lround(session.strokeWidth() / kWidthStep)));
    connect(_slider, &QSlider::valueChanged, this, [this](int step) {
        if (_session)
            _session->setStrokeWidth(step * kWidthStep);
        _refresh();
    });
    column->addWidget(_slider);

    // The pen hides the reading controls, when a callback was given, before the sheet closes; the
    // eraser closes the sheet without hiding them.
    connect(_pen, &QToolButton::clicked, this, [this] {
        if (_session)
            _session->setPenMode();
        if (_hideControls)
            _hideControls();
        emit closeRequested();
    });
    connect(_eraser, &QToolButton::clicked, this, [this] {
        if (_session)
            _session->setEraserMode();
        emit closeRequested();
    });
    connect(_clear, &QToolButton::clicked, this, [this] {
        // The sheet asks to close before the confirmation appears; clearPage is handed the reader
        // and the page and does not refer to the toolbar afterwards.
        emit closeRequested();
        if (_reader)
            fireAndForget(clearPage(*_reader, _page), QStringLiteral("highlight clear"));
    });
    _refresh();
}

// Redraws every control from the session's current state, so it can follow any change; with the
// session gone nothing is redrawn.
void HighlightToolbar::_refresh() {
    if (!_session)
        return;
    _pen->setIcon(AnnotationIcons::make(QStringLiteral("edit"), _session->isPenMode() ? kBlue : kGrey, 28));
    _eraser->setIcon(
        AnnotationIcons::make(QStringLiteral("eraser"), _session->isEraserMode() ? kBlue : kGrey, 28));
    const QList<QColor> palette = HighlightSession::penColors();
    // Indexes the palette by button position, relying on penColors giving the list the buttons
    // were built from, in the same order. Colours are compared by rgba, so opacity counts too.
    for (qsizetype i = 0; i < _colors.size(); ++i)
        _colors[i]->setIcon(colorCircle(palette[i], palette[i].rgba() == _session->penColor().rgba()));
    // The label truncates the width while the tooltip rounds it; for the slider's multiples of 5
    // both show the same number, e.g. 15.
    _widthLabel->setText(QStringLiteral("ขนาดหัวดินสอ: ") +
                         QString::number(static_cast<long long>(std::trunc(_session->strokeWidth()))));
    _slider->setToolTip(QString::number(std::lround(_session->strokeWidth())));
}

} // namespace lumaret
