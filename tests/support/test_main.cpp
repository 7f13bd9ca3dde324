// The main of every test program: a QApplication (offscreen unless told otherwise) and a fresh
// temporary HOME, so preferences, databases and the book cache of one run never meet another's.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lumaret-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QByteArray path = home.path().toUtf8();
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (path + "/.cache").constData(), 1);
    setenv("XDG_DOCUMENTS_DIR", (path + "/Documents").constData(), 1);
    setenv("QT_QPA_PLATFORM", std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen",
           1);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("com.lumaret"));
    QCoreApplication::setApplicationName(QStringLiteral("lumaret"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
