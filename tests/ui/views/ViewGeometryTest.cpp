// The views' geometry against hand-worked values.

#include <gtest/gtest.h>

#include "ui/ViewGeometry.h"

namespace g = viewgeometry;

namespace {

TEST(ViewGeometryTest, FitScaleCentresSmallImagesAndNeverEnlargesBeyondFour)
{
    struct Case {
        QSize widget, image;
        int kind;
        double fit;
    } const cases[] = {
        {{400, 300}, {800, 400}, g::SingleKind, 0.5},    // width limits
        {{400, 300}, {400, 600}, g::SingleKind, 0.5},    // height limits
        {{400, 300}, {50, 40}, g::SingleKind, 4.0},      // 8 and 7.5, capped
        {{400, 300}, {160, 150}, g::SingleKind, 2.0},    // 2.5 and 2
        {{200, 300}, {800, 400}, g::SplitKind, 0.5},     // fx 0.25 doubled
        {{200, 300}, {800, 1200}, g::SplitKind, 0.25},   // fy below the doubled fx
        {{200, 300}, {800, 400}, g::CompareKind, 0.25},  // the widget's own width
        {{399, 300}, {10, 10}, g::CompareKind, 4.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(g::fitScale(c.widget, c.image, c.kind), c.fit)
            << c.widget.width() << "x" << c.widget.height() << " kind " << c.kind;
}

TEST(ViewGeometryTest, OffsetsAndSourceColumnPerViewKind)
{
    const QRect selection(QPoint(0, 0), QPoint(299, 199));
    struct Case {
        int kind, alignment, widgetWidth, viewportWidth, imageWidth;
        double scale;
        int x, sourceColumn;
    } const cases[] = {
        // single: centred, (400 / 2 - 300) / 2
        {g::SingleKind, 0, 400, 400, 300, 2.0, 0, 0},
        {g::SingleKind, 0, 400, 400, 300, 1.0, 50, 0},
        {g::SingleKind, 0, 401, 401, 300, 1.0, 50, 0},  // 50.5 cut
        {g::SingleKind, 0, 400, 400, 100, 4.0, 0, 0},   // fills exactly
        {g::SingleKind, 0, 300, 300, 400, 1.0, 0, 0},   // negative becomes 0
        // split left: ((801 / 2 + 400 + 2) / 1 - 300) * 0.5 = 251
        {g::SplitKind, g::rightAligned, 400, 801, 300, 1.0, 251, 0},
        // ((400 + 399 + 2) / 2 - 300) * 0.5 = 50.25
        {g::SplitKind, g::rightAligned, 399, 800, 300, 2.0, 50, 0},
        // split right, picture fits (400 + 399 + 2 > 300): middle of the selection + 1 = 150
        {g::SplitKind, 0, 399, 801, 300, 1.0, 0, 150},
        // split right, picture wider (400 + 598 + 2 <= 1000): 801 / 1 * 0.5 + 1 = 401.5 cut
        {g::SplitKind, 0, 598, 801, 1000, 1.0, 0, 401},
        // at scale 2: 801 / 2 * 0.5 + 1 = 201.25
        {g::SplitKind, 0, 1598, 801, 1000, 2.0, 0, 201},
        // compare left: right-aligned, 399 / 1 - 300
        {g::CompareKind, g::rightAligned, 399, 801, 300, 1.0, 99, 0},
        {g::CompareKind, g::rightAligned, 399, 801, 100, 2.0, 99, 0},  // 99.5 cut
        {g::CompareKind, g::rightAligned, 399, 801, 500, 1.0, 0, 0},
        // compare right: left-aligned
        {g::CompareKind, 0, 399, 801, 300, 1.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " alignment " << c.alignment << " W " << c.widgetWidth
                                        << " iw " << c.imageWidth << " s " << c.scale);
        EXPECT_EQ(g::imageOffsetX(c.kind, c.alignment, c.widgetWidth, c.viewportWidth, c.imageWidth, c.scale), c.x);
        EXPECT_EQ(
            g::sourceColumn(c.kind, c.alignment, c.widgetWidth, c.viewportWidth, c.imageWidth, c.scale, selection),
            c.sourceColumn);
    }
    // y: centred, never negative; (300 / 2 - 100) / 2 = 25, (301 / 1 - 200) / 2 = 50.5
    EXPECT_EQ(g::imageOffsetY(300, 100, 2.0), 25);
    EXPECT_EQ(g::imageOffsetY(301, 200, 1.0), 50);
    EXPECT_EQ(g::imageOffsetY(300, 400, 1.0), 0);
}

TEST(ViewGeometryTest, WidgetSizes)
{
    // A view larger than the scaled image keeps its size; a larger image gives exactly the scaled size.
    EXPECT_EQ(g::singleWidgetSize({400, 300}, {100, 50}, 2.0), QSize(400, 300));
    EXPECT_EQ(g::singleWidgetSize({400, 300}, {1000, 500}, 0.5), QSize(500, 300));
    EXPECT_EQ(g::singleWidgetSize({400, 300}, {1001, 999}, 0.5), QSize(500, 499));
    EXPECT_EQ(g::singleWidgetSize({400, 300}, QSize(), 0), QSize(400, 300));

    // No image, 801 px: split 400 and 399, compare 399 and 399.
    auto split = g::pairWidgetSizesWithoutImage(g::SplitKind, {801, 300});
    EXPECT_EQ(split.left, QSize(400, 300));
    EXPECT_EQ(split.right, QSize(399, 300));
    auto compare = g::pairWidgetSizesWithoutImage(g::CompareKind, {801, 300});
    EXPECT_EQ(compare.left, QSize(399, 300));
    EXPECT_EQ(compare.right, QSize(399, 300));
    // Even: 399 and 398 beside the 2-px divider.
    split = g::pairWidgetSizesWithoutImage(g::SplitKind, {800, 300});
    EXPECT_EQ(split.left, QSize(399, 300));
    EXPECT_EQ(split.right, QSize(398, 300));
    EXPECT_EQ(g::pairWidgetSizesWithoutImage(g::CompareKind, {800, 300}).left, QSize(399, 300));

    // Split: max(801, 1000) - 400 = 600, minus 1 and 2; compare: max(400, 1000).
    split = g::pairWidgetSizes(g::SplitKind, {801, 300}, {1000, 200}, 1.0);
    EXPECT_EQ(split.left, QSize(599, 300));
    EXPECT_EQ(split.right, QSize(598, 300));
    compare = g::pairWidgetSizes(g::CompareKind, {801, 300}, {1000, 700}, 1.0);
    EXPECT_EQ(compare.left, QSize(1000, 700));
    compare = g::pairWidgetSizes(g::CompareKind, {801, 300}, {100, 70}, 1.0);
    EXPECT_EQ(compare.right, QSize(400, 300));
}

TEST(ViewGeometryTest, SelectionKeepsItsCentre)
{
    const QSize big(1000, 800), narrow(300, 800);
    struct Case {
        int kind;
        QSize image;
        double scale;
        QRect current, expected;
    } const cases[] = {
        // visible 400 x 300 of 1000 x 800 round the centre (499, 399)
        {g::SingleKind, big, 1.0, QRect(0, 0, 1000, 800), QRect(QPoint(300, 250), QPoint(699, 549))},
        // zoomed to 2: 200 x 150 round the same centre
        {g::SingleKind, big, 2.0, QRect(QPoint(300, 250), QPoint(699, 549)), QRect(QPoint(400, 325), QPoint(599, 474))},
        // the split view covers the full viewport width
        {g::SplitKind, big, 1.0, QRect(0, 0, 1000, 800), QRect(QPoint(300, 250), QPoint(699, 549))},
        // each compare half shows half the width
        {g::CompareKind, big, 1.0, QRect(0, 0, 1000, 800), QRect(QPoint(400, 250), QPoint(599, 549))},
        // an image narrower than the view is visible whole in that direction
        {g::SingleKind, narrow, 1.0, QRect(0, 0, 300, 800), QRect(QPoint(0, 250), QPoint(299, 549))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g::visibleSelection(c.kind, {400, 300}, c.image, c.scale, c.current), c.expected)
            << "kind " << c.kind << " scale " << c.scale;
}

TEST(ViewGeometryTest, MarkerPixelIsThePixelUnderThePointer)
{
    // 20 x 10 image at 400 % with offsets (15, 7): the last column covers screen x 136 to 139.
    const QSize image(20, 10);
    for (int x = 136; x <= 139; ++x) EXPECT_EQ(g::markerPixel({x, 40}, 4.0, 15, 7, 0, image), QPoint(19, 3)) << x;
    for (int y = 64; y <= 67; ++y) EXPECT_EQ(g::markerPixel({60, y}, 4.0, 15, 7, 0, image), QPoint(0, 9)) << y;
    EXPECT_EQ(g::markerPixel({60, 28}, 4.0, 15, 7, 0, image), QPoint(0, 0));
    // One screen pixel past the right or bottom edge, or in the margin: none.
    EXPECT_FALSE(g::markerPixel({140, 40}, 4.0, 15, 7, 0, image));
    EXPECT_FALSE(g::markerPixel({60, 68}, 4.0, 15, 7, 0, image));
    EXPECT_FALSE(g::markerPixel({59, 40}, 4.0, 15, 7, 0, image));
    EXPECT_FALSE(g::markerPixel({60, 27}, 4.0, 15, 7, 0, image));
    // Below 100 % the pixel is the one whose area holds the pointer; the source column shifts it.
    EXPECT_EQ(g::markerPixel({3, 3}, 0.5, 0, 0, 0, {100, 100}), QPoint(6, 6));
    EXPECT_EQ(g::markerPixel({3, 3}, 1.0, 0, 0, 150, {300, 100}), QPoint(153, 3));
    EXPECT_FALSE(g::markerPixel({150, 3}, 1.0, 0, 0, 150, {300, 100}));
    // Drawn where the pixel's corner is on screen.
    EXPECT_EQ(g::markerScreenPoint({19, 3}, 4.0, 15, 7, 0), QPoint(136, 40));
    EXPECT_EQ(g::markerScreenPoint({153, 3}, 1.0, 0, 0, 150), QPoint(3, 3));
    EXPECT_EQ(g::markerScreenPoint({3, 3}, 0.5, 0, 0, 0), QPoint(2, 2));  // 1.5 rounds up
}

TEST(ViewGeometryTest, LoupeScaleOriginAndFrame)
{
    // 1000 x 400 in 250 x 200: the width limits, 0.25; the image sits 200 image pixels down.
    const QSize loupe(250, 200), wide(1000, 400);
    const g::LoupeFit fit = g::loupeFit(loupe, wide);
    EXPECT_DOUBLE_EQ(fit.scale, 0.25);
    EXPECT_TRUE(fit.fitsByWidth);
    const QPoint origin = g::loupeOrigin(loupe, wide, fit.scale);
    EXPECT_EQ(origin, QPoint(0, 200));
    EXPECT_FALSE(g::loupeFrame(QRect(QPoint(0, 0), wide), wide, fit, origin));

    // At the right end the frame's right edge (drawn at right + 1) is one loupe pixel inside the image.
    const QRect atRight(QPoint(600, 100), QPoint(999, 299));
    const auto frame = g::loupeFrame(atRight, wide, fit, origin);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, QRect(QPoint(600, 300), QPoint(995, 499)));
    EXPECT_DOUBLE_EQ((frame->right() + 1) * fit.scale, wide.width() * fit.scale - 1);
    // Elsewhere the frame is the selection moved by the origin.
    EXPECT_EQ(*g::loupeFrame(QRect(100, 0, 400, 200), wide, fit, origin), QRect(100, 200, 400, 200));

    // A tall image is limited by the height; its last row is pulled in instead.
    const QSize tall(400, 1000);
    const g::LoupeFit tallFit = g::loupeFit(QSize(250, 250), tall);
    EXPECT_DOUBLE_EQ(tallFit.scale, 0.25);
    EXPECT_FALSE(tallFit.fitsByWidth);
    const QPoint tallOrigin = g::loupeOrigin(QSize(250, 250), tall, 0.25);
    EXPECT_EQ(tallOrigin, QPoint(300, 0));
    EXPECT_EQ(*g::loupeFrame(QRect(QPoint(0, 600), QPoint(399, 999)), tall, tallFit, tallOrigin),
              QRect(QPoint(300, 600), QPoint(699, 995)));

    // A drag moves the selection by the loupe's scale, cut toward zero.
    EXPECT_EQ(g::loupeDragged(QRect(100, 100, 50, 50), {10, -3}, 0.25), QRect(140, 88, 50, 50));
    EXPECT_EQ(g::loupeDragged(QRect(100, 100, 50, 50), {1, 1}, 0.3), QRect(103, 103, 50, 50));
}

TEST(ViewGeometryTest, ZoomPresetsAndPercents)
{
    const auto& presets = g::zoomPresets();
    EXPECT_EQ(presets, (g::ZoomVector{5, 10, 25, 50, 75, 100, 125, 150, 200, 400}));
    struct Case {
        double scale, ratio;
        int percent, index;
    } const cases[] = {
        {0.3, 1, 30, 2},                                        // "25%"
        {5.0, 1, 500, 9},                                       // "400%"
        {0.01, 1, 1, 0},                                        // "5%"
        {1.0, 1, 100, 5},                                       // a preset itself
        {0.754, 1, 75, 4},                                      // rounded to 75
        {0.755, 1, 76, 4},                                      // a half rounds upward
        {0.05, 1, 5, 0},   {4.0, 1, 400, 9}, {0.5, 2, 100, 5},  // ratio 2 doubles
        {0.15, 2, 30, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g::percentForScale(c.scale, c.ratio), c.percent) << c.scale;
        EXPECT_EQ(g::presetIndexFor(presets, c.percent), c.index) << c.scale;
    }
    EXPECT_DOUBLE_EQ(g::scaleForPercent(150, 1), 1.5);
    EXPECT_DOUBLE_EQ(g::scaleForPercent(150, 2), 0.75);
    EXPECT_DOUBLE_EQ(g::scaleForPercent(150, 1.5), 1.5);  // only exactly 2 halves
    EXPECT_EQ(g::percentOfText("150%"), 150);
    EXPECT_EQ(g::percentOfText("150"), 150);
    EXPECT_EQ(g::percentOfText("%"), -1);
    EXPECT_EQ(g::percentOfText("1%%"), -1);
    EXPECT_EQ(g::percentOfText("abc"), -1);
}

TEST(ViewGeometryTest, ProgressFill)
{
    // 200 x 20: inner 196 x 16 from (2, 2).
    auto shape = g::progressShape({200, 20}, 0);
    EXPECT_EQ(shape.inner, QRect(2, 2, 196, 16));
    EXPECT_TRUE(shape.fill.isEmpty());
    EXPECT_FALSE(shape.squareEnd);
    shape = g::progressShape({200, 20}, 100);
    EXPECT_EQ(shape.fill, QRect(2, 2, 196, 16));
    EXPECT_FALSE(shape.squareEnd);  // the rounded end meets the inner bar's
    shape = g::progressShape({200, 20}, 50);
    EXPECT_EQ(shape.fill, QRect(2, 2, 98, 16));
    ASSERT_TRUE(shape.squareEnd);
    EXPECT_EQ(*shape.squareEnd, QRect(QPoint(97, 2), QPoint(100, 17)));
    shape = g::progressShape({200, 20}, 1);  // 1.96 px: too short to square off
    EXPECT_EQ(shape.fill, QRect(2, 2, 1, 16));
    EXPECT_FALSE(shape.squareEnd);
    shape = g::progressShape({200, 20}, 98);  // 192.08 + 4 > 196
    EXPECT_FALSE(shape.squareEnd);
}

}  // namespace
