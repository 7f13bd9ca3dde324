#include "platform/http/download_file.h"

#include "platform/http/http_response.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace lumaret {

namespace {

QString scratchName(const QString& filePath) {
    const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = filePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype split = dot > slash + 1 ? dot : filePath.size();
    const QString mark = QStringLiteral(".~") + QString::number(QRandomGenerator::global()->generate(), 16);
    return filePath.left(split) + mark + filePath.mid(split);
}

} // namespace

DownloadFile::DownloadFile(QString targetPath, bool inPlace)
    : _targetPath(std::move(targetPath)), _inPlace(inPlace) {}

QString DownloadFile::targetNameOf(const QString& fileName) {
    static const QRegularExpression mark(QStringLiteral("^(.+)\\.~[0-9a-f]{1,8}(\\.[^.]*)?$"));
    const QRegularExpressionMatch match = mark.match(fileName);
    if (!match.hasMatch())
        return {};
    return match.captured(1) + match.captured(2);
}

QString DownloadFile::describeWriteError(QFileDevice::FileError error, const QString& systemText) {
    // Without an error of its own the file says "Unknown error", which tells nothing.
    if (error == QFileDevice::NoError || systemText.isEmpty())
        return QStringLiteral("the file could not be written in full");
    // The file system's way of saying that the disk has no room left.
    if (error == QFileDevice::ResourceError)
        return QStringLiteral("the disk is full (") + systemText + QLatin1Char(')');
    return systemText;
}

DownloadFile::~DownloadFile() {
    discard();
}

bool DownloadFile::open() {
    if (_inPlace) {
        // A file already there is someone else's: never written over, never removed.
        _file = std::make_unique<QFile>(_targetPath);
        if (_file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        _error = _file->errorString();
        _file.reset();
        return false;
    }
    // A name of our own rather than QTemporaryFile: that one's owner-only mode would differ from
    // every other file of the cache, and naming it afterwards costs more calls per download.
    for (int tries = 0; tries < 8; ++tries) {
        _file = std::make_unique<QFile>(scratchName(_targetPath));
        if (_file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        _error = _file->errorString();
        if (!_file->exists())
            break;
    }
    _file.reset();
    return false;
}

bool DownloadFile::write(const char* data, qint64 size) {
    if (!_file)
        return false;
    if (size <= 0)
        return true;
    // A write the disk cuts short reports no error; writing the rest again brings the reason.
    for (qint64 done = 0; done < size;) {
        const qint64 written = _file->write(data + done, size - done);
        if (written <= 0) {
            _error = describeWriteError(_file->error(), _file->errorString());
            return false;
        }
        done += written;
    }
    keepEnds(data, size);
    _size += size;
    return true;
}

void DownloadFile::keepEnds(const char* data, qint64 size) {
    const qsizetype keep = HttpResponse::kFileEndBytes;
    if (_head.size() < keep)
        _head.append(data, std::min<qsizetype>(size, keep - _head.size()));
    if (size >= keep) {
        _tail = QByteArray(data + size - keep, keep);
    } else {
        _tail.append(data, size);
        if (_tail.size() > keep)
            _tail.remove(0, _tail.size() - keep);
    }
}

bool DownloadFile::commit() {
    if (!_file)
        return false;
    if (!_file->flush()) {
        _error = describeWriteError(_file->error(), _file->errorString());
        discard();
        return false;
    }
    _file->close();
    if (_inPlace) {
        _file.reset();
        return true;
    }
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(_file->fileName().toStdU16String()),
                            std::filesystem::path(_targetPath.toStdU16String()), code);
    if (code) {
        _error = QString::fromStdString(code.message());
        discard();
        return false;
    }
    _file.reset();
    return true;
}

void DownloadFile::discard() {
    if (!_file)
        return;
    _file->close();
    _file->remove();
    _file.reset();
}

} // namespace lumaret
