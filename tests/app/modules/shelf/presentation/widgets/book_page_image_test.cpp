// A page image from the book cache: decoded at the width of its use, and refused from its header
// when it declares more pixels than that use allows, so a hostile file shows as broken instead of
// eating the machine's memory.
#include "modules/shelf/presentation/widgets/book_page_image.h"

#include "core/constants/image_budgets.h"
#include "modules/shelf/presentation/managers/page_image_locator.h"

#include "platform/images/image_load_error.h"
#include "platform/images/network_image_loader.h"

#include "tests/support/await.h"
#include "tests/support/busy_decode_threads.h"
#include "tests/support/crafted_jpeg.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

QString deadServerUrl(const QString& code, int page) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort(); // closed again when probe goes
    return QStringLiteral("http://127.0.0.1:%1/bmo/%2.bmk/%3")
        .arg(port)
        .arg(code, PageImageLocator::imageName(page));
}

TEST(BookPageImageTest, aCachedPageOverItsPixelBudgetShowsBrokenAndOneWithinShowsAtItsUsesWidth) {
    using Role = BookPageImage::Role;
    struct Case {
        QSize declared;
        Role role;
        bool shown;
        int width; // when shown
    };
    const std::vector<Case> cases = {
        {{40000, 40000}, Role::Page, false, 0},
        {{40000, 40000}, Role::Thumbnail, false, 0},
        // Over a thumbnail's budget, within a page's: a page the reader shows has its thumbnail,
        // decoded at an eighth by the decoder itself.
        {{6000, 5000}, Role::Thumbnail, true, BookPageImage::kThumbnailDecodeWidth},
        {{2000, 1500}, Role::Page, true, BookPageImage::kCacheDecodeWidth},
        {{2000, 1500}, Role::Thumbnail, true, BookPageImage::kThumbnailDecodeWidth},
    };
    static_assert(6000LL * 5000 > ImageBudgets::kThumbnail && 6000LL * 5000 <= ImageBudgets::kPage);
    QTemporaryDir base;
    const QString code = QStringLiteral("BUDGET1");
    ASSERT_TRUE(QDir(base.path()).mkpath(code));
    const QString file = base.filePath(code + QLatin1Char('/') + PageImageLocator::imageName(0));
    for (const Case& c : cases) {
        NetworkImageLoader::current().clearMemory();
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(test::craftedProgressiveJpeg(c.declared));
        out.close();
        const std::string what = std::to_string(c.declared.width()) + "x" +
                                 std::to_string(c.declared.height()) +
                                 (c.role == Role::Page ? " page" : " thumbnail");

        BookPageImage image(0, deadServerUrl(code, 0),
                            BookPageImage::Source{base.path(), code, false, c.role});
        image.resize(320, 450);
        image.show();
        ASSERT_TRUE(test::spinUntil([&] { return image.state() != BookPageImage::State::Loading; })) << what;
        if (c.shown) {
            EXPECT_EQ(image.state(), BookPageImage::State::Ready)
                << what << ": " << image.errorText().toStdString();
            EXPECT_EQ(image.origin(), BookPageImage::Origin::Cache) << what;
            EXPECT_EQ(image.image().width(), c.width) << what;
        } else {
            // The refused copy goes like any that does not decode; the server is not there either.
            EXPECT_EQ(image.state(), BookPageImage::State::Failed) << what;
            EXPECT_FALSE(QFile::exists(file)) << what;
            image.repaint(); // the broken-image mark draws
        }
    }
}

TEST(BookPageImageTest, aDecodeStartedAheadOfItsWidgetIsTheOneTheWidgetShows) {
    QTemporaryDir base;
    const QString code = QStringLiteral("AHEAD1");
    ASSERT_TRUE(QDir(base.path()).mkpath(code));
    QFile out(base.filePath(code + QLatin1Char('/') + PageImageLocator::imageName(0)));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(test::craftedProgressiveJpeg({2000, 1500}));
    out.close();
    NetworkImageLoader& loader = NetworkImageLoader::current();
    loader.clearMemory();
    const BookPageImage::Source source{base.path(), code, false};

    const int before = loader.decodesStarted();
    // A page with no cached copy starts nothing: the widget asks the server itself.
    BookPageImage::startCachedDecode(1, deadServerUrl(code, 1), source);
    EXPECT_EQ(loader.decodesStarted(), before);
    BookPageImage::startCachedDecode(0, deadServerUrl(code, 0), source);
    EXPECT_EQ(loader.decodesStarted(), before + 1);

    // Made while the decode runs, the widget joins it; made after it, the widget takes its image.
    for (const bool waitFirst : {false, true}) {
        if (waitFirst) {
            loader.clearMemory();
            BookPageImage::startCachedDecode(0, deadServerUrl(code, 0), source);
            ASSERT_TRUE(test::spinUntil([&] {
                return !loader.cached(QUrl::fromLocalFile(out.fileName()), QSize(1600, 0)).isNull();
            }));
        }
        const int started = loader.decodesStarted();
        BookPageImage image(0, deadServerUrl(code, 0), source);
        image.resize(320, 450);
        image.show();
        ASSERT_TRUE(test::spinUntil([&] { return image.state() != BookPageImage::State::Loading; }));
        EXPECT_EQ(image.state(), BookPageImage::State::Ready) << image.errorText().toStdString();
        EXPECT_EQ(image.origin(), BookPageImage::Origin::Cache);
        EXPECT_EQ(image.image().width(), BookPageImage::kCacheDecodeWidth);
        EXPECT_EQ(loader.decodesStarted(), started) << (waitFirst ? "after" : "during") << " the decode";
    }
}

// Quitting stops the decodes in flight; a cached page whose decode was stopped is no broken file
// and stays in the book's folder.
TEST(BookPageImageTest, aCachedPageWhoseDecodeIsStoppedAtQuitKeepsItsFile) {
    QTemporaryDir base;
    const QString code = QStringLiteral("STOP1");
    ASSERT_TRUE(QDir(base.path()).mkpath(code));
    const QString file = base.filePath(code + QLatin1Char('/') + PageImageLocator::imageName(0));
    QImage page(800, 1200, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(page.save(file, "JPEG"));
    NetworkImageLoader& loader = NetworkImageLoader::current();
    loader.clearMemory();
    test::BusyDecodeThreads busy;
    BookPageImage image(0, deadServerUrl(code, 0), BookPageImage::Source{base.path(), code, false});
    image.resize(320, 450);
    image.show();
    // Joins the widget's decode and hears of its end after the widget does.
    auto joined = loader.load(QUrl::fromLocalFile(file), QSize(BookPageImage::kCacheDecodeWidth, 0),
                              NetworkImageLoader::DiskCache::Skip,
                              BookPageImage::pixelBudget(BookPageImage::Role::Page));
    EXPECT_GE(NetworkImageLoader::stopDecodes(), 1);
    busy.release();
    try {
        test::await(std::move(joined));
        ADD_FAILURE() << "the decode was not stopped";
    } catch (const ImageLoadError& e) {
        EXPECT_EQ(e.kind(), ImageLoadError::Kind::Stopped) << e.what();
    }
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_NE(image.state(), BookPageImage::State::Failed) << image.errorText().toStdString();
}

} // namespace
} // namespace lumaret
