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

// The only test of its program: the application's own start-up goes on after the engine is
// destroyed, so nothing else should run in the same process afterwards.
// The engine started exactly as the host starts it, with the real application code.
TEST(ViewControllerCreate, RunsTheApplicationAndReportsTheFirstFrameOnce) {
    LumaretEngineProjectRef project = makeProject(LUMARET_APP_MODULE, "", {"ไทย", "a b"});
    ASSERT_NE(project, nullptr);
    LumaretViewControllerRef controller = LumaretViewControllerCreate(1280, 720, project);
    LumaretEngineProjectDestroy(project); // the controller keeps what it needs
    ASSERT_NE(controller, nullptr) << LumaretEngineLastError();
    LumaretEngineRef engine = LumaretViewControllerGetEngine(controller);
    LumaretViewRef view = LumaretViewControllerGetView(controller);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(view, nullptr);

    // Registrars: one per key, keys in the order first asked for.
    LumaretPluginRegistrarRef audio = LumaretEngineGetPluginRegistrar(engine, "audio_player");
    LumaretEngineGetPluginRegistrar(engine, "connectivity");
    EXPECT_EQ(LumaretEngineGetPluginRegistrar(engine, "audio_player"), audio);
    ASSERT_EQ(LumaretEngineGetRegistrarCount(engine), 2u);
    EXPECT_STREQ(LumaretEngineGetRegistrarKey(engine, 0), "audio_player");
    EXPECT_STREQ(LumaretEngineGetRegistrarKey(engine, 1), "connectivity");
    EXPECT_EQ(LumaretPluginRegistrarGetView(audio), view);
    EXPECT_EQ(LumaretPluginRegistrarGetMessenger(audio), LumaretEngineGetMessenger(engine));

    struct Frames {
        int count = 0;
        bool visibleBeforeShow = true;
        LumaretViewRef view = nullptr;
    } frames;
    frames.view = view;
    LumaretEngineSetNextFrameCallback(
        engine,
        [](void* userData) {
            auto* f = static_cast<Frames*>(userData);
            ++f->count;
            f->visibleBeforeShow = LumaretViewIsVisible(f->view);
            LumaretViewShow(f->view);
        },
        &frames);
    LumaretViewSetTitle(view, "lumaret");
    LumaretViewSetPosition(view, 10, 10);
    EXPECT_FALSE(LumaretViewIsVisible(view));
    LumaretViewControllerForceRedraw(controller);
    EXPECT_EQ(frames.count, 0); // never inside the paint itself
    ASSERT_TRUE(test::spinUntil([&] { return frames.count > 0; }));
    EXPECT_FALSE(frames.visibleBeforeShow);
    EXPECT_TRUE(LumaretViewIsVisible(view));
    auto* widget = reinterpret_cast<QWidget*>(view);
    EXPECT_EQ(widget->windowTitle(), QStringLiteral("lumaret"));
    EXPECT_FALSE(widget->findChildren<QWidget*>().isEmpty()) << "the application filled its root view";
    LumaretViewControllerForceRedraw(controller);
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(frames.count, 1);
    EXPECT_GE(LumaretGetDpiForPoint(10, 10), 1u);
    LumaretViewControllerDestroy(controller);
}

} // namespace
} // namespace lumaret
