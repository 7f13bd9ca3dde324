#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QSlider;
class QToolButton;

namespace lumaret {

class BookReaderController;
class HighlightSession;
class OverlayHandle;

// The highlight toolbar: a bottom sheet with the pen, the eraser and the clear-page buttons, the
// five pen colours and the pen width (5 to 30 in steps of 5). Pen and eraser stay on once chosen
// until the reading page closes. Nothing in the reading screen opens it in this version of the
// app; the strokes it makes are painted by HighlightLayer.
class HighlightToolbar : public QWidget {
    Q_OBJECT
public:
    // Opens the sheet for the page being read (the page the clear button empties). hideControls
    // runs when pen mode is chosen, to hide the reading controls.
    static OverlayHandle* open(BookReaderController& reader, HighlightSession& session,
                               std::function<void()> hideControls = {});
    // Asks the shared delete confirmation for "Highlights"; only on confirm deletes the page's
    // rows and empties its list.
    static QCoro::Task<> clearPage(BookReaderController& reader, int page);

    HighlightToolbar(BookReaderController& reader, HighlightSession& session, int page,
                     std::function<void()> hideControls, QWidget* parent = nullptr);

    QToolButton* penButton() const { return _pen; }
    QToolButton* eraserButton() const { return _eraser; }
    QToolButton* clearButton() const { return _clear; }
    QList<QToolButton*> colorButtons() const { return _colors; }
    QLabel* widthLabel() const { return _widthLabel; }
    QSlider* widthSlider() const { return _slider; }

signals:
    void closeRequested();

private:
    void _refresh();

    QPointer<BookReaderController> _reader;
    QPointer<HighlightSession> _session;
    const int _page;
    std::function<void()> _hideControls;
    QToolButton* _pen = nullptr;
    QToolButton* _eraser = nullptr;
    QToolButton* _clear = nullptr;
    QList<QToolButton*> _colors;
    QLabel* _widthLabel = nullptr;
    QSlider* _slider = nullptr;
};

} // namespace lumaret
