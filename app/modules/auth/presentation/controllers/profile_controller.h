#pragma once

#include "modules/auth/data/repositories/auth_repository.h"
#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace lumaret {

// The profile screen's state: the account's name and address (the stored copy first, then a
// fresh one), this machine's device card, and the account's e-books written into the cached-books
// database. Lives while "/profile" is on the stack; each visit makes a new one. The e-books'
// synchronisation, with its re-run, is the user's and not the page's: it goes on to its rows when
// the page is left, and ends with the session.
class ProfileController : public QObject, public Controller {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRerunDelay{1000};
    static constexpr int kSmallShelf = 10;

    explicit ProfileController(std::unique_ptr<AuthRepository> repository);
    ~ProfileController() override;

    // The registered instance (throws RegistryError when "/profile" has not bound it).
    static ProfileController& to();
    // The placeholder address shown before a profile is known (setting "profileEmailPlaceholder").
    static QString placeholderEmail();

    // Starts the profile load, the synchronisation and the device information, in this order,
    // without waiting for one before the next.
    void onInit() override;

    // Deletes the account and signs out, or reports why not; never fails towards the caller.
    QCoro::Task<> deleteUserAccount();

    // Each step on its own (the start sequence runs them; tests await them).
    QCoro::Task<> loadUserProfile();
    QCoro::Task<> syncAndLoadBooks();
    QCoro::Task<> loadDeviceInfo();

    // The columns the synchronisation writes for an e-book item (its nested record's code
    // non-empty). A book that already has a row gets only its product id, title, cover address,
    // shelf flag, device and user: the download mark, page count, download time, last access and
    // reading figures stay, so a profile visit neither re-downloads the book nor moves it in the
    // cache's least-recently-used order. (The table's required size and last access are written
    // back as `existing` holds them: an insert must carry them even when it ends as an update.)
    static QVariantMap cachedRowFor(const QJsonObject& book, bool shelved, const QString& deviceId,
                                    const QString& userId, qint64 nowMs, const QVariantMap& existing);

    // Shared with a synchronisation under way, which may outlive the page.
    std::shared_ptr<AuthRepository> repository;
    Rx<QString> userName{QStringLiteral("Guest User")};
    Rx<QString> email;
    Rx<QString> fullName;
    Rx<QString> userId;
    Rx<QMap<QString, QString>> deviceInfo;
    // Synchronisation runs started (the first and its one re-run at most).
    int syncRuns() const { return _sync->runs; }

private:
    // What a synchronisation reads and counts, held by it as well as by the controller, so that
    // it reaches nothing of a page that has gone.
    struct SyncState {
        std::shared_ptr<AuthRepository> repository;
        QString userId; // the controller's, as it was last set
        int runs = 0;
        bool rerunScheduled = false;
    };

    void applyUser(const QJsonObject& user, bool fresh);
    // One run; `session` is the sign-in it runs for (its re-run ends when that one has).
    static QCoro::Task<> syncOnce(std::shared_ptr<SyncState> state, int previousShelfTotal, quint64 session);

    std::shared_ptr<SyncState> _sync = std::make_shared<SyncState>();
};

} // namespace lumaret
