#pragma once

#include <QWidget>

namespace lumaret {

// The whole-book download bar: a line 5 high across the view showing the download's share done.
class FullBookDownloadBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 5;

    explicit FullBookDownloadBar(QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return _progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _progress = 0.0;
};

} // namespace lumaret
