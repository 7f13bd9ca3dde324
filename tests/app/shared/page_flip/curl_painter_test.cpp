// The paper curl painted on a QImage from a snapshot whose colour encodes its column (red) and row
// (blue), so every painted pixel says where on the page it came from.
#include "shared/widgets/page_flip/src/effects/page_flip_effect.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumaret {
namespace {

constexpr int kW = 256;
constexpr int kH = 100;
constexpr int kPad = 10; // rows above and below the page, to see what is drawn beyond it
constexpr int kGreen = 60;
constexpr double kPi = std::numbers::pi;
const QRgb kWhite = qRgb(255, 255, 255);
// At v = 0.5 the flat back's slice at page position x lands at kBackEdge - x
// (fold - 2r - (x - fold - pi*r) with fold 128 and r 25.6).
constexpr double kBackEdge = 2 * 128 - 2 * 25.6 + kPi * 25.6;

QImage columnSnapshot(int alpha = 255) {
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            image.setPixelColor(x, y, QColor(x, kGreen, y, alpha));
    return image;
}

// A white canvas with the page kPad rows down, painted at `value`.
// A canvas of `ratio` device pixels per logical pixel; every ratio used here makes whole pixels.
QImage canvasAt(qreal ratio) {
    QImage canvas(qRound(kW * ratio), qRound((kH + 2 * kPad) * ratio), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(kWhite);
    return canvas;
}

QImage paintAt(double value, const QImage& snapshot, qreal ratio = 1, const QImage& sideways = QImage()) {
    QImage canvas = canvasAt(ratio);
    QPainter painter(&canvas);
    painter.translate(0, kPad);
    PageFlipEffect::paintCurl(painter, QSizeF(kW, kH), value, snapshot, Qt::transparent, sideways);
    return canvas;
}

QRgb pageAt(const QImage& canvas, int x, int y) {
    return canvas.pixel(x, y + kPad);
}

// The shadow's opacity at column x for a page turned to v (stops 0.0, 0.2 and 1.0 of the width).
double shadowAlpha(double x, double v) {
    const double at = (x + 0.5) / kW;
    if (at <= 0.2)
        return 0.2 * v + (0.05 * v - 0.2 * v) * at / 0.2;
    return 0.05 * v * (1.0 - (at - 0.2) / 0.8);
}

TEST(CurlPainterTest, FlatPageIsTheWholeSnapshotAndNothingElse) {
    const QImage canvas = paintAt(1.0, columnSnapshot());
    for (const int x : {0, 1, 127, 200, 255}) {
        for (const int y : {0, 50, 99}) {
            const QColor c = QColor::fromRgb(pageAt(canvas, x, y));
            EXPECT_NEAR(c.red(), x, 1) << x << "," << y;
            EXPECT_NEAR(c.blue(), y, 1) << x << "," << y;
            EXPECT_EQ(c.green(), kGreen);
        }
        EXPECT_EQ(canvas.pixel(x, 0), kWhite) << "nothing above the page";
        EXPECT_EQ(canvas.pixel(x, kH + 2 * kPad - 1), kWhite) << "nothing below the page";
    }
}

TEST(CurlPainterTest, TurnedAwayPageDrawsNothing) {
    const QImage canvas = paintAt(0.0, columnSnapshot());
    QImage white(canvas.size(), canvas.format());
    white.fill(kWhite);
    EXPECT_EQ(canvas, white);
}

TEST(CurlPainterTest, HalfTurnedPageKeepsItsFlatPartAndMirrorsItsBackShaded) {
    // v = 0.5: the fold at 128, radius 25.6.
    const QImage canvas = paintAt(0.5, columnSnapshot());
    for (const int x : {2, 10, 25}) {
        const QColor c = QColor::fromRgb(pageAt(canvas, x, 50));
        EXPECT_NEAR(c.red(), x, 1) << "flat part, column " << x;
        EXPECT_EQ(c.green(), kGreen) << "flat part is not shaded";
    }
    for (const int x : {40, 50, 70}) {
        const QColor c = QColor::fromRgb(pageAt(canvas, x, 50));
        const double column = kBackEdge - x; // the slice's page position
        EXPECT_NEAR(c.red() / 0.65, column + 1, 3) << "mirrored back at " << x;
        EXPECT_NEAR(c.green(), kGreen * 0.65, 1.5) << "the back is shaded by 0.35";
        EXPECT_NEAR(c.blue(), 50 * 0.65, 1.5) << "the back is not stretched";
    }
    // Beyond the curl the page is gone: only the shadow lies on the canvas.
    for (const int x : {140, 200, 250}) {
        const QColor c = QColor::fromRgb(pageAt(canvas, x, 50));
        EXPECT_NEAR(c.red(), 255 * (1 - shadowAlpha(x, 0.5)), 1.5) << x;
        EXPECT_EQ(c.red(), c.green()) << "shadow is grey";
    }
}

TEST(CurlPainterTest, ShadowGradientShowsWhereThePageIsTransparent) {
    const QImage canvas = paintAt(0.5, columnSnapshot(0));
    for (const int x : {0, 10, 140, 250}) {
        const QColor c = QColor::fromRgb(pageAt(canvas, x, 50));
        EXPECT_NEAR(c.red(), 255 * (1 - shadowAlpha(x, 0.5)), 1.5) << x;
    }
    // The shade multiplies transparent pixels too: the flat back is black at 0.35 over the shadow.
    const QColor back = QColor::fromRgb(pageAt(canvas, 50, 50));
    EXPECT_NEAR(back.red(), 255 * (1 - shadowAlpha(50, 0.5)) * 0.65, 1.5);
}

TEST(CurlPainterTest, RisingCurlOverhangsThePageTopAndBottom) {
    // The top of the cylinder (theta = pi/2) lies at fold - r = 102.4 and is drawn 5 % of H taller
    // at either end; the flat part stays inside the page.
    const QImage canvas = paintAt(0.5, columnSnapshot());
    for (const int row : {kPad - 4, kPad - 2, kPad + kH + 1, kPad + kH + 3}) {
        const QColor c = QColor::fromRgb(canvas.pixel(103, row));
        EXPECT_NE(canvas.pixel(103, row), kWhite) << "overhang row " << row;
        EXPECT_NEAR(c.red(), 168, 3) << "the overhang shows the curl's top slice";
        EXPECT_EQ(canvas.pixel(10, row), kWhite) << "flat part never overhangs";
    }
    EXPECT_EQ(canvas.pixel(103, kPad - 6), kWhite) << "no more than 5 % of H";
    // Within the page the rising slice is stretched: its first row shows a later source row.
    EXPECT_GT(QColor::fromRgb(pageAt(canvas, 103, 20)).blue(), 20);
}

TEST(CurlPainterTest, SliceRunsInPaintOrder) {
    // v = 0.5 on 256: fold 128, r 25.6, fold + r*pi/2 = 168.2, fold + pi*r = 208.4.
    const QList<double> x = PageFlipEffect::slicePositions(kW, 0.5);
    QList<double> expected;
    for (double p = 0; p < 128; p += 2)
        expected << p;
    for (double p = 256; p >= 208.43; p -= 2)
        expected << p;
    for (double p = 128 + kPi * 25.6; p >= 128 + 25.6 * kPi / 2; p -= 2)
        expected << p;
    for (double p = 128; p < 128 + 25.6 * kPi / 2; p += 2)
        expected << p;
    ASSERT_EQ(x.size(), expected.size());
    for (qsizetype i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-9) << i;
    EXPECT_EQ(x.front(), 0.0);
    EXPECT_EQ(x.back(), 168.0);

    // Late in a turn fold + pi*r lies beyond the page: no flat back, no back half of the cylinder,
    // and the front run reaches past the edge (those slices take nothing from the snapshot).
    const QList<double> late = PageFlipEffect::slicePositions(kW, 0.9);
    ASSERT_EQ(late.size(), 116 + 21);
    EXPECT_EQ(late[115], 230.0);
    EXPECT_NEAR(late[116], 230.4, 1e-9);
    EXPECT_NEAR(late.back(), 270.4, 1e-9);
}

// The curl drawn the plain way: the shadow, then every slice in paint order straight onto the
// page, each through its own draw and shade, its sides on device pixels.
QImage paintSliceBySlice(double value, const QImage& snapshot, qreal ratio) {
    QImage canvas = canvasAt(ratio);
    QPainter painter(&canvas);
    painter.translate(0, kPad);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient shadow(0, 0, kW, 0);
    shadow.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.2 * value)));
    shadow.setColorAt(0.2, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.05 * value)));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, 0, kW, kH), shadow);
    for (const double x : PageFlipEffect::slicePositions(kW, value)) {
        const CurlSlice part = PageFlipEffect::slice(x, QSizeF(kW, kH), value, snapshot.size());
        if (part.source.width() <= 0)
            continue;
        const QRectF target = PageFlipEffect::alignedToPixels(part.target, painter.deviceTransform());
        painter.drawImage(target, snapshot, part.source);
        if (part.shade > 0)
            painter.fillRect(target, QColor::fromRgbF(0, 0, 0, static_cast<float>(part.shade)));
    }
    return canvas;
}

struct Equivalence {
    double value;
    qreal ratio; // device pixels per logical pixel (2 on a high-density screen; 3 makes the curl
                 // tall enough to be painted in two halves; 1.25, 1.5 and 1.75 are the display
                 // scalings between, where slice edges fall inside device pixels)
};

class CurlEquivalenceTest : public ::testing::TestWithParam<Equivalence> {};

int worstDifference(const QImage& ours, const QImage& plain) {
    int worst = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const QColor a = ours.pixelColor(x, y);
            const QColor b = plain.pixelColor(x, y);
            const int diff = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                       std::abs(a.blue() - b.blue())});
            worst = std::max(worst, diff);
        }
    }
    return worst;
}

TEST_P(CurlEquivalenceTest, CurlPaintsWhatSliceBySlicePaints) {
    const QImage snapshot = columnSnapshot();
    const QImage plain = paintSliceBySlice(GetParam().value, snapshot, GetParam().ratio);
    // Rounding apart, every pixel is the same: the merged flat part, the sideways layer painted in
    // two halves and the shadow left out under an opaque page are ways of drawing, not a different
    // picture. With the sideways copy the painter knows the page is opaque.
    const QImage ours = paintAt(GetParam().value, snapshot, GetParam().ratio);
    ASSERT_EQ(ours.size(), canvasAt(GetParam().ratio).size());
    EXPECT_LE(worstDifference(ours, plain), 2);
    const QImage known =
        paintAt(GetParam().value, snapshot, GetParam().ratio, PageFlipEffect::transposed(snapshot));
    EXPECT_LE(worstDifference(known, plain), 2) << "with the sideways copy";
}

// A page of one colour stays one colour across its slices at every display scaling: where one
// 2-px slice ends inside a device pixel, the next one must not leave it half covered, or a light
// line of what lies under the page shows between them (flat part, curl and flat back alike).
TEST(CurlPainterTest, SlicesMeetWithoutSeamsAtFractionalScalings) {
    QImage plainPage(kW, kH, QImage::Format_ARGB32_Premultiplied);
    plainPage.fill(QColor(40, 90, 200));
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        SCOPED_TRACE(ratio);
        const int row = qRound((kPad + kH / 2) * ratio);
        // Logical runs that lie wholly in one part of the curl: at v = 0.5 the flat part shows up
        // to about 29 and the flat back, shaded by 0.35, lies between 29 and 77; at v = 0.9 the
        // flat part shows up to about 205.
        struct Run {
            double value, from, to, shade;
        };
        for (const Run run : {Run{0.5, 1, 27, 0.0}, Run{0.5, 31, 75, 0.35}, Run{0.9, 1, 200, 0.0}}) {
            const QImage canvas = paintAt(run.value, plainPage, ratio);
            const int expectedBlue = qRound(200 * (1 - run.shade));
            for (int x = qCeil(run.from * ratio); x < qFloor(run.to * ratio); ++x) {
                const QColor c = canvas.pixelColor(x, row);
                ASSERT_NEAR(c.blue(), expectedBlue, 2) << "device column " << x << " of " << run.from;
                ASSERT_NEAR(c.red(), qRound(40 * (1 - run.shade)), 2) << "device column " << x;
            }
        }
    }
}

TEST(CurlPainterTest, SidewaysCopySaysWhetherThePageIsOpaque) {
    EXPECT_FALSE(PageFlipEffect::transposed(columnSnapshot()).hasAlphaChannel());
    const QImage translucent = PageFlipEffect::transposed(columnSnapshot(128));
    EXPECT_TRUE(translucent.hasAlphaChannel());
    EXPECT_EQ(translucent.size(), QSize(kH, kW));
    EXPECT_EQ(translucent.pixel(7, 3), columnSnapshot(128).pixel(3, 7));
}

TEST(CurlPainterTest, SidewaysCopyTurnsEveryPixelAndFindsAnyTranslucentOneAtAnySize) {
    // Sizes that fill whole tiles, leave ragged edges, or are smaller than one tile; the translucent
    // pixel sits inside a tile, on the ragged right edge or on the ragged bottom edge.
    for (const QSize size : {QSize(64, 32), QSize(37, 23), QSize(3, 5), QSize(1, 1), QSize(70, 33)}) {
        QImage page(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                page.setPixel(x, y, 0xff000000u | quint32(y * 1000 + x));
        const QImage sideways = PageFlipEffect::transposed(page);
        ASSERT_EQ(sideways.size(), size.transposed());
        EXPECT_FALSE(sideways.hasAlphaChannel()) << size.width() << "x" << size.height();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(sideways.pixel(y, x), page.pixel(x, y)) << x << "," << y << " of " << size.width();
        const QPoint inside(std::min(1, size.width() - 1), std::min(1, size.height() - 1));
        for (const QPoint at : {inside, QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1)}) {
            QImage holed = page;
            holed.setPixel(at, 0x80000000u);
            EXPECT_TRUE(PageFlipEffect::transposed(holed).hasAlphaChannel())
                << at.x() << "," << at.y() << " of " << size.width() << "x" << size.height();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, CurlEquivalenceTest,
    ::testing::Values(Equivalence{0.97, 1}, Equivalence{0.9, 1}, Equivalence{0.63, 1}, Equivalence{0.5, 1},
                      Equivalence{0.25, 1}, Equivalence{0.1, 1}, Equivalence{0.02, 1}, Equivalence{0.9, 2},
                      Equivalence{0.5, 2}, Equivalence{0.1, 2}, Equivalence{0.5, 3}, Equivalence{0.25, 3},
                      Equivalence{0.9, 1.25}, Equivalence{0.5, 1.25}, Equivalence{0.1, 1.25},
                      Equivalence{0.63, 1.5}, Equivalence{0.5, 1.5}, Equivalence{0.25, 1.5},
                      Equivalence{0.97, 1.75}, Equivalence{0.5, 1.75}, Equivalence{0.1, 1.75}));

struct SliceCase {
    double x;
    double left, width, top, shade, sourceLeft, sourceWidth;
};

class CurlSliceTest : public ::testing::TestWithParam<SliceCase> {};

TEST_P(CurlSliceTest, SliceLandsWhereTheCylinderPutsIt) {
    // v = 0.5 on a 256 x 100 page from a 512 x 200 snapshot (two pixels per logical pixel).
    const SliceCase c = GetParam();
    const CurlSlice s = PageFlipEffect::slice(c.x, QSizeF(kW, kH), 0.5, QSize(512, 200));
    EXPECT_NEAR(s.target.left(), c.left, 1e-3);
    EXPECT_NEAR(s.target.width(), c.width, 1e-3);
    EXPECT_NEAR(s.target.top(), c.top, 1e-3);
    EXPECT_NEAR(s.target.bottom(), kH - c.top, 1e-3);
    EXPECT_NEAR(s.shade, c.shade, 1e-3);
    EXPECT_NEAR(s.source.left(), c.sourceLeft, 1e-3);
    EXPECT_NEAR(s.source.width(), c.sourceWidth, 1e-3);
    EXPECT_EQ(s.source.top(), 0);
    EXPECT_EQ(s.source.height(), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Cylinder, CurlSliceTest,
    ::testing::Values(
        // Flat part: in place, 2 px, unshaded.
        SliceCase{10, 10, 2, 0, 0, 20, 4},
        // At the fold (theta 0): still in place.
        SliceCase{128, 128, 2, 0, 0, 256, 4},
        // Top of the cylinder (theta pi/2): at fold - r, 10 % wider, 5 % of H taller each end.
        SliceCase{128 + 25.6 * kPi / 2, 102.4, 2.2, -5, 0, 2 * (128 + 25.6 * kPi / 2), 4},
        // Back half (theta 3pi/4): lift r/sqrt(2), half the full shade.
        SliceCase{128 + 25.6 * 3 * kPi / 4, 102.4 - 25.6 / std::numbers::sqrt2,
                  2 * (1 + 0.1 / std::numbers::sqrt2), -5 / std::numbers::sqrt2, 0.175,
                  2 * (128 + 25.6 * 3 * kPi / 4), 4},
        // Flat back: mirrored beyond fold - 2r, flat, fully shaded.
        SliceCase{230, kBackEdge - 230, 2, 0, 0.35, 460, 4},
        // The far edge takes nothing from the snapshot.
        SliceCase{256, kBackEdge - 256, 2, 0, 0.35, 512, 0}));

} // namespace
} // namespace lumaret
