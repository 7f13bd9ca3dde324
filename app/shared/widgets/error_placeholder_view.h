#pragma once

#include <QWidget>

namespace lumaret {

// Shown in place of a screen whose build failed: light grey with a red error icon in the centre.
class ErrorPlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit ErrorPlaceholderView(QWidget* parent = nullptr);
    static constexpr QRgb surfaceColor = 0xFFFAFAFA;
    static constexpr int iconSize = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumaret
