#pragma once

#include "platform/observable/rx.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace lumaret {

class HttpClient;

// The state and the calls of one opening of the claim-a-book dialog: the user's code is claimed
// at the book service or, failing that, confirmed against the user's orders. Owned by its
// dialog (a child QObject) and never registered; a new opening starts with fresh state.
class ClaimBookController : public QObject {
    Q_OBJECT
public:
    explicit ClaimBookController(QObject* parent = nullptr);

    // Never throws: every failure ends in errorText and the dialog stays open for another try.
    // On success or verification emits claimed() (the dialog closes through it), shows the
    // success snack bar and reloads the shelf. isLoading is false again at the end.
    QCoro::Task<> claim(QString text);

    // The shelf reload after a claimed or verified code.
    static void reloadShelf();

    Rx<bool> isLoading{false};
    Rx<QString> errorText;

signals:
    void claimed();

private:
    enum class WalkOutcome { Verified, Unverified, NotFound };

    // The client of both calls: plain, without interceptors or token refresh.
    static HttpClient plainClient();
    // The snack bar message of a claimed code (the service's own, else the default one), or
    // nullopt when the code was not claimed for any reason.
    static QCoro::Task<std::optional<QString>> claimCode(QString code, QString authorization);
    // Whether a look-up item confirms the code: "สำเร็จ", no status text, or order kind 2.
    static bool isVerifiedItem(const QJsonObject& item);
    static WalkOutcome walkItems(const QJsonValue& items, const QString& code);
    void finishClaimed(const QString& message);
};

} // namespace lumaret
