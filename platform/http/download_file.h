#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace lumaret {

// Where a download's body goes on its way to the file: a scratch file beside the target, named
// after it and keeping its extension ("dir/name.ext" → "dir/name.~1a2b3c4d.ext", so whoever
// sweeps leftovers by extension also finds those of an interrupted run), renamed onto the target
// only once the whole body is there. A plain file without a flush to the disk: downloads are
// caches that can be fetched again, and a sync per file costs more than a small transfer.
// The scratch file is removed unless commit() succeeded. In place, the target is a new name that
// nobody else uses meanwhile: it is written directly (no scratch file, no rename), and removed
// unless commit() succeeded.
class DownloadFile {
public:
    explicit DownloadFile(QString targetPath, bool inPlace = false);
    // The target a scratch file name stands for ("name.~1a2b3c4d.ext" → "name.ext"), or an empty
    // text when `fileName` is not a scratch name.
    static QString targetNameOf(const QString& fileName);
    // What a failed write is told as, from the file's error and the system's text for it.
    static QString describeWriteError(QFileDevice::FileError error, const QString& systemText);

    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    bool open();
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    // Puts the file at the target path, replacing what was there.
    bool commit();
    // Removes the scratch file; nothing appears at the target.
    void discard();

    QString errorString() const { return _error; }
    qint64 size() const { return _size; }
    // The first and the last bytes written (up to `keep` each).
    const QByteArray& head() const { return _head; }
    const QByteArray& tail() const { return _tail; }

private:
    void keepEnds(const char* data, qint64 size);

    QString _targetPath;
    bool _inPlace = false;
    std::unique_ptr<QFile> _file;
    QString _error;
    qint64 _size = 0;
    QByteArray _head;
    QByteArray _tail;
};

} // namespace lumaret
