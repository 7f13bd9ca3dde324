#pragma once

#include <QColor>
#include <QWidget>

namespace lumaret {

// The "sample book" label laid diagonally over a sample page (turned by -0.6 radian about its
// centre). It ignores taps, so the page under it still reacts.
class SampleWatermark : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int pixelSize = 10;
        QColor textColour = Qt::white;
        QColor boxColour = QColor(255, 0, 0, 64);
        int horizontalPadding = 6;
        int verticalPadding = 3;
        double letterSpacing = 0;
        bool shadow = false;
    };
    static constexpr double kAngleRadians = -0.6;

    SampleWatermark(Style style, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style _style;
    QString _text;
};

} // namespace lumaret
