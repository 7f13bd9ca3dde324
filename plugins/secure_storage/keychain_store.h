#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace lumaret {

// The platform keychain (Secret Service on Linux, Credential Store on Windows) through QtKeychain,
// never falling back to a plain file. Every entry is kept under one service name. The names of the
// entries written (never their values) are listed in an index file, so that removeAll can find
// them: the keychain itself cannot list them.
class KeychainStore {
public:
    // indexPath: the file listing the entry names ("" puts it in the config location).
    explicit KeychainStore(QString service, QString indexPath = {});

    // Throw KeychainError.
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> write(QString key, QString value);
    QCoro::Task<> remove(QString key);
    // Removes every entry in the index; the first failure is thrown after trying them all.
    QCoro::Task<> removeAll();

    QStringList indexedKeys() const;

private:
    void setIndexed(const QString& key, bool present);

    QString _service;
    QString _indexPath;
};

} // namespace lumaret
