/*
 * Paints a faint blue track across the full width, then a solid fill whose width is the progress
 * clamped to 0..1.
 */
#include "modules/shelf/presentation/widgets/full_book_download_bar.h"

#include <QPainter>

#include <algorithm>

namespace lumaret {

FullBookDownloadBar::FullBookDownloadBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FullBookDownloadBar::setProgress(double progress) {
    _progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void FullBookDownloadBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x44, 0x8A, 0xFF, 60));
    // At width 400 and progress 0.25 the fill is 100 px wide.
    p.fillRect(QRectF(0, 0, width() * _progress, height()), QColor(0x44, 0x8A, 0xFF));
}

} // namespace lumaret
