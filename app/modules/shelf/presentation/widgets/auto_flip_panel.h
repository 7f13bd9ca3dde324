#pragma once

#include <QAbstractButton>
#include <QWidget>

class QToolButton;

namespace lumaret {

// A small on/off switch: a rounded track with a knob, blue accent when on.
class ReaderSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ReaderSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The auto-flip card under the top bar: a white card 280 wide (radius 16, light grey border, soft
// shadow) with its title and a close button, a divider, and the switch that turns automatic page
// flipping on and off. The interval is fixed and not shown.
class AutoFlipPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    explicit AutoFlipPanel(QWidget* parent = nullptr);

    // Shows the state without reporting it back.
    void setAutoFlipEnabled(bool on);
    bool isAutoFlipEnabled() const;
    ReaderSwitch* autoFlipSwitch() const { return _switch; }
    QToolButton* closeButton() const { return _close; }

signals:
    void closeRequested();
    // The user moved the switch.
    void autoFlipToggled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReaderSwitch* _switch = nullptr;
    QToolButton* _close = nullptr;
};

} // namespace lumaret
