// The shelf's tiles and rows as a scroll repaints them: one shadow pixmap per tile size, shared and
// drawn anew for a new size; the cover cut to its rounded shape once and that picture painted; the
// shared loading and failure faces; and rows built ahead of the scroll between events, whose tiles
// still get their covers, their download states and their taps.
#include "modules/shelf/presentation/widgets/animated_book_cover.h"
#include "modules/shelf/presentation/widgets/cover_decode_gate.h"
#include "modules/shelf/presentation/widgets/cover_shadow.h"
#include "modules/shelf/presentation/widgets/rounded_cover.h"
#include "modules/shelf/presentation/widgets/shelf_rows_view.h"

#include "platform/images/network_image_loader.h"

#include "tests/app/core/api/test_session.h"
#include "tests/support/await.h"

#include <QDir>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace lumaret {
namespace {

const QColor kCoverRed(200, 30, 40);

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

class ShelfRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoverShadow::clear();
        RoundedCover::clear();
        NetworkImageLoader::current().clearMemory();
        host.resize(400, 400);
        host.show();
    }

    // A cover in the book cache of `code`, one flat colour, as the cover download stores it.
    QString storeCover(const QString& code, QColor colour = kCoverRed) {
        QDir(cache.path()).mkpath(code);
        const QString path = cache.filePath(code + QStringLiteral("/tconfig.fcover"));
        QImage cover(300, 416, QImage::Format_RGB32);
        cover.fill(colour);
        EXPECT_TRUE(cover.save(path, "PNG"));
        return path;
    }

    AnimatedBookCover* tile(const QString& code, QSize size = {170, 236}) {
        AnimatedBookCover::Fields fields;
        fields.book = QJsonObject{{"f10", code}};
        fields.bookCode = code;
        fields.coverImageUrl = QStringLiteral("http://127.0.0.1:9/covers/%1.jpg").arg(code);
        fields.localCoverFile = cache.filePath(code + QStringLiteral("/tconfig.fcover"));
        auto* made = new AnimatedBookCover(std::move(fields), AnimatedBookCover::Fit::CoverBottom, &host);
        made->setGeometry(QRect(QPoint(0, 0), size));
        made->show();
        return made;
    }

    static QList<ShelfItem> items(int count) {
        QList<ShelfItem> list;
        for (int i = 0; i < count; ++i)
            list << ShelfItem(
                QJsonObject{{"q58t050", QJsonObject{{"f10", QStringLiteral("EB%1").arg(1000 + i)}}}});
        return list;
    }

    test::TestSettings settings{QJsonObject{{"archiveServerUrl", "http://127.0.0.1:9"},
                                            {"placeholderImageUrl", "http://127.0.0.1:9/140x190"}}};
    QTemporaryDir cache;
    QWidget host;
};

TEST_F(ShelfRowsTest, tilesOfOneSizeShareOneShadowAndANewSizeGetsItsOwn) {
    AnimatedBookCover* first = tile(QStringLiteral("EB1"));
    AnimatedBookCover* second = tile(QStringLiteral("EB2"));
    first->grab();
    second->grab();
    EXPECT_EQ(CoverShadow::cachedCount(), 1) << "both tiles painted from one pixmap";
    const QSize size = first->tileRect().size();
    const QPixmap shared = CoverShadow::pixmap(size, false, 1.0);
    EXPECT_EQ(shared.cacheKey(), CoverShadow::pixmap(size, false, 1.0).cacheKey());
    EXPECT_EQ(shared.size(), size + QSize(2 * CoverShadow::kPad, 2 * CoverShadow::kPad));

    // A window of another width gives the tile another size: its shadow is drawn for that size.
    second->resize(120, 167);
    second->grab();
    EXPECT_EQ(CoverShadow::cachedCount(), 2);
    const QPixmap resized = CoverShadow::pixmap(second->tileRect().size(), false, 1.0);
    EXPECT_NE(resized.cacheKey(), shared.cacheKey());
    EXPECT_EQ(resized.size(),
              second->tileRect().size() + QSize(2 * CoverShadow::kPad, 2 * CoverShadow::kPad));
    EXPECT_EQ(CoverShadow::pixmap(size, false, 1.0).cacheKey(), shared.cacheKey())
        << "the first size is kept";
}

TEST_F(ShelfRowsTest, theSharedShadowLooksLikeTheShadowDrawnInPlace) {
    const QRect tileRect(16, 10, 150, 220);
    for (const double press : {0.0, 1.0}) {
        SCOPED_TRACE(press);
        QImage drawn(190, 250, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(QColor(0xF3, 0xE5, 0xD0));
        QImage blitted = drawn;
        {
            QPainter painter(&drawn);
            CoverShadow::paint(painter, tileRect, press);
        }
        {
            QPainter painter(&blitted);
            CoverShadow::draw(painter, tileRect, press, 1.0);
        }
        EXPECT_LE(largestDifference(drawn, blitted), 2);
        EXPECT_NE(drawn.pixelColor(tileRect.center().x(), tileRect.bottom() + 4), QColor(0xF3, 0xE5, 0xD0))
            << "a shadow shows below the tile";
    }
}

TEST_F(ShelfRowsTest, theCoverIsCutToItsRoundedShapeOnceAndThatPictureIsPainted) {
    storeCover(QStringLiteral("EB1"));
    AnimatedBookCover* cover = tile(QStringLiteral("EB1"));
    ASSERT_TRUE(test::spinUntil([cover] { return cover->hasLocalCover() && !cover->image().isNull(); }));
    const QRect area = cover->tileRect();
    const QImage face = cover->face();
    ASSERT_EQ(face.size(), area.size());
    EXPECT_EQ(face.pixelColor(area.width() / 2, area.height() / 2), kCoverRed);
    EXPECT_LT(face.pixelColor(0, 0).alpha(), 255) << "the corner is rounded off";
    EXPECT_LT(face.pixelColor(area.width() - 1, area.height() - 1).alpha(), 255);

    // Repaints blit the same picture; it is not made anew.
    const QImage painted = cover->grab().toImage();
    cover->grab();
    EXPECT_EQ(cover->face().cacheKey(), face.cacheKey());
    // What the tile shows inside its rounded corners is that picture.
    const QImage shown = painted.copy(area.adjusted(2, 2, -2, -2));
    EXPECT_EQ(largestDifference(shown, face.copy(QRect(2, 2, area.width() - 4, area.height() - 4))), 0);

    // A new size cuts the cover again for it.
    cover->resize(120, 167);
    EXPECT_EQ(cover->face().size(), cover->tileRect().size());
    EXPECT_NE(cover->face().cacheKey(), face.cacheKey());
}

TEST_F(ShelfRowsTest, theLoadingMarkAndTheFailedBoxAreSharedFacesOfTheTileSize) {
    AnimatedBookCover* first = tile(QStringLiteral("EB1"));
    AnimatedBookCover* second = tile(QStringLiteral("EB2"));
    ASSERT_TRUE(first->image().isNull());
    const QSize size = first->tileRect().size();
    EXPECT_EQ(first->face().cacheKey(), RoundedCover::loading(size, 1.0).cacheKey());
    EXPECT_EQ(second->face().cacheKey(), first->face().cacheKey());
    const QImage loading = first->face();
    EXPECT_EQ(loading.pixelColor(4, size.height() / 2), QColor(0xEE, 0xEE, 0xEE)) << "the light grey box";
    EXPECT_NE(loading.pixelColor(size.width() / 2, size.height() / 2 - 8), QColor(0xEE, 0xEE, 0xEE))
        << "with its ring";

    // Nothing answers at the cover's address: the grey box of a failed cover.
    ASSERT_TRUE(test::spinUntil([first] { return first->coverFailed(); }));
    EXPECT_EQ(first->face().cacheKey(), RoundedCover::failed(size, 1.0).cacheKey());
    EXPECT_EQ(first->face().pixelColor(size.width() / 2, size.height() / 2), QColor(0xBD, 0xBD, 0xBD));
}

TEST_F(ShelfRowsTest, aPressedOrDownloadingTileStillShowsItsVeilAndBarInsideTheCorners) {
    AnimatedBookCover* cover = tile(QStringLiteral("EB1"));
    ASSERT_TRUE(test::spinUntil([cover] { return cover->coverFailed(); }));
    AnimatedBookCover::Fields fields = cover->fields();
    fields.progressValue = 0.5;
    fields.isDownloading = true;
    cover->setFields(fields);
    const QRect area = cover->tileRect();
    QImage shown = cover->grab().toImage();
    const int barRow = area.bottom() - 1;
    EXPECT_EQ(shown.pixelColor(area.left() + area.width() / 4, barRow), QColor(0x15, 0x65, 0xC0))
        << "done part";
    EXPECT_NE(shown.pixelColor(area.left() + area.width() * 3 / 4, barRow), QColor(0x15, 0x65, 0xC0));

    const QColor before = shown.pixelColor(area.center());
    QTest::mousePress(cover, Qt::LeftButton, {}, area.center());
    ASSERT_TRUE(test::spinUntil([cover, area, before] {
        return cover->grab().toImage().pixelColor(area.center()).lightness() > before.lightness() + 10;
    })) << "a white veil covers the pressed tile";
    QTest::mouseRelease(cover, Qt::LeftButton, {}, area.center());
}

TEST_F(ShelfRowsTest, rowsAheadAreBuiltBetweenEventsWithTheirCoversStatesAndTaps) {
    const QList<ShelfItem> list = items(20);
    for (const ShelfItem& item : list)
        storeCover(item.bookCode());
    // Rows laid out for a 1280 × 720 window in a view 400 high: the third row is out of view.
    ShelfRowsView view(ShelfLayout::Shelf::EBooks);
    view.resize(1280, 400);
    view.setWindowSize(QSize(1280, 720));
    QStringList tapped;
    ShelfRowsView::Context context;
    context.cachePath = cache.path();
    context.progress = {{QStringLiteral("EB1015"), 0.25}}; // the third row's second book
    context.onTap = [&tapped](const ShelfItem& item) { tapped << item.bookCode(); };
    view.setContext(context);
    view.show();
    view.setItems(list);

    // What is in view is there at once; the rows below wait for the event loop.
    EXPECT_EQ(view.builtRows(), (QList<int>{0, 1}));
    EXPECT_TRUE(view.tilesOfRow(2).isEmpty());
    EXPECT_TRUE(view.hasWorkAhead());
    ASSERT_TRUE(test::spinUntil([&view] { return !view.hasWorkAhead(); }));
    // Rows 2 to 4 start within 1000 px below the visible part; row 5 does not.
    EXPECT_EQ(view.builtRows(), (QList<int>{0, 1, 2, 3, 4}));

    // A row built ahead: its tiles have their download state and find their covers.
    const QList<AnimatedBookCover*> third = view.tilesOfRow(2);
    ASSERT_EQ(third.size(), 6);
    EXPECT_TRUE(third[1]->fields().isDownloading);
    EXPECT_DOUBLE_EQ(third[1]->fields().progressValue, 0.25);
    EXPECT_FALSE(third[0]->fields().isDownloading);
    ASSERT_TRUE(test::spinUntil([&third] {
        return std::all_of(third.begin(), third.end(),
                           [](AnimatedBookCover* t) { return t->hasLocalCover() && !t->image().isNull(); });
    }));
    EXPECT_EQ(third[0]->face().pixelColor(third[0]->face().rect().center()), kCoverRed);

    // A scroll step that brings that row into view builds nothing: the tiles shown are those made
    // before.
    view.verticalScrollBar()->setValue(static_cast<int>(view.rowTop(2)) - 100);
    EXPECT_EQ(view.tilesOfRow(2), third);

    // And their taps go through.
    QTest::mouseClick(third[1], Qt::LeftButton);
    EXPECT_EQ(tapped, QStringList{QStringLiteral("EB1015")});
}

// The shelf's books can arrive before the view has its size: the rows built then, at the width of
// a view not yet laid out, are laid out again once it is wider, so their tiles are not cut off.
TEST_F(ShelfRowsTest, rowsBuiltBeforeTheViewHasItsWidthFollowItWhenItWidens) {
    ShelfRowsView view(ShelfLayout::Shelf::EBooks);
    view.setWindowSize(QSize(1280, 720));
    view.setItems(items(5));
    ASSERT_FALSE(view.tilesOfRow(0).isEmpty());
    ASSERT_LT(view.tilesOfRow(0).front()->parentWidget()->width(), 1000);

    view.resize(1280, 664);
    view.show();
    ASSERT_TRUE(test::spinUntil([&view] { return !view.hasWorkAhead(); }));
    const QList<AnimatedBookCover*> first = view.tilesOfRow(0);
    ASSERT_EQ(first.size(), 5);
    const QWidget* row = first.front()->parentWidget();
    EXPECT_EQ(row->width(), view.viewport()->width());
    for (const AnimatedBookCover* tile : first)
        EXPECT_LE(tile->geometry().right(), row->width()) << tile->fields().bookCode.toStdString();
}

TEST_F(ShelfRowsTest, digitalTilesBuiltAheadFollowTheProgressMap) {
    ShelfRowsView view(ShelfLayout::Shelf::Digital);
    view.resize(1280, 720);
    view.setWindowSize(QSize(1280, 720));
    Rx<QHash<QString, double>> progress;
    ShelfRowsView::Context context;
    context.cachePath = cache.path();
    context.source = [&progress] { return &progress; };
    context.follow = true;
    view.setContext(context);
    view.show();
    view.setItems(items(20));
    ASSERT_TRUE(test::spinUntil([&view] { return !view.hasWorkAhead(); }));
    const QList<int> built = view.builtRows();
    const auto out = std::find_if(built.begin(), built.end(), [&view](int row) {
        return view.rowTop(row) > 720 && !view.tilesOfRow(row).isEmpty();
    });
    ASSERT_NE(out, built.end()) << "a row out of view, with tiles";
    const QList<AnimatedBookCover*> tiles = view.tilesOfRow(*out);
    ASSERT_FALSE(tiles.isEmpty());
    const QString code = tiles.first()->fields().bookCode;
    progress.update([&code](QHash<QString, double>& map) { map.insert(code, 0.6); });
    EXPECT_TRUE(tiles.first()->fields().isDownloading);
    EXPECT_DOUBLE_EQ(tiles.first()->fields().progressValue, 0.6);
}

TEST_F(ShelfRowsTest, coverDecodesLeaveAWorkerFreeAndTheWaitingOnesFollow) {
    const int workers = NetworkImageLoader::decodeThreads().maxThreadCount();
    NetworkImageLoader::decodeThreads().setMaxThreadCount(3);
    ASSERT_EQ(CoverDecodeGate::limit(), 2);
    QStringList started;
    auto job = [&started](const QString& name, bool wanted) {
        return [&started, name, wanted] {
            if (wanted)
                started << name;
            return wanted;
        };
    };
    CoverDecodeGate::enqueue(job("a", true));
    CoverDecodeGate::enqueue(job("b", true));
    CoverDecodeGate::enqueue(job("c", true));
    CoverDecodeGate::enqueue(job("gone", false));
    CoverDecodeGate::enqueue(job("d", true));
    EXPECT_EQ(started, (QStringList{"a", "b"}));
    EXPECT_EQ(CoverDecodeGate::running(), 2);
    EXPECT_EQ(CoverDecodeGate::waiting(), 3);

    CoverDecodeGate::release();
    ASSERT_TRUE(test::spinUntil([&started] { return started.size() == 3; }));
    EXPECT_EQ(started.last(), "c");
    // A tile that went gives its place to the next one.
    CoverDecodeGate::release();
    ASSERT_TRUE(test::spinUntil([&started] { return started.size() == 4; }));
    EXPECT_EQ(started.last(), "d");
    EXPECT_EQ(CoverDecodeGate::waiting(), 0);
    EXPECT_EQ(CoverDecodeGate::running(), 2);
    CoverDecodeGate::release();
    CoverDecodeGate::release();
    EXPECT_EQ(CoverDecodeGate::running(), 0);
    NetworkImageLoader::decodeThreads().setMaxThreadCount(workers);
}

TEST_F(ShelfRowsTest, everyTileOfAShelfGetsItsCachedCoverThroughTheGate) {
    const int workers = NetworkImageLoader::decodeThreads().maxThreadCount();
    NetworkImageLoader::decodeThreads().setMaxThreadCount(2); // one decode at a time
    QList<AnimatedBookCover*> tiles;
    for (int i = 0; i < 8; ++i) {
        const QString code = QStringLiteral("EB%1").arg(i);
        storeCover(code);
        tiles << tile(code, {60, 90});
    }
    EXPECT_TRUE(test::spinUntil([&tiles] {
        return std::all_of(tiles.begin(), tiles.end(),
                           [](AnimatedBookCover* t) { return t->hasLocalCover() && !t->image().isNull(); });
    }));
    EXPECT_EQ(CoverDecodeGate::running(), 0);
    EXPECT_EQ(CoverDecodeGate::waiting(), 0);
    NetworkImageLoader::decodeThreads().setMaxThreadCount(workers);
}

} // namespace
} // namespace lumaret
