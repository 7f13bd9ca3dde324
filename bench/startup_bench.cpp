// Start-up: from exec to the login screen drawn, against a bare Qt Widgets window
// (startup_bare_window) on the same display, and the resident memory of each once it has settled.
// Three kinds of fresh process, in a rotating order: lumaret's first start (a new HOME and XDG
// folders each round, so the databases, preferences and caches are created), lumaret's second
// start (a HOME it has started in before) and the bare window. Each runs to its first drawn frame
// (lumaret's login page, the bare window's label), then idles a while before its resident size
// is read; the figures are medians of the rounds.
//
// The drawn frame is seen by a Qt generic plug-in of the benchmark's own (startup_probe, loaded
// through QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS into both programs alike), so neither program
// carries a hook for it. Display: Xvfb when it is installed (one server for the whole run), else
// the offscreen platform; LUMARET_STARTUP_DISPLAY=offscreen forces the latter. No session bus and
// no book service: the secure store and the remote configuration fail at once, as on a machine
// without them. When strace is installed, one more run of each kind under it counts the shared
// libraries opened, the failed looks for one, and the disk syncs, up to the drawn frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRounds = 5;
constexpr int kSettleMs = 1500;
constexpr qint64 kFrameTimeoutMs = 10'000;

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString buildDir() {
    const QString fromEnvironment = qEnvironmentVariable("LUMARET_BUILD_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(".."));
}

qint64 residentKb(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Ends a child: politely first, then for good.
void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        QThread::msleep(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A tracer's tracee: the one child it started.
void stopChildren(pid_t pid) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& child : children.readAll().split(' ')) {
        if (child.trimmed().toInt() > 0)
            kill(child.trimmed().toInt(), SIGTERM);
    }
}

pid_t spawn(const QStringList& command, const QStringList& environment) {
    std::vector<QByteArray> args, envs;
    for (const QString& a : command)
        args.push_back(QFile::encodeName(a));
    for (const QString& e : environment)
        envs.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The programs' own diagnostics would only interleave with the figures.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The display both programs draw on.
class Display {
public:
    Display() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || qEnvironmentVariable("LUMARET_STARTUP_DISPLAY") == QLatin1String("offscreen"))
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const QByteArray path = QFile::encodeName(xvfb);
        const char* argv[] = {path.constData(), "-displayfd", "3",   "-screen", "0",
                              "1400x900x24",    "-nolisten",  "tcp", nullptr};
        const int rc =
            posix_spawn(&_xvfb, path.constData(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            _xvfb = -1;
            return;
        }
        char number[32] = {};
        const ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (n <= 0) {
            stop(_xvfb);
            _xvfb = -1;
            return;
        }
        _display = QStringLiteral(":") + QString::fromLatin1(number).trimmed();
    }
    ~Display() {
        if (_xvfb > 0)
            stop(_xvfb);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    QString name() const { return _display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("Xvfb"); }
    QStringList environment() const {
        if (_display.isEmpty())
            return {QStringLiteral("QT_QPA_PLATFORM=offscreen")};
        return {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + _display};
    }

private:
    pid_t _xvfb = -1;
    QString _display;
};

enum class Kind { FirstStart, SecondStart, BareWindow };

struct Run {
    bool ok = false;
    double ms = 0;
    double residentMib = 0;
};

class Starter {
public:
    Starter(const Display& display, const QTemporaryDir& scratch) : _display(display), _scratch(scratch) {
        const QString build = buildDir();
        _lumaret = build + QStringLiteral("/lumaret");
        _bare = build + QStringLiteral("/bench/startup_bare_window");
        _probePath = build + QStringLiteral("/bench/probe-plugins");
        // Every server the settings name is a closed loopback port: answers fail at once.
        QFile shipped(build + QStringLiteral("/data/assets/settings.json"));
        QByteArray settings = shipped.open(QIODevice::ReadOnly) ? shipped.readAll() : QByteArray("{}");
        settings =
            QString::fromUtf8(settings)
                .replace(QRegularExpression(QStringLiteral("https?://[A-Za-z0-9.-]*lumaret\\.example")),
                         QStringLiteral("http://127.0.0.1:9"))
                .toUtf8();
        _settings = scratch.filePath(QStringLiteral("settings.json"));
        QFile out(_settings);
        if (out.open(QIODevice::WriteOnly))
            out.write(settings);
        _warmHome = newHome();
    }

    bool ready() const { return QFileInfo(_lumaret).isExecutable() && QFileInfo(_bare).isExecutable(); }

    // The second start's HOME has seen one start already.
    void prepareSecondStart() { (void)run(Kind::FirstStart, _warmHome, {}); }

    Run run(Kind kind) {
        const QString home = kind == Kind::SecondStart ? _warmHome : newHome();
        return run(kind, home, {});
    }

    // The same start under strace; returns its log.
    QString trace(Kind kind, const QString& strace) {
        const QString home = kind == Kind::SecondStart ? _warmHome : newHome();
        const QString log = _scratch.filePath(QStringLiteral("strace-%1.txt").arg(_homes));
        (void)run(kind, home,
                  {strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                   QStringLiteral("trace=openat,open,fsync,fdatasync,sync_file_range,msync"),
                   QStringLiteral("-o"), log});
        return log;
    }

private:
    QString newHome() {
        const QString home = _scratch.filePath(QStringLiteral("home-%1").arg(++_homes));
        for (const char* sub : {".config", ".local/share", ".cache", "runtime"})
            QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return home;
    }

    Run run(Kind kind, const QString& home, QStringList prefix) {
        const QString probeOut = _scratch.filePath(QStringLiteral("frame-%1.txt").arg(++_runs));
        QStringList environment = _display.environment();
        environment << QStringLiteral("PATH=") + qEnvironmentVariable("PATH")
                    << QStringLiteral("HOME=") + home
                    << QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config")
                    << QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share")
                    << QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache")
                    << QStringLiteral("XDG_RUNTIME_DIR=") + home + QStringLiteral("/runtime")
                    << QStringLiteral("LANG=C.UTF-8")
                    << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + home +
                           QStringLiteral("/runtime/no-bus")
                    << QStringLiteral("LUMARET_SETTINGS=") + _settings
                    << QStringLiteral("QT_PLUGIN_PATH=") + _probePath
                    << QStringLiteral("QT_QPA_GENERIC_PLUGINS=lumaretfirstframe")
                    << QStringLiteral("LUMARET_PROBE_OUT=") + probeOut
                    << QStringLiteral("LUMARET_PROBE_WIDGET=") + (kind == Kind::BareWindow
                                                                      ? QStringLiteral("QLabel")
                                                                      : QStringLiteral("lumaret::LoginPage"));
        QStringList command = std::move(prefix);
        command << (kind == Kind::BareWindow ? _bare : _lumaret);
        Run result;
        const qint64 started = monotonicNs();
        const pid_t pid = spawn(command, environment);
        if (pid <= 0)
            return result;
        std::optional<qint64> drawn;
        while (!drawn && (monotonicNs() - started) / 1'000'000 < kFrameTimeoutMs) {
            QFile frame(probeOut);
            if (frame.open(QIODevice::ReadOnly)) {
                const QByteArray text = frame.readAll();
                if (text.endsWith('\n'))
                    drawn = text.trimmed().toLongLong();
            }
            if (!drawn) {
                if (waitpid(pid, nullptr, WNOHANG) == pid)
                    return result; // ended before drawing
                QThread::usleep(500);
            }
        }
        if (drawn) {
            QThread::msleep(kSettleMs);
            // Under strace the traced program is the tracer's child.
            result.residentMib = command.size() == 1 ? residentKb(pid) / 1024.0 : 0;
            result.ms = (*drawn - started) / 1e6;
            result.ok = true;
        }
        if (command.size() > 1)
            stopChildren(pid); // the tracer then ends with its tracee
        stop(pid);
        return result;
    }

    const Display& _display;
    const QTemporaryDir& _scratch;
    QString _lumaret, _bare, _probePath, _settings, _warmHome;
    int _homes = 0, _runs = 0;
};

struct TraceCounts {
    int libraryOpens = 0; // shared objects opened
    int failedLooks = 0;  // a shared object looked for where it is not
    int syncs = 0;        // fsync, fdatasync and the like that synced a file, by every thread and child
    int uiSyncs = 0;      // those the program's main thread waited for
};

TraceCounts countTrace(const QString& log) {
    TraceCounts counts;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return counts;
    static const QRegularExpression library(QStringLiteral("open(at)?\\(.*\"[^\"]*\\.so(\\.[0-9.]+)?\""));
    static const QRegularExpression sync(
        QStringLiteral("\\b(fsync|fdatasync|sync_file_range|msync)\\b.*=\\s*0$"));
    QString mainThread; // the traced program itself: the first line's thread
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (mainThread.isEmpty())
            mainThread = line.section(QLatin1Char(' '), 0, 0);
        if (library.match(line).hasMatch()) {
            if (line.contains(QLatin1String("= -1 ENOENT")))
                ++counts.failedLooks;
            else if (!line.contains(QLatin1String("= -1 ")))
                ++counts.libraryOpens;
        } else if (sync.match(line).hasMatch()) {
            // A sync that strace splits across threads ends on its "resumed" line.
            ++counts.syncs;
            if (line.section(QLatin1Char(' '), 0, 0) == mainThread)
                ++counts.uiSyncs;
        }
    }
    return counts;
}

void BM_StartupToLoginDrawn(benchmark::State& state) {
    QTemporaryDir scratch;
    Display display;
    Starter starter(display, scratch);
    if (!starter.ready()) {
        state.SkipWithError("build lumaret and startup_bare_window first");
        return;
    }
    starter.prepareSecondStart();
    std::vector<double> firstMs, secondMs, bareMs, firstMib, secondMib, bareMib;
    bool ok = true;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int step = 0; step < 3; ++step) {
                const auto kind = static_cast<Kind>((round + step) % 3);
                const Run r = starter.run(kind);
                ok = ok && r.ok;
                auto& ms = kind == Kind::FirstStart ? firstMs : kind == Kind::SecondStart ? secondMs : bareMs;
                auto& mib = kind == Kind::FirstStart    ? firstMib
                            : kind == Kind::SecondStart ? secondMib
                                                        : bareMib;
                ms.push_back(r.ms);
                mib.push_back(r.residentMib);
            }
        }
    }
    if (!ok)
        state.SkipWithError("a start did not reach its first frame");
    const double bare = median(bareMs), bareRss = median(bareMib);
    std::printf(
        "figure: start-up to the login drawn (%s, median of %d alternating fresh processes): first start "
        "%.1f ms = %.2fx, second start %.1f ms = %.2fx, bare Qt Widgets window %.1f ms%s\n",
        qPrintable(display.name()), kRounds, median(firstMs), median(firstMs) / bare, median(secondMs),
        median(secondMs) / bare, bare, ok ? "" : ", FAILED");
    std::printf(
        "figure: start-up idle memory %.1f s after the first frame (resident): first start %.1f MiB = %.2fx, "
        "second start %.1f MiB = %.2fx, bare window %.1f MiB\n",
        kSettleMs / 1000.0, median(firstMib), median(firstMib) / bareRss, median(secondMib),
        median(secondMib) / bareRss, bareRss);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (!strace.isEmpty()) {
        for (const Kind kind : {Kind::FirstStart, Kind::SecondStart, Kind::BareWindow}) {
            const TraceCounts c = countTrace(starter.trace(kind, strace));
            std::printf(
                "figure: start-up to the first frame and %.1f s on, %s: %d shared libraries opened, %d "
                "failed looks for one, %d disk syncs (%d on the UI thread)\n",
                kSettleMs / 1000.0,
                kind == Kind::FirstStart    ? "lumaret first start"
                : kind == Kind::SecondStart ? "lumaret second start"
                                            : "bare window",
                c.libraryOpens, c.failedLooks, c.syncs, c.uiSyncs);
        }
    }
    std::fflush(stdout);
}
BENCHMARK(BM_StartupToLoginDrawn)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
