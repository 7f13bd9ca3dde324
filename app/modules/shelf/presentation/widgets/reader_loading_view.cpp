/*
 * Shows the screen seen while a book opens. It has a dark background, a pulsing book, a turning
 * ring, the book's title, a progress bar with text, and a back button that emits backRequested.
 * The pulse animation plays forward and back and writes _pulseScale, which PulseArea reads by
 * reference on each paint. Progress follows the controller's parsedPageCount and
 * manifestPageCount, and also the language when a LocalizationService is registered.
 */
#include "modules/shelf/presentation/widgets/reader_loading_view.h"

#include "core/localization/localization_service.h"
#include "core/localization/tr_key.h"
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/widgets/reader_icons.h"
#include "shared/widgets/line_icon.h"

#include "platform/registry/registry.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lumaret {

namespace {
const QColor kBackground(0x21, 0x21, 0x21);
const QColor kBlueAccent(0x44, 0x8A, 0xFF);
} // namespace

// The indeterminate ring: 40 by 40, a line 3 wide, turning once a second.
class ReaderSpinner : public QWidget {
public:
    explicit ReaderSpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(40, 40);
        // 14 degrees every 40 ms is 350 degrees a second; the modulo keeps the angle between 0 and
        // 359.
        _timer.setInterval(40);
        connect(&_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 14) % 360;
            update();
        });
        _timer.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kBlueAccent, 3, Qt::SolidLine, Qt::RoundCap));
        // Inset by 1.5, half the pen, inside the 40-pixel box. The arc is 100 degrees long, and
        // the negated angle makes it turn clockwise.
        p.drawArc(QRectF(1.5, 1.5, 37, 37), -_angle * 16, 100 * 16);
    }

private:
    QTimer _timer;
    int _angle = 0;
};

namespace {
// The pulsing circle with its book: faint blue accent behind a blue-accent book of 64.
class PulseArea : public QWidget {
public:
    // Keeps a reference to the view's scale, so each animation step needs only an update(), not a
    // new value.
    PulseArea(const double& scale, QWidget* parent) : QWidget(parent), _scale(scale) {
        setFixedSize(150, 150);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre, so the scale grows around it. The 56-pixel radius
        // becomes 70 at 1.25, inside the 75-pixel half of the widget.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(_scale, _scale);
        p.setPen(Qt::NoPen);
        // The accent colour at alpha 38 of 255.
        p.setBrush(QColor(kBlueAccent.red(), kBlueAccent.green(), kBlueAccent.blue(), 38));
        p.drawEllipse(QPointF(0, 0), 56, 56);
        LineIcon::make(QStringLiteral("book"), kBlueAccent, 64).paint(&p, QRect(-32, -32, 64, 64));
    }

private:
    const double& _scale;
};
} // namespace

ReaderLoadingView::ReaderLoadingView(BookReaderController& controller, QWidget* parent)
    : QWidget(parent), _controller(&controller) {
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);

    _pulseArea = new PulseArea(_pulseScale, this);
    column->addWidget(_pulseArea, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    _spinner = new ReaderSpinner(this);
    column->addWidget(_spinner, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    _title = new QLabel(controller.book.title(), this);
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    _title->setFixedWidth(560);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _title->setStyleSheet(QStringLiteral("color: white;"));
    // At most two lines, the rest cut with an ellipsis.
    const QFontMetrics metrics(titleFont);
    const QString elided = metrics.elidedText(controller.book.title(), Qt::ElideRight, 2 * 520);
    _title->setText(elided);
    _title->setMaximumHeight(metrics.lineSpacing() * 2 + 4);
    column->addWidget(_title, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    _bar = new QProgressBar(this);
    _bar->setFixedSize(220, 6);
    _bar->setTextVisible(false);
    _bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255,255,255,40); border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: #448AFF; border-radius: 3px; }"));
    column->addWidget(_bar, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    _progress = new QLabel(this);
    _progress->setAlignment(Qt::AlignCenter);
    _progress->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180); font-size: 14px;"));
    column->addWidget(_progress, 0, Qt::AlignHCenter);
    column->addStretch(1);

    _back = new QPushButton(this);
    _back->setFixedSize(44, 44);
    _back->setCursor(Qt::PointingHandCursor);
    _back->setIcon(ReaderIcons::make(QStringLiteral("arrow_back"), Qt::white, 20));
    _back->setIconSize(QSize(20, 20));
    _back->setStyleSheet(
        QStringLiteral("QPushButton { background: rgba(255,255,255,30); border: none; border-radius: 22px; }"
                       "QPushButton:hover { background: rgba(255,255,255,60); }"));
    // The button is not in the layout. resizeEvent puts it back at 16, 16 and raises it above the
    // laid-out children.
    _back->move(16, 16);
    connect(_back, &QPushButton::clicked, this, &ReaderLoadingView::backRequested);

    _pulse.setStartValue(1.0);
    _pulse.setEndValue(1.25);
    _pulse.setDuration(1000);
    _pulse.setEasingCurve(QEasingCurve::InOutCubic);
    // Each value is stored, and only the pulse area repaints.
    connect(&_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _pulseScale = v.toDouble();
        _pulseArea->update();
    });
    // Forward, then backward, for as long as the view lives.
    connect(&_pulse, &QVariantAnimation::finished, this, [this] {
        _pulse.setDirection(_pulse.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                              : QAbstractAnimation::Forward);
        _pulse.start();
    });
    _pulse.start();

    controller.parsedPageCount.subscribe(this, [this](int) { _refreshProgress(); });
    controller.manifestPageCount.subscribe(this, [this](int) { _refreshProgress(); });
    // Without a registered LocalizationService, the text only changes when the counts do.
    if (Registry::instance().isRegistered<LocalizationService>())
        connect(&registered<LocalizationService>(), &LocalizationService::languageChanged, this,
                [this] { _refreshProgress(); });
    // Fills the bar and text at once, before any count changes.
    _refreshProgress();
}

QString ReaderLoadingView::progressText() const {
    return _progress->text();
}

bool ReaderLoadingView::showsProgressBar() const {
    // isHidden, not isVisible, so the answer does not depend on whether the view itself is shown.
    return !_bar->isHidden();
}

void ReaderLoadingView::_refreshProgress() {
    // The controller may go before the view (the reader page is deleted later than its route);
    // the last text stays.
    if (!_controller)
        return;
    const int total = _controller->manifestPageCount.value();
    const int parsed = _controller->parsedPageCount.value();
    // With a total of 0 the bar hides and the opening text shows. With 120 pages and 30 parsed,
    // the bar spans 0 to 120 at 30 and the text ends in (30/120). The bar is capped at the total,
    // but the text shows the raw parsed count.
    if (total > 0) {
        _bar->setVisible(true);
        _bar->setRange(0, total);
        _bar->setValue(std::min(parsed, total));
        _progress->setText(trKey(QStringLiteral("preparing_content")) +
                           QStringLiteral(" (%1/%2)").arg(parsed).arg(total));
    } else {
        _bar->setVisible(false);
        _progress->setText(trKey(QStringLiteral("opening_book")));
    }
}

void ReaderLoadingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // autoFillBackground is off, so this fill is the only background.
    p.fillRect(rect(), kBackground);
}

void ReaderLoadingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _back->move(16, 16);
    _back->raise();
}

} // namespace lumaret
