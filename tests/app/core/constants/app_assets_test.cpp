#include "core/constants/app_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

TEST(AppAssetsTest, namesResolveInsideTheProgramsDataFolderOnly) {
    const QString data = QCoreApplication::applicationDirPath() + QStringLiteral("/data/");
    EXPECT_EQ(AppAssets::path(QStringLiteral("assets/images/logo.png")), data + "assets/images/logo.png");
    EXPECT_EQ(AppAssets::path(QStringLiteral("assets/./images//logo.png")), data + "assets/images/logo.png");
    for (const char* outside : {"/etc/passwd", "../secret.png", "assets/../../secret.png"})
        EXPECT_TRUE(AppAssets::path(QString::fromLatin1(outside)).isEmpty()) << outside;
    EXPECT_TRUE(AppAssets::pixmap(QStringLiteral("assets/images/no-such-image.png")).isNull());
}

TEST(AppAssetsTest, shippedImagesAreReadable) {
    // The build copies the images beside the app module; check the copies the app will read.
    const QString built = qEnvironmentVariable("LUMARET_BUILD_DIR") + QStringLiteral("/data/");
    for (const char* image :
         {"assets/images/logo.png", "assets/images/book_icon.png", "assets/logo/lumaret/logo.png"}) {
        const QPixmap pixmap(built + QString::fromLatin1(image));
        EXPECT_FALSE(pixmap.isNull()) << image;
    }
}

} // namespace
} // namespace lumaret
