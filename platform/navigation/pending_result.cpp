#include "platform/navigation/pending_result.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace lumaret {

bool PendingResult::complete(const QVariant& result) {
    if (_done)
        return false;
    _done = true;
    _result = result;
    if (auto waiter = std::exchange(_waiter, {})) {
        // The lambda keeps this state alive until the waiter has read the result.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = shared_from_this(), waiter] { waiter.resume(); },
            Qt::QueuedConnection);
    }
    return true;
}

} // namespace lumaret
