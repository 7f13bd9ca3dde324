#pragma once

#include <QLabel>

namespace lumaret {

// The count over a side-menu tab's icon: white bold text on a red box with rounded corners. The
// box is drawn here: a style sheet's radius does not clip a label's own background.
class TabBadge : public QLabel {
public:
    static constexpr qreal kCornerRadius = 10;
    static inline const QColor kColour{0xF4, 0x43, 0x36};

    explicit TabBadge(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumaret
