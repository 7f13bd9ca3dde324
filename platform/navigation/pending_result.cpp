#include "platform/navigation/pending_result.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace lumaret {

bool PendingResult::complete(const QVariant& result) {
    if (done_)
        return false;
    done_ = true;
    result_ = result;
    if (auto waiter = std::exchange(waiter_, {})) {
        // The lambda keeps this state alive until the waiter has read the result.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = shared_from_this(), waiter] { waiter.resume(); },
            Qt::QueuedConnection);
    }
    return true;
}

} // namespace lumaret
