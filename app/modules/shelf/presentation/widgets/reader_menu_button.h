#pragma once

#include "modules/shelf/presentation/widgets/reader_page_badges.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

namespace lumaret {

// Stands in for the controls while they are hidden: a round 44 × 44 menu button on black at 0.4
// opacity, and 8 px to its right a white pill with the badges of the page being read (nothing
// when the page has none). It fades in and out over 300 ms and lets pointers through while the
// controls are shown.
class ReaderMenuButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 44;

    explicit ReaderMenuButton(QWidget* parent = nullptr);

    void setBadges(QList<ReaderPageBadges::Kind> badges);
    const QList<ReaderPageBadges::Kind>& badges() const { return _badges; }
    // Shown: visible and taking taps; not shown: transparent and letting pointers through.
    void setShown(bool shown, bool animate = true);
    bool isShown() const { return _shown; }
    double opacity() const;
    QToolButton* button() const { return _button; }
    bool isPillVisible() const { return !_badges.isEmpty(); }

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _resize();

    QToolButton* _button = nullptr;
    QGraphicsOpacityEffect* _fade = nullptr;
    QPropertyAnimation* _fading = nullptr;
    QList<ReaderPageBadges::Kind> _badges;
    bool _shown = false;
};

} // namespace lumaret
