#pragma once

#include <QString>

namespace lumaret {

// Makes sure a widget application object exists before the engine creates its view. An object
// made here lives until the process ends: widgets of the application code may outlive the engine.
class ApplicationBootstrap {
public:
    // Returns false (with the reason in *error) when only a non-widget application exists.
    static bool ensure(QString* error);
};

} // namespace lumaret
