/*
 * Child-process side of the kill driver: each scenario does real work through the product's
 * classes and prints lines to stdout. It prints "ready" once set up, "ack …" after each step has
 * completed, and "error …" on failure. The driver times its kill from "ready" and counts only
 * acknowledged steps. run picks the scenario by name; nextStart does what the app's next start
 * does to the folders and reopens both databases.
 */
#include "tests/kill/kill_workload.h"

#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/providers/note_database.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/video_player/data/services/free_epub_files.h"
#include "modules/video_player/presentation/controllers/ziduvar_az_uve_rod_controller.h"
#include "tests/support/await.h"

#include <QDateTime>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace lumaret::killtest {

namespace {

// Each line is flushed at once because the driver reads lines while the child runs, and a SIGKILL
// gives no chance to flush buffered output.
void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Fixed values for the service's two sources; the device id matches the one in the driver's
// comparison fetches.
BookDownloadService::Sources sources() {
    return {[]() -> QCoro::Task<qint64> { co_return 0; },
            []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-kill"); }};
}

// Page 7 gives ".0007_B.jpg", the same name the driver builds for its expected files.
QString pageImage(int page) {
    return QStringLiteral(".%1_B.jpg").arg(page, 4, 10, QLatin1Char('0'));
}

// `left` drops whether or not the download produced a path, so the wait ends even when downloads
// fail. Only successful ones are acknowledged.
QCoro::Task<> fetchOne(BookDownloadService& service, QString book, QString file, int& left) {
    auto fetching = service.getOrDownloadFile(book, file, {}, DownloadPriority::normal);
    const DownloadResult result = co_await std::move(fetching);
    if (result.path)
        say(QStringLiteral("ack ") + file);
    --left;
}

// The manifest and the first `files` page images, all queued at once as the reader's
// whole-book download does: the queue runs two at a time.
int queueDownloads(const QString& book, int files) {
    BookDownloadService service(sources());
    // `files` counts the manifest too: 40 gives pages.xml plus pages 1 to 39.
    QStringList names{QStringLiteral("pages.xml")};
    for (int page = 1; page < files; ++page)
        names.append(pageImage(page));
    int left = static_cast<int>(names.size());
    // The tasks are kept in the vector so they stay alive while the loop below spins.
    std::vector<QCoro::Task<>> running;
    say(QStringLiteral("ready"));
    for (const QString& name : names)
        running.push_back(fetchOne(service, book, name, left));
    // Waits at most 120 s; any download still unfinished by then makes the exit status 1.
    test::spinUntil([&left] { return left == 0; }, 120000);
    return left == 0 ? 0 : 1;
}

int wholeBook(const QString& book) {
    BookDownloadService service(sources());
    say(QStringLiteral("ready"));
    // The book is acknowledged only once both the download and the extraction have returned
    // success.
    const bool ok = test::await(
        service.downloadAndExtractBookZip(book, QStringLiteral("dev-kill"), {}, QStringLiteral("u-kill")));
    if (ok)
        say(QStringLiteral("ack ") + book);
    return ok ? 0 : 1;
}

int freeEpub(const QString& book) {
    ZiduvarAzUveRodController controller(QJsonObject{{QStringLiteral("f10"), book}});
    say(QStringLiteral("ready"));
    test::await(controller.initializeEpubController());
    // Failure shows up in errorMessage rather than in the awaited result.
    if (!controller.errorMessage.value().isEmpty()) {
        say(QStringLiteral("error ") + controller.errorMessage.value());
        return 1;
    }
    say(QStringLiteral("ack ") + book);
    return 0;
}

// Rows written one after another, each acknowledged once its write has returned.
int databaseWrites(const QString& prefix, int rows) {
    CachedBookDatabase books;
    NoteDatabase notes;
    say(QStringLiteral("ready"));
    // Each row is acknowledged only after its awaited write has returned, so every "ack" line
    // names a row that must survive a kill.
    for (int i = 0; i < rows; ++i) {
        const QString id = prefix + QString::number(i);
        test::await(books.insertOrUpdateBook(
            {{QStringLiteral("id"), id},
             {QStringLiteral("title"), QStringLiteral("Kill ") + id},
             {QStringLiteral("sizeMB"), 0.0},
             {QStringLiteral("last_accessed"), QDateTime::currentMSecsSinceEpoch()}}));
        say(QStringLiteral("ack book ") + id);
        // The note's text is "note " plus the id, which the driver keeps as the value to find in
        // the content column; notes are filed under the prefix, which is the "K" that nextStart
        // reads back.
        test::await(notes.insertNote(prefix, i, QStringLiteral("note ") + id));
        say(QStringLiteral("ack note ") + id);
    }
    return 0;
}

} // namespace

// Exit status 1 for a caught exception and 2 for an unknown scenario name.
int KillWorkload::run(const QString& scenario, const QString& book, int files) {
    try {
        if (scenario == QLatin1String("queue"))
            return queueDownloads(book, files);
        if (scenario == QLatin1String("unpack"))
            return wholeBook(book);
        if (scenario == QLatin1String("epub"))
            return freeEpub(book);
        if (scenario == QLatin1String("db"))
            return databaseWrites(book, files);
    } catch (const std::exception& e) {
        say(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        return 1;
    }
    say(QStringLiteral("error unknown scenario ") + scenario);
    return 2;
}

// The printed row counts are informational; the driver checks only the exit status, which is 3
// after an exception.
int KillWorkload::nextStart() {
    try {
        // What the app's next start does to the two folders: the shelf's warm-up of the cache and
        // the start-up's sweep of the free-EPUB folder.
        test::await(BookDownloadService::warmUpCache());
        FreeEpubFiles::sweepLeftovers();
        CachedBookDatabase books;
        const QList<CachedBookRow> rows = test::await(books.getAllBooks());
        say(QStringLiteral("rows cached_books ") + QString::number(rows.size()));
        NoteDatabase notes;
        const QList<NoteRow> written = test::await(notes.getNotesForBook(QStringLiteral("K")));
        say(QStringLiteral("rows notes ") + QString::number(written.size()));
    } catch (const std::exception& e) {
        say(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        return 3;
    }
    return 0;
}

} // namespace lumaret::killtest
