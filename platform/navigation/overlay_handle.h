#pragma once

#include "platform/navigation/pending_result.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace lumaret {

class OverlayLayer;

// One open dialog or bottom sheet. Made by NavigationService; it deletes itself (deleteLater)
// once finished, so keep it in a QPointer or await dialogResult(handle).
class OverlayHandle : public QObject {
    Q_OBJECT
public:
    // Closes the overlay with a result; only the first close counts.
    void close(const QVariant& result = {});
    bool isOpen() const { return !_result->isDone(); }
    // The content widget (null once the overlay is gone).
    QWidget* content() const { return _content.data(); }
    // The barrier widget that holds the content (null once closed).
    QWidget* layer() const;
    std::shared_ptr<PendingResult> pendingResult() const { return _result; }

signals:
    void finished(const QVariant& result);

private:
    friend class NavigationService;
    friend class OverlayLayer;
    OverlayHandle(OverlayLayer* layer, QWidget* content, QObject* parent);
    void layerDestroyed();

    QPointer<OverlayLayer> _layer;
    QPointer<QWidget> _content;
    std::shared_ptr<PendingResult> _result = std::make_shared<PendingResult>();
};

} // namespace lumaret
