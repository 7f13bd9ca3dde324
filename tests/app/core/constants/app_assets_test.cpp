#include "core/constants/app_assets.h"

#include "tests/support/crafted_images.h"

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

// Assets decode through the same bounded path as every other image: a file in their folder whose
// canvas is over the budget (a GIF screen far larger than its frame) is no asset.
TEST(AppAssetsTest, anAssetIsHeldToTheImageBudgets) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/test-only");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"huge-screen.gif", test::craftedGif({5000, 5000}, {1, 1}), false},
        {"small.gif", test::craftedGif({40, 20}, {40, 20}), true},
    };
    for (const Case& c : cases) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const QPixmap pixmap = AppAssets::pixmap(QStringLiteral("assets/test-only/") + QLatin1String(c.name));
        EXPECT_EQ(!pixmap.isNull(), c.readable) << c.name;
        if (c.readable) {
            EXPECT_EQ(pixmap.size(), QSize(40, 20)) << c.name;
        }
        QFile::remove(file.fileName());
    }
    QDir().rmdir(folder);
}

} // namespace
} // namespace lumaret
