/*
 * Gives the button a zero-margin layout of its own with a centred ring in it. The ring stays
 * hidden until setLoading shows it and clears the label; when loading ends, the label comes back
 * from the caller's argument.
 */
#include "shared/widgets/loading_button.h"

#include "shared/widgets/progress_ring.h"
#include <QHBoxLayout>

namespace lumaret {

LoadingButton::LoadingButton(int height, int indicatorSize, QWidget* parent) : QPushButton(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto* inside = new QHBoxLayout(this);
    inside->setContentsMargins(0, 0, 0, 0);
    _progress = new ProgressRing(indicatorSize, 2, Qt::white, this);
    _progress->setObjectName(QStringLiteral("progress"));
    _progress->hide();
    inside->addWidget(_progress, 0, Qt::AlignCenter);
}

void LoadingButton::setLoading(bool loading, const QString& label) {
    setEnabled(!loading);
    // The label is passed in on each call because loading clears the text.
    setText(loading ? QString() : label);
    _progress->setVisible(loading);
}

} // namespace lumaret
