#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace lumaret {

namespace detail {
// The shared state behind copies of one CancelToken.
class CancelState : public QObject {
    Q_OBJECT
public:
    bool cancelled = false;
    QString reason;
signals:
    void cancelRequested();
};
} // namespace detail

// Cancels the requests it was given to. Copies share one state: cancelling any copy cancels every
// request that holds one; a request started with an already cancelled token fails at once.
// Requests fail with HttpException of type Cancel.
class CancelToken {
public:
    CancelToken();

    void cancel(const QString& reason = {});
    bool isCancelled() const;
    QString reason() const;

    // For the client: the object whose cancelRequested() signal fires once on cancel.
    detail::CancelState* state() const { return _state.get(); }

private:
    std::shared_ptr<detail::CancelState> _state;
};

} // namespace lumaret
