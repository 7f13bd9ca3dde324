#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

// The sign-outs under way. A sign-in waits until none is: one that went on past the sign-in would
// delete the tokens it stored and send its user to the login page.
class SignOutGate : public QObject {
    Q_OBJECT
public:
    // Counts a sign-out as running until the returned object is dropped.
    std::shared_ptr<void> enter();
    bool isOpen() const { return _running == 0; }
    // Completes once no sign-out runs (at once when none does).
    QCoro::Task<> waitUntilOpen();

signals:
    void opened();

private:
    int _running = 0;
};

} // namespace lumaret
