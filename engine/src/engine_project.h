#pragma once

#include <QString>

#include <string>
#include <vector>

namespace lumaret {

// What an engine starts with; paths are absolute (resolved when the project is made).
struct EngineProject {
    QString assetsPath;
    QString icuDataPath; // empty when none was given
    QString appLibraryPath;
    std::string entrypoint;
    std::vector<std::string> arguments;
};

} // namespace lumaret
