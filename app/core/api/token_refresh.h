#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

// One renewal of the access token with the stored refresh token. Requests of one session that
// fail with 401 while a renewal runs wait for that one instead of sending the same refresh token
// again (a service that accepts each refresh token once would refuse the second and sign the
// user out). A renewal belongs to the session that started it: answered after that session
// ended, it stores nothing.
class TokenRefresh : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Renewed,  // new tokens stored; `accessToken` holds the new one
        NoEffect, // answered with a success status other than 200 and 201: nothing changed
        Failed,   // refused, unreachable, malformed answer or the store failed
        Dropped,  // the session ended before the answer came: nothing stored
    };
    struct Outcome {
        Result result = Result::Failed;
        QString accessToken;
        bool ranHere = false; // false for the callers that joined a renewal already running
    };

    // Renews for the session `sessionId` (ApiSession::sessionId). Never throws.
    static QCoro::Task<Outcome> run(QString refreshToken, quint64 sessionId);

signals:
    void finished();

private:
    static QCoro::Task<Outcome> refreshOnce(QString refreshToken, quint64 sessionId);
    quint64 _sessionId = 0;
    Outcome _outcome;
    bool _done = false;
};

} // namespace lumaret
