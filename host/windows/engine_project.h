#ifndef LUMARET_HOST_WINDOWS_ENGINE_PROJECT_H
#define LUMARET_HOST_WINDOWS_ENGINE_PROJECT_H

#include <string>
#include <utility>
#include <vector>

#include "lumaret/engine.h"

namespace lumaret {

// What the engine is started with. The paths are relative: the engine resolves them against the
// folder of the running program.
class EngineProject {
public:
    // The project of the data folder data_folder: its assets, the ICU data file and the
    // application code.
    explicit EngineProject(const std::wstring& data_folder);

    void set_entrypoint_arguments(std::vector<std::string> arguments) {
        entrypoint_arguments_ = std::move(arguments);
    }

    const std::wstring& assets_path() const { return assets_path_; }
    const std::wstring& icu_data_path() const { return icu_data_path_; }
    const std::wstring& app_library_path() const { return app_library_path_; }
    const std::string& entrypoint() const { return _entrypoint; }
    const std::vector<std::string>& entrypoint_arguments() const { return entrypoint_arguments_; }

    // The engine's own description of this project; null when the engine refuses it. Release it
    // with LumaretEngineProjectDestroy.
    LumaretEngineProjectRef CreateEngineProject() const;

private:
    std::wstring assets_path_;
    std::wstring icu_data_path_;
    std::wstring app_library_path_;
    // Empty: the application's default entry point.
    std::string _entrypoint;
    std::vector<std::string> entrypoint_arguments_;
};

} // namespace lumaret

#endif
