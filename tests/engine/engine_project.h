#pragma once

// A project for the application module at `appPath`, with its assets beside it as in the build's
// data folder.
#include <lumaret/engine.h>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <string>
#include <vector>

namespace lumaret::test {

inline LumaretEngineProjectRef makeProject(const std::string& appPath, const char* entrypoint = nullptr,
                                           std::vector<const char*> args = {}) {
    const std::string assets =
        QFileInfo(QString::fromStdString(appPath)).dir().filePath("assets").toStdString();
    LumaretEngineProperties properties{};
    properties.struct_size = sizeof properties;
    properties.assets_path = assets.c_str();
    properties.icu_data_path = "data/icudtl.dat";
    properties.app_library_path = appPath.c_str();
    properties.entrypoint = entrypoint;
    properties.entrypoint_argc = static_cast<int>(args.size());
    properties.entrypoint_argv = args.data();
    return LumaretEngineProjectCreate(&properties);
}

} // namespace lumaret::test
