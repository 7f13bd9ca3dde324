/*
 * Runs the Linux host program as a child process from a temporary copy of itself, to check two
 * things: that it exits with one line of error text when the engine cannot start, and that the
 * heap settings are taken before the application can start a thread. It also calls the engine's C
 * interface in this process to check the order in which plug-ins are registered. installHostCopy
 * serves both child-process tests. Each of those tests puts its own data/app.so beside the copy
 * before starting it.
 */
#include "register_plugins.h"

#include "tests/support/await.h"

#include <lumaret/engine.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaret {
namespace {

// A copy of the program and its libraries in a folder of its own, so its data folder can be
// missing or broken without touching the build.
QString installHostCopy(const QTemporaryDir& dir) {
    // LUMARET_HOST_PROGRAM is the built program's path. Every lib*.so* file in its folder is
    // copied next to the copy, so the copy has the same shared libraries beside it as the build
    // has.
    const QFileInfo program(QStringLiteral(LUMARET_HOST_PROGRAM));
    const QDir build = program.dir();
    for (const QString& library : build.entryList({QStringLiteral("lib*.so*")}, QDir::Files))
        QFile::copy(build.filePath(library), dir.filePath(library));
    // The returned path lies inside dir, and QTemporaryDir removes its folder when destroyed. The
    // caller must therefore keep dir alive until the program has finished.
    const QString copy = dir.filePath(QStringLiteral("lumaret"));
    QFile::copy(program.filePath(), copy);
    return copy;
}

// Each case gets a fresh copy of the program. Either no data folder exists, or data/app.so exists
// but holds text rather than a loadable module. In both cases the error must come out as one
// prefixed line with exit code 1.
TEST(LinuxHost, ExitsWithOneLineWhenTheEngineCannotStart) {
    const struct {
        const char* name;
        // When set, this text becomes the whole content of data/app.so, so the file exists but
        // cannot be loaded.
        const char* appSo; // nullptr: no data folder at all
        QString expected;
    } cases[] = {
        {"no data folder", nullptr, QStringLiteral("data/app.so does not exist")},
        {"broken application code", "not a module", QStringLiteral("cannot load the application code")},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString program = installHostCopy(dir);
        if (c.appSo) {
            QDir(dir.path()).mkpath(QStringLiteral("data/assets"));
            QFile app(dir.filePath(QStringLiteral("data/app.so")));
            ASSERT_TRUE(app.open(QIODevice::WriteOnly));
            app.write(c.appSo);
        }
        QProcess process;
        // The working directory is deliberately elsewhere. The check that err holds dir.path()
        // then shows the data folder was found beside the program, not relative to the current
        // directory.
        process.setWorkingDirectory(QDir::tempPath()); // not the program's folder
        // A non-ASCII argument is passed, so the startup path must handle it before reaching the
        // engine error.
        process.start(program, {QStringLiteral("ไทย")});
        // If the program has not finished within 20 seconds, the assertion ends the test.
        ASSERT_TRUE(process.waitForFinished(20000)) << c.name;
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), 1) << c.name << ": " << err.toStdString();
        // Exactly one newline in standard error means the whole report is a single line.
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << c.name << ": " << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("lumaret: cannot create the window: ")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(c.expected)) << err.toStdString();
        EXPECT_TRUE(err.contains(dir.path())) << "the data folder is looked up beside the program";
    }
}

// The application starts threads before it decodes any image (its databases'): the host's main
// takes the heap settings before anything can, so such a thread's page-sized block still comes
// from the one main heap.
TEST(LinuxHost, TakesTheHeapSettingsBeforeTheApplicationCanStartAThread) {
    // The heap-probe module is installed as the application code, so the host loads it as it would
    // the real application. Its exit code carries the verdict: 0 passes and 77 means skip.
    QTemporaryDir dir;
    const QString program = installHostCopy(dir);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data/assets")));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(LUMARET_HEAP_PROBE_MODULE), dir.filePath(QStringLiteral("data/app.so"))));
    QProcess process;
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The probe exits with 77 when glibc's allocator does not serve the program, as under a
    // sanitizer, where the heap layout says nothing.
    if (process.exitCode() == 77)
        GTEST_SKIP() << "another allocator than glibc's serves the program: " << out.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << err.toStdString();
    // The probe prints "in the main heap 1" only when the thread's block lay below the program
    // break.
    EXPECT_TRUE(out.contains(QStringLiteral("in the main heap 1"))) << out.toStdString();
}

TEST(LinuxHost, RegistersPluginsInTheFixedOrder) {
    // struct_size is set to the size of the struct this caller was built with.
    LumaretEngineProperties properties{};
    properties.struct_size = sizeof properties;
    properties.assets_path = "data/assets";
    properties.app_library_path = LUMARET_TEST_MODULE;
    properties.entrypoint = "lumaret_test_quiet_entry";
    LumaretEngineProjectRef project = LumaretEngineProjectCreate(&properties);
    LumaretViewControllerRef controller = LumaretViewControllerCreate(640, 360, project);
    // The project is destroyed as soon as the controller exists; only the controller is kept until
    // the end.
    LumaretEngineProjectDestroy(project);
    ASSERT_NE(controller, nullptr) << LumaretEngineLastError();
    LumaretEngineRef engine = LumaretViewControllerGetEngine(controller);
    // registerPlugins asks the engine for registrars, and the engine's registrar list is read back
    // below.
    registerPlugins(engine);

    const std::vector<std::string> order = {"audio_player", "connectivity",    "firebase_core",
                                            "localization", "secure_storage",  "text_to_speech",
                                            "permissions",  "crash_reporting", "speech_to_text",
                                            "url_launcher", "video_player"};
    std::vector<std::string> keys;
    for (size_t i = 0; i < LumaretEngineGetRegistrarCount(engine); ++i)
        keys.emplace_back(LumaretEngineGetRegistrarKey(engine, i));
    // Whatever subset is built, it comes in this order, with Firebase core and the crash
    // reporter's key always present.
    size_t next = 0;
    // Checks that keys form a subsequence of order. For example, keys
    // {"firebase_core","crash_reporting"} match at index 2 (next becomes 3), then at 7 (next
    // becomes 8). Keys {"localization","audio_player"} stop next at 4, and no audio_player is
    // found after that, so next reaches 11 and the test fails. A repeated key fails the same way.
    for (const auto& key : keys) {
        while (next < order.size() && order[next] != key)
            ++next;
        ASSERT_LT(next, order.size()) << key << " is out of order";
        ++next;
    }
    EXPECT_NE(std::find(keys.begin(), keys.end(), "firebase_core"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "crash_reporting"), keys.end());
    LumaretViewControllerDestroy(controller);
}

} // namespace
} // namespace lumaret
