/*
 * Reuses an existing widget application object, or creates one whose argv holds the path of
 * "lumaret" in the program folder. The static argc and argv live as long as that object.
 */
#include "application_bootstrap.h"

#include "program_folder.h"

#include <QApplication>
#include <QDir>

namespace lumaret {

bool ApplicationBootstrap::ensure(QString* error) {
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing) {
        if (qobject_cast<QApplication*>(existing))
            return true;
        *error = QStringLiteral("the process already has a non-widget application object");
        return false;
    }
    // QApplication keeps references to argc and argv for its whole life.
    static QByteArray programPath = QDir(ProgramFolder::path()).filePath(QStringLiteral("lumaret")).toUtf8();
    static int argc = 1;
    static char* argv[] = {programPath.data(), nullptr};
    // Never deleted, so the object stays alive until the process ends.
    new QApplication(argc, argv);
    return true;
}

} // namespace lumaret
