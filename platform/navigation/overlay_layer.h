#pragma once

#include <QPointer>
#include <QWidget>

namespace lumaret {

class OverlayHandle;

// The barrier of one dialog or bottom sheet: fills the root window with a dim veil, swallows
// clicks meant for the page below and holds the content, centred (dialog) or anchored to the
// bottom edge (bottom sheet). Dialog content paints its own card; a bottom sheet gets a white
// surface with rounded top corners behind its content.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Dialog, BottomSheet };
    static constexpr QRgb kBarrierColor = qRgba(0, 0, 0, 0x8A);

    // Takes ownership of content.
    OverlayLayer(Kind kind, QWidget* content, bool barrierDismissible, QWidget* parent);
    ~OverlayLayer() override;

    void setHandle(OverlayHandle* handle) { _handle = handle; }
    void detachHandle() { _handle = nullptr; }
    Kind kind() const { return _kind; }
    bool barrierDismissible() const { return _dismissible; }
    // Re-places the content for the current size of the layer. Runs again whenever the content's
    // layout asks for another size (a dialog whose text grew), so the content follows what it
    // holds, never beyond the window.
    void placeContent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void closeFromUser(bool barrier);

    Kind _kind;
    QPointer<QWidget> _content;
    QPointer<OverlayHandle> _handle;
    bool _dismissible;
};

} // namespace lumaret
