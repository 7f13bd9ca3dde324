#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumaret {

class BookReaderController;
class ReaderSpinner;

// What the reading page shows until the book's page map is known: a pulsing book, a spinning
// ring, the title and the live progress of the page-map reading ("Preparing content (12/350)",
// else "Opening book..."), on a very dark grey, with a round back button in the top-left corner.
class ReaderLoadingView : public QWidget {
    Q_OBJECT
public:
    // Watches the controller without owning it and copes with its going first; the pulse runs from
    // 1.0 to 1.25 and back every second.
    ReaderLoadingView(BookReaderController& controller, QWidget* parent = nullptr);

    QString progressText() const;
    bool showsProgressBar() const;
    QPushButton* backButton() const { return _back; }
    // The pulse's scale now (1.0 .. 1.25).
    double pulseScale() const { return _pulseScale; }

signals:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _refreshProgress();

    QPointer<BookReaderController> _controller;
    QVariantAnimation _pulse;
    double _pulseScale = 1.0;
    QWidget* _pulseArea = nullptr;
    ReaderSpinner* _spinner = nullptr;
    QLabel* _title = nullptr;
    QProgressBar* _bar = nullptr;
    QLabel* _progress = nullptr;
    QPushButton* _back = nullptr;
};

} // namespace lumaret
