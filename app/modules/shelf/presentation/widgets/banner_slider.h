#pragma once

#include <QDate>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QVariantAnimation;

namespace lumaret {

class ProgressRing;

// The carousel at the top of the home page: a drawn card announcing the month's new books, then
// the shipped banner images that could be loaded. It advances every 4 s (through the clock),
// shows a dot per page when there are several, and opens the digital-book web site when a page
// is tapped.
class BannerSlider : public QWidget {
    Q_OBJECT
public:
    explicit BannerSlider(bool isWide, QWidget* parent = nullptr);
    ~BannerSlider() override;

    // The candidate banners, in order.
    static QStringList bannerAssets() { return {QStringLiteral("assets/banner/banner.png")}; }
    static int pageHeight(bool isWide) { return isWide ? 260 : 145; }
    // The full name of `date`'s month in the UI language ("th" when none is set).
    static QString monthName(const QString& language, const QDate& date);

    bool isLoading() const { return _isLoading; }
    const QStringList& availableBanners() const { return _availableBanners; }
    int pageCount() const { return static_cast<int>(_availableBanners.size()) + 1; }
    int currentIndex() const { return _currentIndex; }
    bool showsDots() const { return !_isLoading && pageCount() > 1; }
    // The card's texts as shown now.
    QString titleText() const;
    QString subtitleText() const;
    QString monthLine() const;
    int titlePixelSize() const { return _isWide ? 32 : 22; }
    int monthPixelSize() const { return _isWide ? 18 : 14; }

    // A swipe to `index`: shown at once (animated) and stored as the current page.
    void showPage(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static QCoro::Task<> checkAvailableBanners(QPointer<BannerSlider> self, QStringList assets);
    static QCoro::Task<> runTimer(QPointer<BannerSlider> self, int pageCount);
    void finishLoading(QStringList available, std::vector<QImage> images);
    void tick(int pageCount);
    void animateTo(int index, int durationMs);
    void paintCard(QPainter& painter, const QRectF& box);
    QRectF pageBox(int index) const;

    bool _isWide;
    int _currentIndex = 0;
    bool _isLoading = true;
    ProgressRing* _loadingRing = nullptr;
    bool _timerRunning = false;
    QStringList _availableBanners;
    std::vector<QImage> _images;
    double _position = 0; // the page view's offset in pages
    double _dotPosition = 0;
    QVariantAnimation* _slide = nullptr;
    QVariantAnimation* _dots = nullptr;
    QPointF _pressAt;
    bool _pressed = false;
    double _dragStart = 0;
};

} // namespace lumaret
