#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lumaret {

QString ProgramFolder::path() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists, ask the kernel where the program lives.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
    return {};
}

QString ProgramFolder::resolve(const QString& path) {
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    const QString folder = ProgramFolder::path();
    if (folder.isEmpty())
        return {}; // an unknown program folder must not silently become the current directory
    return QDir::cleanPath(QDir(folder).filePath(path));
}

} // namespace lumaret
