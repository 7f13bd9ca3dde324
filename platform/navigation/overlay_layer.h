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

    void setHandle(OverlayHandle* handle) { handle_ = handle; }
    void detachHandle() { handle_ = nullptr; }
    Kind kind() const { return kind_; }
    bool barrierDismissible() const { return dismissible_; }
    // Re-places the content for the current size of the layer.
    void placeContent();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void closeFromUser(bool barrier);

    Kind kind_;
    QPointer<QWidget> content_;
    QPointer<OverlayHandle> handle_;
    bool dismissible_;
};

} // namespace lumaret
