/*
 * Builds the three paths from the data folder and turns them into the engine's own project object,
 * converting the wide paths to UTF-8 and gathering pointers to the entry point arguments.
 */
#include "engine_project.h"

#include "utils.h"

namespace lumaret {
namespace {

// The engine's asset folder inside the data folder.
constexpr const wchar_t kAssetFolderName[] = L"assets";

} // namespace

// With data_folder "data" the paths become data\assets, data\icudtl.dat and data\app.so;
// _entrypoint starts empty.
EngineProject::EngineProject(const std::wstring& data_folder)
    : assets_path_(data_folder + L"\\" + kAssetFolderName), icu_data_path_(data_folder + L"\\icudtl.dat"),
      app_library_path_(data_folder + L"\\app.so") {}

LumaretEngineProjectRef EngineProject::CreateEngineProject() const {
    const std::string assets = WideToUtf8(assets_path_.c_str());
    const std::string icu_data = WideToUtf8(icu_data_path_.c_str());
    const std::string app_library = WideToUtf8(app_library_path_.c_str());

    // The pointers refer to the strings of entrypoint_arguments_; the list has no closing null
    // entry, since argc carries the count.
    std::vector<const char*> argv;
    argv.reserve(entrypoint_arguments_.size());
    for (const std::string& argument : entrypoint_arguments_) {
        argv.push_back(argument.c_str());
    }

    LumaretEngineProperties properties{};
    properties.struct_size = sizeof(properties);
    properties.assets_path = assets.c_str();
    properties.icu_data_path = icu_data.c_str();
    properties.app_library_path = app_library.c_str();
    properties.entrypoint = _entrypoint.c_str();
    properties.entrypoint_argc = static_cast<int>(argv.size());
    // An empty argument list is passed as a null argv with argc 0.
    properties.entrypoint_argv = argv.empty() ? nullptr : argv.data();
    // The engine copies everything it is given.
    return LumaretEngineProjectCreate(&properties);
}

} // namespace lumaret
