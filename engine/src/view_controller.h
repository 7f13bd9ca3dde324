#pragma once

#include "engine_instance.h"
#include "engine_project.h"

#include <QLibrary>
#include <QPointer>

#include <memory>

namespace lumaret {

class EngineView;

// The engine with its view and the loaded application code.
class ViewController {
public:
    // Returns nullptr on failure; the reason is in LastError.
    static std::unique_ptr<ViewController> create(int width, int height, const EngineProject& project);
    ~ViewController();

    EngineInstance& engine() { return *_engine; }
    EngineView* view() const { return _view; }

private:
    ViewController() = default;
    LumaretAppEntrypoint loadLibrary(const EngineProject& project, QString* error);
    bool runEntry(LumaretAppEntrypoint entry, const EngineProject& project, QString* error);

    std::unique_ptr<EngineInstance> _engine;
    QPointer<EngineView> _view;
    // Never unloaded once the entry point ran: its widgets, timers and statics may still be alive.
    std::unique_ptr<QLibrary> _appLibrary;
    std::string _entryName;
    QByteArray _assetsPath;
    std::vector<std::string> _arguments;
    std::vector<const char*> _argv;
};

} // namespace lumaret
