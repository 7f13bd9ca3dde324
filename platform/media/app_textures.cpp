/*
 * Holds the process default, created on first use with no registrar.
 */
#include "platform/media/app_textures.h"

namespace lumaret {

AppTextures& AppTextures::processDefault() {
    static AppTextures engineSide;
    return engineSide;
}

} // namespace lumaret
