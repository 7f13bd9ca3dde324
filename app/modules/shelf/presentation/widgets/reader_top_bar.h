#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace lumaret {

// The reading view's top bar, 56 high on white at 0.9 opacity: the back button, the book's title
// and the actions (video autoplay, auto-flip, and on a book that is not landscape-locked the note,
// side-menu and bookmark buttons). The actions shrink together when the bar is too narrow for them.
// What a button starts is the reading page's.
class ReaderTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    ReaderTopBar(const QString& title, bool landscapeLocked, QWidget* parent = nullptr);

    void setVideoAutoplay(bool on);
    void setAutoFlipEnabled(bool on);
    void setBookmarked(bool bookmarked);

    QLabel* titleLabel() const { return _title; }
    QToolButton* backButton() const { return _back; }
    QToolButton* videoAutoplayButton() const { return _video; }
    QToolButton* autoFlipButton() const { return _autoFlip; }
    // Null on a landscape-locked book.
    QToolButton* noteButton() const { return _note; }
    QToolButton* sideMenuButton() const { return _sideMenu; }
    QToolButton* bookmarkButton() const { return _bookmark; }
    bool videoAutoplay() const { return _videoOn; }
    bool bookmarked() const { return _bookmarked; }

signals:
    void backRequested();
    void videoAutoplayPressed();
    void autoFlipPressed();
    void notePressed();
    void sideMenuPressed();
    void bookmarkPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* _button(const QString& tooltip);
    void _fitActions();

    QToolButton* _back = nullptr;
    QLabel* _title = nullptr;
    QWidget* _actions = nullptr;
    QToolButton* _video = nullptr;
    QToolButton* _autoFlip = nullptr;
    QToolButton* _note = nullptr;
    QToolButton* _sideMenu = nullptr;
    QToolButton* _bookmark = nullptr;
    bool _videoOn = true;
    bool _bookmarked = false;
    int _iconSize = 24;
};

} // namespace lumaret
