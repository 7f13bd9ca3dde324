#pragma once

#include <lumaret/engine.h>

#include <QWidget>

namespace lumaret {

// The engine's view: a plain top-level widget the application fills. It tells the engine when it
// has been painted (on screen or rendered while hidden), which drives the next-frame callback.
class EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QWidget* parent = nullptr);

    // Fires once, on the event loop, after the next paint (replacing an earlier callback).
    void setNextFrameCallback(LumaretVoidCallback callback, void* userData);
    // Produces a frame now, also while the view is hidden.
    void forceRedraw();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fireNextFrame();

    LumaretVoidCallback _frameCallback = nullptr;
    void* _frameUserData = nullptr;
    bool _fireQueued = false;
};

} // namespace lumaret
