/*
 * Wraps QtKeychain jobs in coroutines and keeps the names of written entries in an index file, one
 * name per line. Each operation builds a job, awaits its finished signal, maps any keychain error
 * to a channel error code and throws it as KeychainError. write and remove then update the index,
 * and removeAll reads it to know which entries to delete.
 */
#include "keychain_store.h"

#include "keychain_error.h"
#include "lumaret/plugins/secure_storage_channel.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace lumaret {

namespace {
// Frees a job with deleteLater, which hands the deletion to the event loop.
struct LaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};
template <class J> using JobPtr = std::unique_ptr<J, LaterDeleter>;

template <class J> JobPtr<J> makeJob(const QString& service, const QString& key) {
    JobPtr<J> job(new J(service));
    // With auto-delete off the job outlives its finished signal, so error() and textData() can
    // still be read after run returns.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QString codeOf(QKeychain::Error error) {
    // For example AccessDeniedByUser becomes "access_denied", and any unlisted error becomes
    // "failed". read and remove handle EntryNotFound before they reach this.
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return QString::fromLatin1(secure_storage::kErrorUnavailable);
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return QString::fromLatin1(secure_storage::kErrorAccessDenied);
    default:
        return QString::fromLatin1(secure_storage::kErrorFailed);
    }
}

QCoro::Task<> run(QKeychain::Job* job) {
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const QKeychain::Job& job) {
    throw KeychainError(codeOf(job.error()), job.errorString());
}
} // namespace

KeychainStore::KeychainStore(QString service, QString indexPath)
    : _service(std::move(service)), _indexPath(std::move(indexPath)) {
    // An empty path puts the index at secure_storage_keys.txt in the application's writable config
    // location.
    if (_indexPath.isEmpty())
        _indexPath = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                     QStringLiteral("/secure_storage_keys.txt");
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    // A missing entry is an ordinary absent value, not an error.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail(*job);
    // The index changes only after the keychain has accepted the write.
    setIndexed(key, true);
}

QCoro::Task<> KeychainStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    // Deleting an absent entry succeeds and still drops the name from the index.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job);
    setIndexed(key, false);
}

QCoro::Task<> KeychainStore::removeAll() {
    std::optional<KeychainError> first;
    // The list is a copy, so remove rewriting the index does not disturb the loop. If the second
    // of three keys fails, the third is still tried and the second key's error is thrown at the
    // end.
    for (const QString& key : indexedKeys()) {
        try {
            co_await remove(key);
        } catch (const KeychainError& e) {
            if (!first)
                first = e;
        }
    }
    if (first)
        throw *first;
}

QStringList KeychainStore::indexedKeys() const {
    QFile file(_indexPath);
    // No index file yet means no keys.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString key = QString::fromUtf8(line).trimmed();
        // Blank lines and repeats are skipped, so "a\n\nb\na" reads as [a, b].
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

void KeychainStore::setIndexed(const QString& key, bool present) {
    QStringList keys = indexedKeys();
    // When the key is already in the wanted state, the file is left untouched.
    if (keys.contains(key) == present)
        return;
    if (present)
        keys.append(key);
    else
        keys.removeAll(key);
    // Best effort: an index that could not be saved only means removeAll misses that entry.
    QDir().mkpath(QFileInfo(_indexPath).absolutePath());
    // QSaveFile writes to a temporary file and replaces the index only on commit, so a failed save
    // leaves the old index intact.
    QSaveFile file(_indexPath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(keys.join(QLatin1Char('\n')).toUtf8());
        if (file.commit())
            return;
    }
    qWarning().noquote() << "secure storage: the key index could not be saved:" << file.errorString();
}

} // namespace lumaret
