#pragma once

#include "platform/registry/seam.h"

#include <lumaret/engine.h>

#include <atomic>

namespace lumaret {

// The application side of the engine's texture registry, where the video plug-in leaves its
// frames: AppTextures::current().registrar(). Start-up sets the process default from the engine
// context; tests put one over their own engine in place (ScopedOverride<AppTextures>).
class AppTextures : public Seam<AppTextures> {
public:
    explicit AppTextures(LumaretTextureRegistrarRef registrar = nullptr) : _registrar(registrar) {}

    LumaretTextureRegistrarRef registrar() const { return _registrar; }
    void set(LumaretTextureRegistrarRef registrar) { _registrar = registrar; }

private:
    friend class Seam<AppTextures>;
    static AppTextures& processDefault();

    std::atomic<LumaretTextureRegistrarRef> _registrar;
};

} // namespace lumaret
