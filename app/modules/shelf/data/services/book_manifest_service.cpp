#include "modules/shelf/data/services/book_manifest_service.h"

#include "modules/shelf/data/services/manifest_event_reader.h"
#include "modules/shelf/data/services/manifest_fast_scanner.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace lumaret {

namespace {

// A source that throws counts as one that has no file.
QCoro::Task<std::optional<QString>> fetchQuietly(BookFileFetch fetch, QString bookCode, QString fileName) {
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> fetched = fetch(bookCode, fileName);
        path = co_await std::move(fetched);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Manifest] fetch of" << fileName << "failed:" << e.what();
    }
    co_return path;
}

// Runs on the worker and never throws: the coroutine that waits for it has nothing to catch.
std::optional<ParseXmlResult> readManifestFile(const QString& path) {
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ManifestParseError("cannot read: " + file.errorString().toStdString());
        return BookManifestService::parseXmlInIsolate(file.readAll());
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Manifest] unreadable manifest" << path << "removed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[Manifest] unreadable manifest" << path << "removed";
    }
    return std::nullopt;
}

} // namespace

BookManifestService::BookManifestService(BookFileFetch fetch) : _fetch(std::move(fetch)) {}

QCoro::Task<std::optional<ParseXmlResult>> BookManifestService::loadAndParseManifest(QString bookCode) const {
    // The frame keeps its own copy: the service may be gone by the time a download finishes.
    const BookFileFetch fetch = _fetch;
    const QString names[] = {QStringLiteral("pages.xml"), bookCode + QStringLiteral(".xml")};
    std::optional<QString> path;
    for (const QString& name : names) {
        QCoro::Task<std::optional<QString>> fetched = fetchQuietly(fetch, bookCode, name);
        path = co_await std::move(fetched);
        if (path)
            break;
    }
    if (!path)
        co_return std::nullopt;
    const QString file = *path;
    QFuture<std::optional<ParseXmlResult>> reading =
        QtConcurrent::run([file] { return readManifestFile(file); });
    std::optional<ParseXmlResult> parsed = co_await reading;
    if (!parsed)
        QFile::remove(file); // so that the next request downloads it again
    co_return parsed;
}

ParseXmlResult BookManifestService::parseXmlInIsolate(const QByteArray& xmlBytes) {
    // Manifests of long books run to megabytes; the common plain form is read straight from the
    // bytes, any other well-formed document by expat, and only what expat cannot vouch for (a
    // broken document, declared entities, an encoding of its own) by the full reader, which then
    // gives the same answer or the exact error.
    if (std::optional<ParseXmlResult> scanned = ManifestFastScanner::scan(xmlBytes))
        return *std::move(scanned);
    if (std::optional<ParseXmlResult> read = ManifestEventReader::read(xmlBytes))
        return *std::move(read);
    return parseXmlWithReader(xmlBytes);
}

ParseXmlResult BookManifestService::parseXmlWithReader(const QByteArray& xmlBytes) {
    struct Capture {
        qsizetype depth; // element depth whose end closes the capture
        QString text;
        bool cover; // else the first page number of table `table`
        qint64 table;
    };
    // Per open element: the id of the Table2 it is (-1 otherwise) and whether it had an fpage.
    struct Open {
        qint64 table;
        bool hasPage;
    };

    QXmlStreamReader reader(xmlBytes);
    std::vector<Open> open;
    std::vector<Capture> captures;
    ParseXmlResult result;
    int counted = 0;
    qint64 tables = 0;
    qint64 lastTable = -1;
    bool anyTable = false;
    QString lastTablePage;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.name();
            if (name == u"Table2") {
                anyTable = true;
                lastTable = tables;
                lastTablePage.clear();
                open.push_back({tables++, false});
                break;
            }
            if (name == u"fpage" && !open.empty() && open.back().table >= 0 && !open.back().hasPage) {
                open.back().hasPage = true;
                ++counted;
                captures.push_back({static_cast<qsizetype>(open.size()), {}, false, open.back().table});
            } else if (name == u"fcover" && !result.coverFileName &&
                       std::none_of(captures.begin(), captures.end(),
                                    [](const Capture& c) { return c.cover; })) {
                captures.push_back({static_cast<qsizetype>(open.size()), {}, true, -1});
            }
            open.push_back({-1, false});
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            while (!captures.empty() && captures.back().depth == static_cast<qsizetype>(open.size())) {
                Capture done = std::move(captures.back());
                captures.pop_back();
                if (done.cover)
                    result.coverFileName = std::move(done.text);
                else if (done.table == lastTable)
                    lastTablePage = std::move(done.text);
            }
            break;
        case QXmlStreamReader::Characters:
            for (Capture& c : captures)
                c.text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw ManifestParseError(QStringLiteral("manifest is not well-formed at line %1: %2")
                                     .arg(reader.lineNumber())
                                     .arg(reader.errorString())
                                     .toStdString());

    int lastPage = 0;
    if (anyTable) {
        bool ok = false;
        lastPage = lastTablePage.trimmed().toInt(&ok);
        if (!ok)
            lastPage = 0;
    }
    result.totalPages = lastPage > 0 ? lastPage : counted;
    return result;
}

} // namespace lumaret
