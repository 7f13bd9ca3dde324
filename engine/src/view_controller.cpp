/*
 * Builds the engine, its view and the loaded application code in one step. create() checks the
 * size, loads the library and resolves its entry point, makes sure the application object exists,
 * then makes the engine and view and calls the entry point with a context that points into storage
 * this controller owns. On any failure the reason goes to LastError and create() returns nullptr,
 * leaving the destructor to release whatever was already built.
 */
#include "view_controller.h"

#include "application_bootstrap.h"
#include "engine_view.h"
#include "last_error.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace lumaret {

std::unique_ptr<ViewController> ViewController::create(int width, int height, const EngineProject& project) {
    QString error;
    // Checked first, so a bad size fails before any library is loaded.
    if (width <= 0 || height <= 0) {
        LastError::set("the view needs a positive size, got " + std::to_string(width) + "x" +
                       std::to_string(height));
        return nullptr;
    }
    std::unique_ptr<ViewController> controller(new ViewController());
    // The application code is found and checked before anything talks to the display, so a
    // broken installation is reported the same way with or without one.
    LumaretAppEntrypoint entry = controller->loadLibrary(project, &error);
    if (!entry || !ApplicationBootstrap::ensure(&error)) {
        LastError::set(error.toStdString());
        return nullptr;
    }
    controller->_engine = std::make_unique<EngineInstance>();
    auto* view = new EngineView();
    // The size is given in physical pixels; the widget works in device-independent ones.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With a ratio of 1.5, a 1280x720 request gives a 853x480 widget; max keeps at least 1, so
    // width 1 at a ratio of 3 rounds to 0 and becomes 1.
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    view->resize(std::max(1, static_cast<int>(std::lround(width / ratio))),
                 std::max(1, static_cast<int>(std::lround(height / ratio))));
    controller->_view = view;
    // Both the engine and the view must exist before runEntry, because the context handed to the
    // entry point carries the engine and the root widget.
    controller->_engine->setView(view);
    if (!controller->runEntry(entry, project, &error)) {
        LastError::set(error.toStdString());
        return nullptr; // the destructor takes the view and the engine down
    }
    return controller;
}

LumaretAppEntrypoint ViewController::loadLibrary(const EngineProject& project, QString* error) {
    const QString path = project.appLibraryPath;
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("cannot load the application code: %1 does not exist").arg(path);
        return nullptr;
    }
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) {
        *error = QStringLiteral("cannot load the application code %1: %2").arg(path, library->errorString());
        return nullptr;
    }
    // An empty name selects LUMARET_APP_DEFAULT_ENTRYPOINT; the chosen name is kept for the error
    // text of runEntry.
    _entryName = project.entrypoint.empty() ? LUMARET_APP_DEFAULT_ENTRYPOINT : project.entrypoint;
    auto entry = reinterpret_cast<LumaretAppEntrypoint>(library->resolve(_entryName.c_str()));
    if (!entry) {
        *error = QStringLiteral("the application code %1 has no entry point %2")
                     .arg(path, QString::fromStdString(_entryName));
        library->unload(); // nothing of it has run yet
        return nullptr;
    }
    // The controller owns the library only once its entry point has resolved; every earlier return
    // leaves it to the local pointer.
    _appLibrary = std::move(library);
    return entry;
}

bool ViewController::runEntry(LumaretAppEntrypoint entry, const EngineProject& project, QString* error) {
    // The assets path and arguments live in members, not locals, so the pointers in the context
    // stay valid for as long as the controller lives.
    _assetsPath = project.assetsPath.toUtf8();
    _arguments = project.arguments;
    _argv.clear();
    // _argv points into the strings of _arguments, so it is rebuilt right after _arguments
    // changes; with two arguments argc is 2 and argv has three slots, the last one null.
    for (const auto& argument : _arguments)
        _argv.push_back(argument.c_str());
    _argv.push_back(nullptr);
    LumaretAppContext context{};
    context.struct_size = sizeof(LumaretAppContext);
    context.engine = reinterpret_cast<LumaretEngineRef>(_engine.get());
    context.messenger = MessengerHub::ref(_engine->messenger().appSide());
    context.root_widget = static_cast<QWidget*>(_view.data());
    context.argc = static_cast<int>(_arguments.size());
    context.argv = _argv.data();
    context.assets_path = _assetsPath.constData();
    // The entry point runs right here on the calling thread; any status but zero is a failure, and
    // a status of 3 reads as failed with code 3.
    const int status = entry(&context);
    if (status != 0) {
        *error = QStringLiteral("the entry point %1 of %2 failed with code %3")
                     .arg(QString::fromStdString(_entryName), project.appLibraryPath)
                     .arg(status);
        return false;
    }
    return true;
}

ViewController::~ViewController() {
    // Owed replies are answered before the view and the application's widgets go away.
    if (_engine)
        _engine->shutDown();
    // The view goes before the engine; if the widget was already deleted elsewhere the QPointer is
    // null and deleting it does nothing.
    delete _view.data();
    _engine.reset();
}

} // namespace lumaret
