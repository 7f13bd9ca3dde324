/*
 * Declares the single "/video" route. Its page factory builds a new VideoPage for each visit. Its
 * binding registers a lazy factory, so the controller, its repository and the API provider are
 * built only when something first asks for the controller. VideoPage's constructor is that first
 * request.
 */
#include "modules/video_player/video_module.h"

#include "modules/video_player/data/providers/freebook_api_provider.h"
#include "modules/video_player/data/repositories/freebook_repository.h"
#include "modules/video_player/presentation/controllers/freebook_controller.h"
#include "modules/video_player/video_page.h"

#include "platform/registry/registry.h"

namespace lumaret {

std::vector<RouteEntry> VideoModule::routes() {
    RouteEntry video;
    video.name = QStringLiteral("/video");
    video.page = [](const RouteSettings&) -> QWidget* { return new VideoPage(); };
    video.binding = [] {
        // The factory does not run here. It runs when registered<FreeBookController>() is first
        // called, and each unique_ptr passes ownership down the chain.
        Registry::instance().lazyPut<FreeBookController>([] {
            return std::make_unique<FreeBookController>(
                std::make_unique<FreebookRepository>(std::make_unique<FreebookApiProvider>()));
        });
    };
    return {video};
}

} // namespace lumaret
