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
// database. Lives while "/profile" is on the stack; each visit makes a new one.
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
    void onClose() override;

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

    std::unique_ptr<AuthRepository> repository;
    Rx<QString> userName{QStringLiteral("Guest User")};
    Rx<QString> email;
    Rx<QString> fullName;
    Rx<QString> userId;
    Rx<QMap<QString, QString>> deviceInfo;
    // Synchronisation runs started (the first and its one re-run at most).
    int syncRuns() const { return _syncRuns; }

private:
    void applyUser(const QJsonObject& user, bool fresh);
    QCoro::Task<> syncOnce(int previousShelfTotal);
    QCoro::Task<> writeRows(QJsonArray items);

    int _syncRuns = 0;
    bool _rerunScheduled = false;
    bool _closed = false;
};

} // namespace lumaret
