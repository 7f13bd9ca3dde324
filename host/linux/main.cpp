// The Linux host: the same steps as the Windows program, with the engine's own window calls.
#include "register_plugins.h"

#include "platform/images/image_buffer_reuse.h"

#include <lumaret/engine.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One line on stderr: the reason, with any line breaks of the engine's text folded.
int fail(const char* what) {
    std::string reason = LumaretEngineLastError();
    for (char& c : reason) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    std::fprintf(stderr, "lumaret: %s: %s\n", what, reason.empty() ? "unknown reason" : reason.c_str());
    return 1;
}

void showWhenFirstFrameIsReady(void* view) {
    LumaretViewShow(static_cast<LumaretViewRef>(view));
}

} // namespace

int main(int argc, char** argv) {
    // First of all: the heap settings hold only for threads started after them, and the engine,
    // its plug-ins and the application start threads of their own (a thread that allocated
    // before keeps a heap of its own, never given back).
    lumaret::ImageBufferReuse::enable();
    // The application receives the arguments after the program name, as they came (UTF-8).
    std::vector<const char*> arguments(argv + 1, argv + argc);
    LumaretEngineProperties properties{};
    properties.struct_size = sizeof properties;
    properties.assets_path = "data/assets";
    properties.icu_data_path = "data/icudtl.dat";
    properties.app_library_path = "data/app.so";
    properties.entrypoint = "";
    properties.entrypoint_argc = static_cast<int>(arguments.size());
    properties.entrypoint_argv = arguments.data();

    LumaretEngineProjectRef project = LumaretEngineProjectCreate(&properties);
    if (!project)
        return fail("cannot describe the engine project");
    LumaretViewControllerRef controller = LumaretViewControllerCreate(1280, 720, project);
    LumaretEngineProjectDestroy(project);
    if (!controller)
        return fail("cannot create the window");
    LumaretEngineRef engine = LumaretViewControllerGetEngine(controller);
    LumaretViewRef view = LumaretViewControllerGetView(controller);
    if (!engine || !view) {
        LumaretViewControllerDestroy(controller);
        return fail("cannot create the engine");
    }
    LumaretViewSetPosition(view, 10, 10);
    LumaretViewSetTitle(view, "lumaret");
    lumaret::registerPlugins(engine);
    // The window stays hidden until the engine has drawn its first frame.
    LumaretEngineSetNextFrameCallback(engine, &showWhenFirstFrameIsReady, view);
    LumaretViewControllerForceRedraw(controller);
    const int code = LumaretRunEventLoop();
    LumaretViewControllerDestroy(controller);
    return code;
}
