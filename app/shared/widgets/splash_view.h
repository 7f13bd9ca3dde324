#pragma once

#include <QWidget>

namespace lumaret {

// The first thing on screen: white, with a centred circular progress indicator.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(QWidget* parent = nullptr);
    static constexpr QRgb indicatorColor = 0xFF5A7EBA;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _angle = 0;
    int _timerId = 0;
};

} // namespace lumaret
