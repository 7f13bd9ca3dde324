#include "platform/images/bounded_image_decoder.h"
#include "platform/images/decode_memory_budget.h"
#include "platform/images/decode_stop.h"
#include "platform/images/image_load_error.h"

#include "tests/support/await.h"
#include "tests/support/crafted_images.h"
#include "tests/support/crafted_jpeg.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

constexpr qint64 kMegapixel = 1024 * 1024;
constexpr qint64 kPageBudget = 36 * kMegapixel;
constexpr qint64 kCoverBudget = 16 * kMegapixel;
constexpr qint64 kThumbnailBudget = 24 * kMegapixel;

struct Outcome {
    std::optional<QImage> image;
    std::optional<ImageLoadError> error;
};

Outcome decode(const QByteArray& bytes, QSize target, qint64 budget) {
    Outcome out;
    try {
        out.image = BoundedImageDecoder::decode(bytes, target, budget, QStringLiteral("crafted"));
    } catch (const ImageLoadError& e) {
        out.error = e;
    }
    return out;
}

std::string describe(const Outcome& o) {
    if (o.error)
        return "refused: " + std::string(o.error->what());
    return "decoded " + std::to_string(o.image->width()) + "x" + std::to_string(o.image->height());
}

// Every scan of a progressive JPEG walks every block of its components, so a few hundred bytes
// of empty scans over a large frame keep a decoder busy for minutes. Such files are refused from
// their structure, before the decoder sees them; real progressive files (about ten scans) decode.
TEST(BoundedImageDecoderTest, aJpegOfEndlessScansIsRefusedFromItsStructure) {
    struct Case {
        test::JpegRecipe recipe;
        bool refused;
    };
    const std::vector<Case> cases = {
        {{.declared = {6000, 6000}, .subsampled = true, .scans = 20'000}, true},
        {{.declared = {2000, 2000}, .scans = 2'000}, true},
        {{.declared = {6000, 6000}, .subsampled = true, .scans = 200}, true},
        {{.declared = {16, 16}, .scans = 5'000}, true},
        {{.declared = {6000, 6000}, .subsampled = true, .scans = 10}, false},
        {{.declared = {1200, 1600}, .scans = 60}, false},
        {{.declared = {16, 16}, .scans = 400}, false},
    };
    for (const Case& c : cases) {
        const QByteArray jpeg = test::craftedJpeg(c.recipe);
        const std::string what =
            std::to_string(c.recipe.declared.width()) + "² of " + std::to_string(c.recipe.scans) + " scans";
        const Outcome o = decode(jpeg, QSize(1600, 0), kPageBudget);
        if (c.refused) {
            ASSERT_TRUE(o.error) << what << " " << describe(o);
            EXPECT_EQ(o.error->kind(), ImageLoadError::Kind::TooLarge) << what;
            EXPECT_TRUE(o.error->message().contains("scan")) << o.error->what();
        } else {
            ASSERT_TRUE(o.image) << what << " " << describe(o);
            EXPECT_EQ(o.image->width(), std::min(1600, c.recipe.declared.width())) << what;
        }
    }
}

// Within the pixel budget a decode's memory still depends on the file: a progressive frame keeps
// two bytes per coefficient of every component (a 36-megapixel CMYK page needs about 300 MB of
// them) while a baseline one of the same size streams through a few rows.
TEST(BoundedImageDecoderTest, aDecodeIsBudgetedByTheBytesItsStructureNeeds) {
    struct Case {
        test::JpegRecipe recipe;
        qint64 atLeastMb;
        qint64 atMostMb;
        bool refused;
    };
    const std::vector<Case> cases = {
        {{.declared = {6000, 6000}, .components = 4}, 288, 400, true},
        {{.declared = {6000, 6000}, .components = 3}, 216, 300, true},
        {{.declared = {6000, 6000}, .components = 3, .subsampled = true}, 108, 160, false},
        {{.declared = {6000, 6000}, .components = 3, .progressive = false}, 20, 50, false},
        {{.declared = {6000, 6000}, .components = 1}, 72, 100, false},
    };
    for (const Case& c : cases) {
        const QByteArray jpeg = test::craftedJpeg(c.recipe);
        ASSERT_LT(jpeg.size(), 300) << "a small fixture";
        const std::string what = std::to_string(c.recipe.components) + " components" +
                                 (c.recipe.progressive ? " progressive" : " baseline") +
                                 (c.recipe.subsampled ? " 4:2:0" : "");
        const BoundedImageDecoder::Plan plan = BoundedImageDecoder::measure(jpeg, QSize(1600, 0));
        EXPECT_GE(plan.bytes, c.atLeastMb * 1'000'000) << what;
        EXPECT_LE(plan.bytes, c.atMostMb * 1'000'000) << what;
        const Outcome o = decode(jpeg, QSize(1600, 0), kPageBudget);
        if (c.refused) {
            ASSERT_TRUE(o.error) << what << " " << describe(o);
            EXPECT_EQ(o.error->kind(), ImageLoadError::Kind::TooLarge) << what;
            EXPECT_TRUE(o.error->message().contains("MB")) << o.error->what();
        } else {
            ASSERT_TRUE(o.image) << what << " " << describe(o);
            EXPECT_EQ(o.image->size(), QSize(1600, 1600)) << what;
        }
    }
}

// A scan that holds fewer components than its frame makes the decoder keep every coefficient of
// the frame until the end, baseline or not: a CMYK page of a few hundred bytes whose one scan
// holds one of its four components needs about 300 MB whatever it is scaled to, and is refused
// for pages and thumbnails alike.
TEST(BoundedImageDecoderTest, aScanOfFewerComponentsThanItsFrameIsPlannedWithTheWholeFrame) {
    struct Case {
        const char* name;
        test::JpegRecipe recipe;
        qint64 atLeastMb;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"CMYK 6000² baseline, one of four components in its only scan",
         {.declared = {6000, 6000},
          .components = 4,
          .progressive = false,
          .componentsInScan = 1,
          .adobe = true},
         288,
         true},
        {"4:4:4 6000² baseline, one of three components in its only scan",
         {.declared = {6000, 6000}, .components = 3, .progressive = false, .componentsInScan = 1},
         216,
         true},
        {"4:4:4 2000² baseline, one of three components in its only scan",
         {.declared = {2000, 2000}, .components = 3, .progressive = false, .componentsInScan = 1},
         24,
         false},
    };
    for (const Case& c : cases) {
        const QByteArray jpeg = test::craftedJpeg(c.recipe);
        ASSERT_LT(jpeg.size(), 300) << "a small fixture";
        for (const QSize target : {QSize(1600, 0), QSize(200, 0)}) {
            const BoundedImageDecoder::Plan plan = BoundedImageDecoder::measure(jpeg, target);
            EXPECT_GE(plan.bytes, c.atLeastMb * 1'000'000) << c.name << " at " << target.width();
            const Outcome o = decode(jpeg, target, kPageBudget);
            if (c.refused) {
                ASSERT_TRUE(o.error) << c.name << " " << describe(o);
                EXPECT_EQ(o.error->kind(), ImageLoadError::Kind::TooLarge) << c.name;
                EXPECT_TRUE(o.error->message().contains("MB")) << o.error->what();
            } else {
                ASSERT_TRUE(o.image) << c.name << " " << describe(o);
                EXPECT_EQ(o.image->width(), target.width()) << c.name;
            }
        }
    }
}

// A page the reader shows has its thumbnail: a JPEG over the thumbnail's pixel budget is decoded
// scaled down by the decoder itself (to an eighth at most), which keeps it within the budget.
// Asked for at its full size it is still refused.
TEST(BoundedImageDecoderTest, aPageOverTheThumbnailBudgetGivesAThumbnailDecodedScaled) {
    const QSize a4(4960, 7016);
    const std::vector<test::JpegRecipe> recipes = {
        {.declared = a4, .progressive = false, .subsampled = true},
        {.declared = a4, .subsampled = true, .scans = 10},
    };
    for (const test::JpegRecipe& recipe : recipes) {
        const QByteArray jpeg = test::craftedJpeg(recipe);
        const std::string what = recipe.progressive ? "progressive" : "baseline";
        const Outcome page = decode(jpeg, QSize(1600, 0), kPageBudget);
        ASSERT_TRUE(page.image) << what << " page: " << describe(page);
        const Outcome thumbnail = decode(jpeg, QSize(200, 0), kThumbnailBudget);
        ASSERT_TRUE(thumbnail.image) << what << " thumbnail: " << describe(thumbnail);
        EXPECT_EQ(thumbnail.image->width(), 200) << what;
        const Outcome whole = decode(jpeg, QSize(), kThumbnailBudget);
        ASSERT_TRUE(whole.error) << what << " whole: " << describe(whole);
        EXPECT_EQ(whole.error->kind(), ImageLoadError::Kind::TooLarge) << what;
        EXPECT_TRUE(whole.error->message().contains("over the limit")) << whole.error->what();
    }
}

// A GIF paints its frames on a canvas of its logical screen, and an ICO entry may hold a PNG of
// any size: what counts against the budget, and what is scaled, is what the decoder produces.
TEST(BoundedImageDecoderTest, gifAndIcoAreBudgetedAndScaledByWhatTheyDecode) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QSize> decoded; // none: refused as too large
    };
    const std::vector<Case> cases = {
        {"GIF of a 5000² screen and a 1×1 frame", test::craftedGif({5000, 5000}, {1, 1}), std::nullopt},
        {"GIF of a 3000² screen and a 1×1 frame", test::craftedGif({3000, 3000}, {1, 1}), QSize(300, 300)},
        {"GIF of a 20² screen", test::craftedGif({20, 20}, {20, 20}), QSize(20, 20)},
        {"ICO of a 256² entry holding a 5600² PNG",
         test::craftedIco({256, 256}, test::plainPng({5600, 5600})), std::nullopt},
        {"ICO of a 256² entry holding a 1200² PNG",
         test::craftedIco({256, 256}, test::plainPng({1200, 1200})), QSize(300, 300)},
        {"ICO of a 32² entry", test::craftedIco({32, 32}, test::plainPng({32, 32})), QSize(32, 32)},
        {"ICO of a 128² entry holding a PNG of 64 KB",
         test::craftedIco({128, 128}, test::noisePng({128, 128})), QSize(128, 128)},
    };
    ASSERT_GT(test::noisePng({128, 128}).size(), 48 * 1024) << "an entry read in more than one piece";
    for (const Case& c : cases) {
        const Outcome o = decode(c.bytes, QSize(300, 0), kCoverBudget);
        if (!c.decoded) {
            ASSERT_TRUE(o.error) << c.name << " " << describe(o);
            EXPECT_EQ(o.error->kind(), ImageLoadError::Kind::TooLarge) << c.name;
        } else {
            ASSERT_TRUE(o.image) << c.name << " " << describe(o);
            EXPECT_EQ(o.image->size(), *c.decoded) << c.name;
        }
    }
}

// Drawing an SVG costs what its text and its references make of it, not what it declares.
TEST(BoundedImageDecoderTest, svgWorkIsBoundedByItsContentNotItsDeclaredSize) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool refused;
    };
    const QByteArray embedded =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='100' "
        "height='100'><image width='100' height='100' xlink:href='data:image/jpeg;base64," +
        test::craftedJpeg({.declared = {6000, 6000}, .components = 4}).toBase64() + "'/></svg>";
    const std::vector<Case> cases = {
        {"26 MB declaring 100×100", test::paddedSvg({100, 100}, 26'000'000), true},
        {"2 MB declaring 100×100", test::paddedSvg({100, 100}, 2'000'000), true},
        {"<use> fanning out to 2^30 rectangles", test::fanOutSvg(30), true},
        {"an embedded picture", embedded, true},
        {"<use> fanning out to 2^6 rectangles", test::fanOutSvg(6), false},
        {"20 KB declaring 100×100", test::paddedSvg({100, 100}, 20'000), false},
    };
    for (const Case& c : cases) {
        const Outcome o = decode(c.bytes, QSize(50, 0), kCoverBudget);
        if (c.refused) {
            ASSERT_TRUE(o.error) << c.name << " " << describe(o);
            EXPECT_EQ(o.error->kind(), ImageLoadError::Kind::TooLarge) << c.name;
        } else {
            ASSERT_TRUE(o.image) << c.name << " " << describe(o);
            EXPECT_EQ(o.image->size(), QSize(50, 50)) << c.name;
        }
    }
}

// One element can cost what thousands do: the points of its outline, the scan lines its edges
// and its stroke cross, the area its stroke paints over and over. A drawing whose geometry would
// keep the painter busy for seconds is refused with its reason; ordinary line work is drawn.
TEST(BoundedImageDecoderTest, svgWorkIsBoundedByWhatEachElementCostsToDraw) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool refused;
    };
    const QSize page(100, 141);
    const std::vector<Case> cases = {
        {"one polygon of 150,000 points, stroke 20, round joins",
         test::scatteredPolygonSvg(page, 150'000, 20, QStringLiteral("none")), true},
        {"one filled and stroked polygon of 120,000 points",
         test::scatteredPolygonSvg(page, 120'000, 2, QStringLiteral("#c80")), true},
        {"15,000 circles of stroke width 999", test::circlesSvg(page, 15'000, 999), true},
        {"a polygon of 300 page-long strokes of width 2",
         test::scatteredPolygonSvg({1000, 1410}, 300, 2, QStringLiteral("none")), true},
        {"a filled polygon of 300 points", test::scatteredPolygonSvg(page, 300, 1, QStringLiteral("#c80")),
         false},
        {"500 circles of stroke width 1", test::circlesSvg(page, 500, 1), false},
        {"a line of 20,000 short steps", test::finePathSvg({1000, 1410}, 20'000), false},
        {"a filled polygon of 100 page-long edges",
         test::scatteredPolygonSvg({1000, 1410}, 100, 0, QStringLiteral("#c80")), false},
    };
    for (const Case& c : cases) {
        ASSERT_LT(c.bytes.size(), BoundedImageDecoder::kMaxSvgBytes) << c.name << ": within the text limit";
        const Outcome o = decode(c.bytes, QSize(1600, 0), kPageBudget);
        if (c.refused) {
            ASSERT_TRUE(o.error) << c.name << " " << describe(o);
            EXPECT_EQ(o.error->kind(), ImageLoadError::Kind::TooLarge) << c.name;
            EXPECT_TRUE(o.error->message().contains("drawing")) << o.error->what();
        } else {
            ASSERT_TRUE(o.image) << c.name << " " << describe(o);
            EXPECT_GT(o.image->width(), 0) << c.name;
        }
    }
}

TEST(BoundedImageDecoderTest, aStoppedDecodeEndsWithAnErrorNotAPartImage) {
    QImage page(1200, 1600, QImage::Format_RGB32);
    page.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(page));
    const BoundedImageDecoder::Plan plan = BoundedImageDecoder::measure(jpeg, QSize(800, 0));
    const std::shared_ptr<DecodeStop> stop = DecodeStop::make();
    EXPECT_EQ(BoundedImageDecoder::decode(jpeg, plan, kPageBudget, "page", stop.get()).size(),
              QSize(800, 1067));
    EXPECT_GE(DecodeStop::raiseAll(), 1) << "every decode in flight is told";
    EXPECT_TRUE(stop->raised());
    try {
        BoundedImageDecoder::decode(jpeg, plan, kPageBudget, "page", stop.get());
        ADD_FAILURE() << "a stopped decode gave an image";
    } catch (const ImageLoadError& e) {
        EXPECT_EQ(e.kind(), ImageLoadError::Kind::Stopped) << e.what();
        EXPECT_TRUE(e.message().contains("stopped")) << e.what();
    }
    EXPECT_FALSE(DecodeStop::make()->raised()) << "a later decode starts afresh";
}

// Headers cut short, bytes flipped, sizes at the format's limits: the structure reader keeps to
// the data it has, and every outcome is an image or a typed refusal.
TEST(BoundedImageDecoderTest, brokenAndExtremeHeadersGiveAnImageOrATypedError) {
    std::vector<QByteArray> seeds = {
        test::craftedJpeg({.declared = {64, 48}, .scans = 3}),
        test::craftedJpeg({.declared = {65535, 65535}, .components = 4}),
        test::craftedJpeg({.declared = {300, 200}, .progressive = false, .subsampled = true}),
        test::craftedGif({40, 30}, {40, 30}),
        test::craftedIco({256, 256}, test::plainPng({64, 64})),
        test::plainPng({50, 40}),
        test::fanOutSvg(4),
    };
    QByteArray hugePng = test::plainPng({8, 8});
    for (int i = 16; i < 24; ++i)
        hugePng[i] = char(0x7F); // IHDR width and height near 2^31
    seeds.push_back(hugePng);
    QByteArray farIco = test::craftedIco({16, 16}, test::plainPng({16, 16}));
    farIco[18] = char(0xFF); // the entry's data offset far past the end
    farIco[21] = char(0x7F);
    seeds.push_back(farIco);
    std::vector<QByteArray> inputs;
    for (const QByteArray& seed : seeds) {
        for (qsizetype cut = 0; cut <= seed.size(); cut += std::max<qsizetype>(1, seed.size() / 40))
            inputs.push_back(seed.left(cut));
        for (qsizetype at = 0; at < std::min<qsizetype>(seed.size(), 80); ++at) {
            QByteArray flipped = seed;
            flipped[at] = char(~flipped[at]);
            inputs.push_back(flipped);
        }
    }
    int decoded = 0;
    for (const QByteArray& bytes : inputs) {
        const BoundedImageDecoder::Plan plan = BoundedImageDecoder::measure(bytes, QSize(64, 0));
        EXPECT_GE(plan.bytes, 0);
        const Outcome o = decode(bytes, QSize(64, 0), kCoverBudget);
        if (o.image) {
            ++decoded;
            EXPECT_LE(o.image->width(), 64) << "never wider than asked";
        }
    }
    EXPECT_GT(decoded, 0) << "the intact seeds decode";
}

// Decodes share one byte budget: one that does not fit beside those running waits for them to
// end, a small one that fits goes ahead, and nothing holds more than the budget at once.
TEST(DecodeMemoryBudgetTest, decodesWaitUntilTheirBytesFitBesideThoseRunning) {
    DecodeMemoryBudget budget(100);
    std::vector<int> admitted;
    std::vector<std::shared_ptr<DecodeMemoryBudget::Hold>> holds(4);
    auto admit = [&](int who, qint64 bytes) -> QCoro::Task<> {
        DecodeMemoryBudget::Admission admission = budget.admit(bytes);
        auto hold = co_await admission;
        admitted.push_back(who);
        holds[who] = std::move(hold);
    };
    auto a = admit(0, 60);
    auto b = admit(1, 60);
    auto c = admit(2, 30);
    auto d = admit(3, 500); // more than the whole budget: runs alone
    ASSERT_TRUE(test::spinUntil([&] { return admitted.size() >= 2; }));
    EXPECT_EQ(admitted, (std::vector<int>{0, 2})) << "the small one fits beside the first";
    EXPECT_EQ(budget.inUse(), 90);
    EXPECT_EQ(budget.waiting(), 2);
    holds[0].reset();
    ASSERT_TRUE(test::spinUntil([&] { return admitted.size() >= 3; }));
    EXPECT_EQ(admitted.back(), 1);
    holds[1].reset();
    holds[2].reset();
    ASSERT_TRUE(test::spinUntil([&] { return admitted.size() >= 4; }));
    EXPECT_EQ(admitted.back(), 3);
    EXPECT_EQ(budget.inUse(), 100) << "an oversized decode takes the whole budget";
    holds[3].reset();
    EXPECT_EQ(budget.inUse(), 0);
    EXPECT_LE(budget.peak(), 100);
}

TEST(DecodeMemoryBudgetTest, aWaitingDecodeIsOvertakenOnlyAFewTimes) {
    DecodeMemoryBudget budget(100);
    DecodeMemoryBudget::Admission running = budget.admit(60);
    ASSERT_TRUE(running.await_ready());
    std::shared_ptr<DecodeMemoryBudget::Hold> page = running.await_resume();
    bool bigAdmitted = false;
    std::shared_ptr<DecodeMemoryBudget::Hold> big;
    auto waitBig = [&]() -> QCoro::Task<> {
        DecodeMemoryBudget::Admission admission = budget.admit(70);
        big = co_await admission;
        bigAdmitted = true;
    };
    auto waiting = waitBig();
    EXPECT_EQ(budget.waiting(), 1);
    int overtook = 0;
    for (int i = 0; i < 20; ++i) {
        DecodeMemoryBudget::Admission small = budget.admit(5);
        if (!small.await_ready())
            break;
        small.await_resume().reset();
        ++overtook;
    }
    EXPECT_EQ(overtook, DecodeMemoryBudget::kMaxOvertakes) << "then the small ones queue behind the big one";
    page.reset();
    ASSERT_TRUE(test::spinUntil([&] { return bigAdmitted; }));
    EXPECT_EQ(budget.inUse(), 70);
}

} // namespace
} // namespace lumaret
