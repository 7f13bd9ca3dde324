// Kills the app's work part-way, again and again, and checks what a crash or a power cut must
// never leave: a partial file under a final name, a leftover that outlives the next start, a
// database that does not open or lost a row it acknowledged.
//
//   lumaret-kill-driver [--rounds N] [--seed S] [--scenarios queue,unpack,epub,db] [--pages N]
//                       [--book-archive CODE]
//
// Each scenario runs in a child process (this program again, with --work) that does the real
// work through the product's classes against the sample service; the driver kills it with
// SIGKILL at a random moment of a run it timed beforehand, then starts the app's next start
// (--next-start: the warm-up sweep, the databases opened) and checks. The last line says what
// was found; the exit status is 0 only when nothing was.
#include "tests/kill/kill_checks.h"
#include "tests/kill/kill_workload.h"

#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/video_player/data/services/free_epub_files.h"
#include "tests/support/sample_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace lumaret;
using namespace lumaret::killtest;

namespace {

void report(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The child's lines: "ack <name>" for each completed step.
struct ChildRun {
    QStringList acked;
    QString output;
    bool finished = false; // ended on its own before the kill
    int exitCode = -1;
    qint64 ms = 0;
};

class Driver {
public:
    explicit Driver(QString program) : _program(std::move(program)) {}

    // Runs the child; kills it `killAfterMs` after it said "ready" (never, when negative).
    ChildRun run(const QStringList& args, qint64 killAfterMs) const {
        ChildRun out;
        QProcess child;
        // The children's logs are the product's debug lines; only their answers on stdout count.
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(_program, args);
        if (!child.waitForStarted(10000))
            return out;
        QElapsedTimer timer;
        bool ready = false;
        QByteArray pending;
        const auto take = [&] {
            pending += child.readAllStandardOutput();
            qsizetype newline = 0;
            while ((newline = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(newline));
                pending.remove(0, newline + 1);
                out.output += line + QLatin1Char('\n');
                if (line == QLatin1String("ready") && !ready) {
                    ready = true;
                    timer.start();
                } else if (line.startsWith(QLatin1String("ack "))) {
                    out.acked.append(line.mid(4));
                }
            }
        };
        for (;;) {
            child.waitForReadyRead(1);
            take();
            if (child.state() == QProcess::NotRunning)
                break;
            if (ready && killAfterMs >= 0 && timer.elapsed() >= killAfterMs) {
                child.kill(); // SIGKILL: no handler, no flush, no destructor runs
                child.waitForFinished(10000);
                take();
                out.ms = timer.elapsed();
                return out;
            }
        }
        take();
        out.finished = child.exitStatus() == QProcess::NormalExit;
        out.exitCode = child.exitCode();
        out.ms = ready ? timer.elapsed() : 0;
        return out;
    }

private:
    QString _program;
};

struct Scenario {
    QString name;
    QStringList workArgs;
    std::function<QHash<QString, QByteArray>()> expected; // final-name files and their bytes
    QString folder;                                       // where its final files lie
    std::function<void()> reset;                          // before each round: its files gone
};

} // namespace

int main(int argc, char** argv) {
    // Children and driver share one temporary home, set before anything resolves a location.
    const bool isChild =
        argc > 1 && (qstrcmp(argv[1], "--work") == 0 || qstrcmp(argv[1], "--next-start") == 0);
    std::unique_ptr<QTemporaryDir> home;
    if (!isChild) {
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumaret-kill-XXXXXX"));
        const QByteArray path = home->path().toUtf8();
        setenv("HOME", path.constData(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
        setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
        setenv("XDG_CACHE_HOME", (path + "/.cache").constData(), 1);
        setenv("XDG_DOCUMENTS_DIR", (path + "/Documents").constData(), 1);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("com.lumaret"));
    QCoreApplication::setApplicationName(QStringLiteral("lumaret"));

    if (isChild) {
        const QStringList args = app.arguments();
        if (args.value(1) == QLatin1String("--next-start"))
            return KillWorkload::nextStart();
        return KillWorkload::run(args.value(2), args.value(3), args.value(4).toInt());
    }

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption roundsOption("rounds", "Kills per scenario.", "N", "10");
    const QCommandLineOption seedOption("seed", "Random seed of the kill moments.", "S", "1");
    const QCommandLineOption scenariosOption("scenarios", "Comma-separated scenarios.", "LIST",
                                             "queue,unpack,epub,db");
    const QCommandLineOption pagesOption("pages", "Files of the queue scenario.", "N", "40");
    const QCommandLineOption archiveOption("book-archive", "Book unpacked whole.", "CODE", "RB1000");
    parser.addOptions({roundsOption, seedOption, scenariosOption, pagesOption, archiveOption});
    parser.process(app);
    const int rounds = parser.value(roundsOption).toInt();
    QRandomGenerator random(parser.value(seedOption).toUInt());

    test::SampleService server;
    if (!server.isRunning()) {
        report(QStringLiteral("kill driver: sample service did not start: ") + server.errorString());
        return 2;
    }
    const QString base = server.baseUrl();
    const QString settings = home->filePath(QStringLiteral("settings.json"));
    {
        QFile file(settings);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QJsonObject{{"fileServerUrl", base + "/files"},
                                             {"pageImageServerUrl", base + "/images"},
                                             {"archiveServerUrl", base + "/archive"}})
                       .toJson());
    }
    qputenv("LUMARET_SETTINGS", settings.toUtf8());

    const QString cache = BookCacheLocation::directory();
    const QString epubs = FreeEpubFiles::folder();
    const QString databases =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/databases");
    const int pages = parser.value(pagesOption).toInt();
    const QString queueBook = QStringLiteral("RB0300");
    const QString archiveBook = parser.value(archiveOption);
    const QString epubBook = QStringLiteral("EB1002");

    const auto fetch = [&server](const QString& path) {
        const test::SampleReply reply = server.fetch("GET", path.toUtf8());
        return reply.status == 200 ? reply.body : QByteArray();
    };
    QList<Scenario> scenarios;
    scenarios.append({"queue",
                      {"--work", "queue", queueBook, QString::number(pages)},
                      [&] {
                          QHash<QString, QByteArray> files;
                          files.insert("pages.xml", fetch("/files/wDrowload.aspx?pBook=" + queueBook +
                                                          "&pBookPage=pages.xml&pUser=9&pDevice=dev-kill"));
                          for (int page = 1; page < pages; ++page) {
                              const QString name =
                                  QStringLiteral(".%1_B.jpg").arg(page, 4, 10, QLatin1Char('0'));
                              files.insert(name, fetch("/images/bmo/" + queueBook + ".bmk/" + name));
                          }
                          return files;
                      },
                      cache + "/" + queueBook,
                      [&] { QDir(cache + "/" + queueBook).removeRecursively(); }});
    scenarios.append(
        {"unpack",
         {"--work", "unpack", archiveBook, "0"},
         [&] {
             return KillChecks::archiveEntries(
                 fetch("/archive/api/download?bookId=" + archiveBook + "&userId=u-kill&deviceId=dev-kill"));
         },
         cache + "/" + archiveBook,
         [&] { QDir(cache + "/" + archiveBook).removeRecursively(); }});
    scenarios.append({"epub",
                      {"--work", "epub", epubBook, "0"},
                      [&] {
                          return QHash<QString, QByteArray>{
                              {epubBook + "_th.epub", fetch("/images/epub_files/" + epubBook + "_th.epub")}};
                      },
                      epubs,
                      [&] { QFile::remove(epubs + "/" + epubBook + "_th.epub"); }});
    scenarios.append({"db",
                      {"--work", "db", "K", "100000"},
                      [] { return QHash<QString, QByteArray>{}; },
                      QString(),
                      [] {}});

    const Driver driver(QCoreApplication::applicationFilePath());
    const QStringList wanted = parser.value(scenariosOption).split(',', Qt::SkipEmptyParts);
    QStringList failures;
    QStringList tally;
    int kills = 0;
    int acknowledgedRows = 0;
    QStringList ackedBooks, ackedNotes;
    for (const Scenario& scenario : scenarios) {
        if (!wanted.contains(scenario.name))
            continue;
        server.clearMisbehaviour();
        const QHash<QString, QByteArray> expected = scenario.expected();
        if (expected.isEmpty() && scenario.name != QLatin1String("db")) {
            failures.append(scenario.name + ": the service did not hand out the files to compare with");
            continue;
        }
        // Slow bodies, so that kills land inside transfers and not only between them.
        server.setMisbehaviour({.path = "/images/bmo", .mode = "trickle", .ms = 2, .count = 0});
        server.setMisbehaviour({.path = "/images/epub_files", .mode = "trickle", .ms = 25, .count = 0});
        // One whole run first: it must succeed, and its length bounds the kill moments.
        scenario.reset();
        qint64 span = 0;
        if (scenario.name == QLatin1String("db")) {
            span = 800; // it never ends on its own: rows are written until the kill
        } else {
            const ChildRun whole = driver.run(scenario.workArgs, -1);
            if (!whole.finished || whole.exitCode != 0) {
                failures.append(scenario.name + ": an uninterrupted run failed: " + whole.output.trimmed());
                continue;
            }
            const QStringList bad = KillChecks::partialFiles(scenario.folder, expected);
            for (const QString& b : bad)
                failures.append(scenario.name + ": after an uninterrupted run: " + b);
            span = std::max<qint64>(whole.ms, 5);
        }
        int killed = 0;
        for (int round = 0; round < rounds; ++round) {
            scenario.reset();
            const qint64 at = random.bounded(span + 1);
            const ChildRun cut = driver.run(scenario.workArgs, at);
            if (!cut.finished)
                ++killed;
            if (scenario.name == QLatin1String("db")) {
                for (const QString& ack : cut.acked) {
                    if (ack.startsWith(QLatin1String("book ")))
                        ackedBooks.append(ack.mid(5));
                    else if (ack.startsWith(QLatin1String("note ")))
                        ackedNotes.append(ack); // the note's text is "note " and its book's id
                }
            } else {
                for (const QString& b : KillChecks::partialFiles(scenario.folder, expected))
                    failures.append(
                        QStringLiteral("%1 (killed at %2 ms): partial file under its final name: %3")
                            .arg(scenario.name)
                            .arg(at)
                            .arg(b));
            }
            const ChildRun start = driver.run({"--next-start"}, -1);
            if (!start.finished || start.exitCode != 0)
                failures.append(scenario.name + ": the next start failed: " + start.output.trimmed());
            for (const QString& left : KillChecks::leftovers(cache, epubs))
                failures.append(QStringLiteral("%1 (killed at %2 ms): left after the next start: %3")
                                    .arg(scenario.name)
                                    .arg(at)
                                    .arg(QDir(home->path()).relativeFilePath(left)));
        }
        kills += killed;
        tally.append(QStringLiteral("%1 %2").arg(scenario.name).arg(killed));
    }
    if (wanted.contains(QStringLiteral("db"))) {
        // Book ids repeat across kills (the row is replaced); each must be there once.
        ackedBooks.removeDuplicates();
        acknowledgedRows = static_cast<int>(ackedBooks.size() + ackedNotes.size());
        failures +=
            KillChecks::databaseProblems(databases + "/cached_books.db", 6, "cached_books", "id", ackedBooks);
        ackedNotes.removeDuplicates();
        failures +=
            KillChecks::databaseProblems(databases + "/lumaret_notes.db", 2, "notes", "content", ackedNotes);
    }
    for (const QString& f : failures)
        report(QStringLiteral("kill driver: ") + f);
    report(
        QStringLiteral("figure: kill driver: %1 kills (%2), %3 problems: partial files under final names, "
                       "leftovers after the next start, databases that do not open or lost an acknowledged "
                       "row (%4 acknowledged rows checked)")
            .arg(kills)
            .arg(tally.join(QStringLiteral(", ")))
            .arg(failures.size())
            .arg(acknowledgedRows));
    return failures.isEmpty() ? 0 : 1;
}
