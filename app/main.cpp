#include "main.h"

#include "app_startup.h"

#include "platform/async/fire_and_forget.h"
#include "platform/channels/app_messenger.h"
#include "platform/media/app_textures.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

namespace lumaret {

namespace {
std::unique_ptr<AppStartup>& startup() {
    static std::unique_ptr<AppStartup> instance;
    return instance;
}
} // namespace

int runApp(const LumaretAppContext* context) {
    if (!context || !context->root_widget || !context->messenger)
        return 1;
    AppMessenger::current().set(context->messenger);
    // The video player plug-in leaves its frames in the engine's texture registry.
    AppTextures::current().set(LumaretEngineGetTextureRegistrar(context->engine));
    QCoreApplication::setOrganizationName(QStringLiteral("com.lumaret"));
    QCoreApplication::setApplicationName(QStringLiteral("lumaret"));
    // Command-line arguments from the host are not used.
    startup() = std::make_unique<AppStartup>(static_cast<QWidget*>(context->root_widget));
    fireAndForget(startup()->main(), QStringLiteral("start-up"));
    return 0;
}

} // namespace lumaret
