#include "shared/widgets/loading_button.h"

#include <QHBoxLayout>
#include <QProgressBar>

namespace lumaret {

LoadingButton::LoadingButton(int height, int indicatorSize, QWidget* parent) : QPushButton(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto* inside = new QHBoxLayout(this);
    inside->setContentsMargins(0, 0, 0, 0);
    _progress = new QProgressBar(this);
    _progress->setObjectName(QStringLiteral("progress"));
    _progress->setRange(0, 0); // busy
    _progress->setTextVisible(false);
    _progress->setFixedSize(indicatorSize, indicatorSize);
    _progress->setStyleSheet(QStringLiteral("QProgressBar { border: 2px solid white; border-radius: %1px; }"
                                            "QProgressBar::chunk { background: white; }")
                                 .arg(indicatorSize / 2));
    _progress->hide();
    inside->addWidget(_progress, 0, Qt::AlignCenter);
}

void LoadingButton::setLoading(bool loading, const QString& label) {
    setEnabled(!loading);
    setText(loading ? QString() : label);
    _progress->setVisible(loading);
}

} // namespace lumaret
