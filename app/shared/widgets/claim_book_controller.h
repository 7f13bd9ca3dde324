#pragma once

#include "platform/observable/rx.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumaret {

class ClaimBookRepository;

// The state and the calls of one opening of the claim-a-book dialog: the user's code is claimed
// at the book service or, failing that, confirmed against the user's orders. Owned by its
// dialog (a child QObject) and never registered; a new opening starts with fresh state.
class ClaimBookController : public QObject {
    Q_OBJECT
public:
    // Without a repository it builds one over a new ClaimBookProvider.
    explicit ClaimBookController(QObject* parent = nullptr);
    ClaimBookController(std::unique_ptr<ClaimBookRepository> repository, QObject* parent);
    ~ClaimBookController() override;

    // Never throws: every failure ends in errorText and the dialog stays open for another try.
    // On success or verification emits claimed() (the dialog closes through it), shows the
    // success snack bar and reloads the shelf. isLoading is false again at the end.
    QCoro::Task<> claim(QString text);

    Rx<bool> isLoading{false};
    Rx<QString> errorText;

signals:
    void claimed();

private:
    enum class WalkOutcome { Verified, Unverified, NotFound };

    // The shelf reload after a claimed or verified code.
    static void reloadShelf();
    // The snack bar message of a claimed code (the service's own, else the default one), or
    // nullopt when the code was not claimed for any reason.
    QCoro::Task<std::optional<QString>> claimCode(QString code) const;
    // Whether a look-up item confirms the code: "สำเร็จ", no status text, or order kind 2.
    static bool isVerifiedItem(const QJsonObject& item);
    static WalkOutcome walkItems(const QJsonValue& items, const QString& code);
    void finishClaimed(const QString& message);

    std::unique_ptr<ClaimBookRepository> _repository;
};

} // namespace lumaret
