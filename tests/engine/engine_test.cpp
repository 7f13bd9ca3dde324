#include "tests/engine/engine_project.h"
#include "tests/support/await.h"

#include <lumaret/engine.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace lumaret {
namespace {

using test::makeProject;

// Only assets_path is set, so creation must fail and leave a nonempty reason; a null properties
// pointer must fail as well.
TEST(EngineProject, NeedsItsPaths) {
    LumaretEngineProperties properties{};
    properties.struct_size = sizeof properties;
    properties.assets_path = "data/assets";
    EXPECT_EQ(LumaretEngineProjectCreate(&properties), nullptr);
    EXPECT_NE(std::string(LumaretEngineLastError()), "");
    EXPECT_EQ(LumaretEngineProjectCreate(nullptr), nullptr);
}

TEST(ViewControllerCreate, FailsWithAClearReason) {
    QTemporaryDir dir;
    const std::string notAModule = (dir.path() + "/broken.so").toStdString();
    {
        QFile file(QString::fromStdString(notAModule));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a shared object");
    }
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    const struct {
        const char* name;
        std::string path;
        const char* entrypoint;
        std::string expected; // a part of the error text
    } cases[] = {
        // A relative path is looked up beside the program, not in the current directory.
        {"missing module", "data/nowhere.so", nullptr, programFolder + "/data/nowhere.so does not exist"},
        {"not a module", notAModule, nullptr, "cannot load the application code " + notAModule},
        {"no entry point", LUMARET_TEST_MODULE, nullptr, "has no entry point lumaret_app_main"},
        {"entry point fails", LUMARET_TEST_MODULE, "lumaret_test_failing_entry", "failed with code 3"},
    };
    for (const auto& c : cases) {
        // Every case gives a project that creates fine; only LumaretViewControllerCreate fails,
        // and its reason is matched as a substring of LumaretEngineLastError.
        LumaretEngineProjectRef project = makeProject(c.path, c.entrypoint);
        ASSERT_NE(project, nullptr) << c.name;
        EXPECT_EQ(LumaretViewControllerCreate(1280, 720, project), nullptr) << c.name;
        const std::string error = LumaretEngineLastError();
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
        LumaretEngineProjectDestroy(project);
    }
}

TEST(ViewControllerCreate, HandsTheContextToTheEntryPoint) {
    LumaretEngineProjectRef project =
        makeProject(LUMARET_TEST_MODULE, "lumaret_test_quiet_entry", {"ไทย", "a b", ""});
    LumaretViewControllerRef controller = LumaretViewControllerCreate(320, 200, project);
    LumaretEngineProjectDestroy(project);
    ASSERT_NE(controller, nullptr) << LumaretEngineLastError();
    // The globals read back belong to the entry point only if this resolves the same loaded module
    // the engine started.
    QLibrary module(QStringLiteral(LUMARET_TEST_MODULE));
    auto seen = reinterpret_cast<const char* (*)(int)>(module.resolve("lumaret_test_seen"));
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen(0), "ไทย");
    EXPECT_STREQ(seen(1), "a b");
    EXPECT_STREQ(seen(2), "");
    // Index 3 is one past the three arguments, where lumaret_test_seen returns the assets path
    // instead.
    const std::string assets = seen(3);
    // makeProject derives the assets folder from the module path as given, so this checks that the
    // engine hands the entry point an absolute form.
    EXPECT_TRUE(QDir::isAbsolutePath(QString::fromStdString(assets))) << assets;
    LumaretViewControllerDestroy(controller);
}

TEST(TextureRegistry, FramesFromAnotherThreadReachTheUiThread) {
    LumaretEngineProjectRef project = makeProject(LUMARET_TEST_MODULE, "lumaret_test_quiet_entry");
    LumaretViewControllerRef controller = LumaretViewControllerCreate(320, 200, project);
    LumaretEngineProjectDestroy(project);
    ASSERT_NE(controller, nullptr) << LumaretEngineLastError();
    LumaretTextureRegistrarRef textures =
        LumaretEngineGetTextureRegistrar(LumaretViewControllerGetEngine(controller));
    const int64_t id = LumaretTextureRegistrarRegister(textures);
    struct Seen {
        int calls = 0;
        bool onUiThread = false;
    } seen;
    LumaretTextureSetFrameCallback(
        textures, id,
        [](int64_t, void* userData) {
            auto* s = static_cast<Seen*>(userData);
            ++s->calls;
            s->onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        },
        &seen);
    // Two rows of two pixels, padded to 12 bytes a row.
    const std::vector<uint8_t> frame = {1, 2,  3,  4,  5,  6,  7,  8,  0, 0, 0, 0,
                                        9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0};
    // The producer is joined before spinning, so the callback cannot run on it: the event loop
    // must carry the notice to the UI thread.
    std::thread producer([&] { EXPECT_TRUE(LumaretTextureUpdate(textures, id, frame.data(), 2, 2, 12)); });
    producer.join();
    ASSERT_TRUE(test::spinUntil([&] { return seen.calls > 0; }));
    EXPECT_TRUE(seen.onUiThread);
    std::vector<uint8_t> copy(16);
    int w = 0, h = 0, bpl = 0;
    ASSERT_TRUE(LumaretTextureCopyFrame(textures, id, copy.data(), copy.size(), &w, &h, &bpl));
    // The copy drops the row padding: 2 pixels of 4 bytes give 8 bytes a line, 16 bytes in all.
    EXPECT_EQ((std::vector<int>{w, h, bpl}), (std::vector<int>{2, 2, 8}));
    // Byte 8 is the first of the second row; in the source it sits at offset 12, after four
    // padding zeros.
    EXPECT_EQ(copy[8], 9);
    std::vector<uint8_t> small(4);
    // A 4-byte buffer is smaller than the 16 bytes the frame needs, so the copy is refused.
    EXPECT_FALSE(LumaretTextureCopyFrame(textures, id, small.data(), small.size(), &w, &h, &bpl));
    // A width of 4 at 4 bytes a pixel needs 16 bytes a row, more than the 8 given.
    EXPECT_FALSE(LumaretTextureUpdate(textures, id, frame.data(), 4, 2, 8)) << "rows shorter than the width";
    LumaretTextureRegistrarUnregister(textures, id);
    // Once unregistered the id is unknown, so even a valid frame is refused.
    EXPECT_FALSE(LumaretTextureUpdate(textures, id, frame.data(), 2, 2, 12));
    LumaretViewControllerDestroy(controller);
}

} // namespace
} // namespace lumaret
