/*
 * Checks kernel projection over a grid of windows, both end to end and one step at a time. The
 * end-to-end tests pass 12 x 8 cells of one Gaussian through projectKernels, so the right answer
 * for a cell is that same Gaussian, even where its own input was spoilt. The step tests use small
 * marked grids whose values reveal where each element went. Two storage orders meet here: grids
 * and images run x fastest, while the sample rows and the regressed column run y fastest. A
 * successful projectKernels empties the grid it is given, so expectations are rebuilt instead of
 * being read from the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/estimation/KernelProjection.h"
#include "support/CpuEngineSet.h"
#include "support/Photos.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Zero-mean normalised cross-correlation of two same-size images.
template <typename T>
double ncc(const RawImage<T>& a, const RawImage<T>& b)
{
    // y is read with the index range of x, so b must hold at least as many elements as a. A
    // constant image has no variance, which makes the quotient 0/0 and therefore NaN; an EXPECT_GT
    // on it then fails instead of passing by accident.
    const std::vector<double> x = valuesOf(a), y = valuesOf(b);
    const double mx = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / double(y.size());
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t e = 0; e < x.size(); ++e) {
        xy += (x[e] - mx) * (y[e] - my);
        xx += (x[e] - mx) * (x[e] - mx);
        yy += (y[e] - my) * (y[e] - my);
    }
    // Dividing by both spreads removes scale as well as offset, so this compares shape only. That
    // is why the projection tests also check the sum separately.
    return xy / std::sqrt(xx * yy);
}

template <typename T>
double sumOf(const RawImage<T>& image)
{
    const std::vector<double> v = valuesOf(image);
    return std::accumulate(v.begin(), v.end(), 0.0);
}

// Typed fixture that rebuilds engines, windows and coordinates for each test. Member order
// matters: windows takes the address of engines.delegate and coordinates is computed from windows,
// so each must be declared after what it uses.
template <typename T>
struct KernelProjectionTest : ::testing::Test {
    CpuEngineSet<T> engines;
    CalculationParameters<T> params;
    static constexpr std::size_t side = 9;
    // The lens grid over a small landscape image.
    Windows<T> windows{&engines.delegate, {650, 450}, {12, 8}, 1, 0.5};
    // One 9 x 9 coordinate image per window, so kernels projected with these must be 9 x 9 as
    // well.
    KernelSampleGrids<T> coordinates = kernelSampleCoordinates<T>({side, side}, windows);

    RawImage<T> gaussian() const
    {
        const Kernel k = gaussianKernel(side, 1.5);
        return imageOf<T>({side, side}, k.values);
    }
    // Every cell its own copy of the Gaussian.
    ImageGrid<T> gaussianGrid() const
    {
        std::vector<RawImage<T>> kernels;
        // 96 is 12 * 8, the cell count of the windows above; a different grid size there needs a
        // change here too.
        for (std::size_t c = 0; c < 96; ++c) kernels.push_back(imageOf<T>({side, side}, valuesOf(gaussian())));
        return ImageGrid<T>(kernels, Size{12, 8});
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(KernelProjectionTest, Precisions);

TYPED_TEST(KernelProjectionTest, IdenticalGaussiansComeBack)
{
    using T = TypeParam;
    ImageGrid<T> kernels = this->gaussianGrid();
    const ImageGrid<T> projected = projectKernels<T>(&this->engines.delegate, kernels, this->coordinates, this->params);
    // The input grid is consumed on success: both its images and its size are gone after the call.
    EXPECT_TRUE(kernels.kernels.empty());
    EXPECT_EQ(kernels.gridSize, (Size{0, 0}));
    ASSERT_EQ(projected.gridSize, (Size{12, 8}));
    EXPECT_EQ(projected.index, -1);
    ASSERT_EQ(projected.kernels.size(), 96u);
    for (std::size_t c = 0; c < 96; ++c) {
        ASSERT_EQ(projected.kernels[c].size(), (Size{this->side, this->side}));
        EXPECT_GT(ncc(projected.kernels[c], this->gaussian()), 0.99) << "cell " << c;
        // The output is normalised to sum 1, a property ncc cannot see.
        EXPECT_NEAR(sumOf(projected.kernels[c]), 1.0, 1e-5) << "cell " << c;
    }
}

// Three ways for a cell to be unusable: a NaN element, a negative sum and a zero sum. Since all
// good cells hold the same Gaussian, whatever a bad cell takes from the others must again be that
// Gaussian.
TYPED_TEST(KernelProjectionTest, UnusableWindowsBorrowFromTheirNeighbours)
{
    using T = TypeParam;
    ImageGrid<T> kernels = this->gaussianGrid();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> poisoned = valuesOf(this->gaussian());
    // Element 40 is row 4, column 4 of the 9 x 9 image, its centre. One NaN is enough to rule out
    // the whole cell.
    poisoned[40] = nan;
    kernels.kernels[5] = imageOf<T>({this->side, this->side}, poisoned);
    std::vector<double> negative = valuesOf(this->gaussian());
    for (double& v : negative) v = -v;
    // Cells count x fastest, so 50 = 2 + 12 * 4 is cell (2, 4) inside the grid, while 5 lies on
    // the top row and 95 is the last corner. Neighbours are thus missing on different sides.
    kernels.kernels[50] = imageOf<T>({this->side, this->side}, negative);
    kernels.kernels[95] = RawImage<T>(Size{this->side, this->side}, T(0));
    const ImageGrid<T> projected = projectKernels<T>(&this->engines.delegate, kernels, this->coordinates, this->params);
    for (std::size_t c : {5u, 50u, 95u}) {
        EXPECT_NEAR(sumOf(projected.kernels[c]), 1.0, 1e-5) << "cell " << c;
        EXPECT_GT(ncc(projected.kernels[c], this->gaussian()), 0.99) << "cell " << c;
    }
}

TYPED_TEST(KernelProjectionTest, NoUsableWindowGivesZeroKernels)
{
    using T = TypeParam;
    // Each kernel sums to -81, so no cell is left to borrow from. The result keeps its full shape
    // and holds exact zeros; it is neither an error nor NaN from a division by an empty sum.
    ImageGrid<T> kernels(RawImage<T>(Size{this->side, this->side}, T(-1)), Size{12, 8});
    const ImageGrid<T> projected = projectKernels<T>(&this->engines.delegate, kernels, this->coordinates, this->params);
    ASSERT_EQ(projected.kernels.size(), 96u);
    for (const RawImage<T>& k : projected.kernels) {
        EXPECT_EQ(k.size(), (Size{this->side, this->side}));
        for (double v : valuesOf(k)) ASSERT_EQ(v, 0.0);
    }
}

// The size check has to come before the grid is consumed: after the refusal the caller still owns
// all 96 kernels and the grid size.
TYPED_TEST(KernelProjectionTest, GeometryMismatchLeavesTheGridAlone)
{
    using T = TypeParam;
    // 7 x 7 kernels against 9 x 9 coordinates.
    ImageGrid<T> kernels(RawImage<T>(Size{7, 7}, T(1)), Size{12, 8});
    EXPECT_STATUS(projectKernels<T>(&this->engines.delegate, kernels, this->coordinates, this->params),
                  "Incorrect parameters", "geometry size is not equal to kernelArray size", 0);
    EXPECT_EQ(kernels.kernels.size(), 96u);
    EXPECT_EQ(kernels.gridSize, (Size{12, 8}));
    // One kernel of another size among right-sized ones.
    ImageGrid<T> mixed = this->gaussianGrid();
    // Cell 17 is neither first nor last, so a check of only the end cells would let this grid
    // pass.
    mixed.kernels[17] = RawImage<T>(Size{3, 3}, T(1));
    EXPECT_STATUS(projectKernels<T>(&this->engines.delegate, mixed, this->coordinates, this->params),
                  "Incorrect parameters", "geometry size is not equal to kernelArray size", 0);
    EXPECT_EQ(mixed.kernels.size(), 96u);
}

// A value that names its cell (x, y) and element (i, j).
double marker(std::size_t x, std::size_t y, std::size_t i, std::size_t j)
{
    return 1000.0 * double(x) + 100.0 * double(y) + 10.0 * double(i) + double(j) + 1;
}

// Pins the layout shared by samples and queries. The grid is 3 x 2, not square, so swapping its
// width and height changes the rows and is caught.
TYPED_TEST(KernelProjectionTest, SamplesSitAtTheirCellsSlot)
{
    using T = TypeParam;
    const std::size_t gw = 3, gh = 2, kw = 3, kh = 3, a = kw * kh;
    std::vector<RawImage<T>> kernels, radial, tangential, radius;
    for (std::size_t y = 0; y < gh; ++y)
        for (std::size_t x = 0; x < gw; ++x) {
            std::vector<double> k(a), u(a), v(a), r(a);
            for (std::size_t j = 0; j < kh; ++j)
                for (std::size_t i = 0; i < kw; ++i) {
                    k[j * kw + i] = marker(x, y, i, j);
                    // Sign and factor differ per quantity, so a mix-up of radial offset,
                    // tangential offset and radius shows as a wrong value. The factors -1, 0.5 and
                    // 2 keep the markers exact in float too.
                    u[j * kw + i] = -marker(x, y, i, j);
                    v[j * kw + i] = 0.5 * marker(x, y, i, j);
                    r[j * kw + i] = 2.0 * marker(x, y, i, j);
                }
            // One NaN in the first element of cell (1, 1) is meant to mark all nine of its
            // samples, as checked below.
            if (x == 1 && y == 1) k[0] = std::numeric_limits<double>::quiet_NaN();
            kernels.push_back(imageOf<T>({kw, kh}, k));
            radial.push_back(imageOf<T>({kw, kh}, u));
            tangential.push_back(imageOf<T>({kw, kh}, v));
            radius.push_back(imageOf<T>({kw, kh}, r));
        }
    KernelSampleGrids<T> coordinates;
    coordinates.radialOffset = ImageGrid<T>(radial, {gw, gh});
    coordinates.tangentialOffset = ImageGrid<T>(tangential, {gw, gh});
    coordinates.radius = ImageGrid<T>(radius, {gw, gh});

    const KernelSamples<T> samples =
        gatherKernelSamples<T>(&this->engines.delegate, ImageGrid<T>(kernels, {gw, gh}), coordinates);
    const RawImage<T> queries = gatherWindowCoordinates<T>(&this->engines.delegate, coordinates, {gw, gh});
    EXPECT_TRUE(samples.anyUnusable);
    ASSERT_EQ(samples.points.size(), (Size{3, gw * gh * a}));
    ASSERT_EQ(queries.size(), (Size{3, gw * gh * a}));
    const T* p = samples.points.data();
    const T* q = queries.data();
    for (std::size_t x = 0; x < gw; ++x)
        for (std::size_t y = 0; y < gh; ++y)
            for (std::size_t i = 0; i < kw; ++i)
                for (std::size_t j = 0; j < kh; ++j) {
                    // Rows run cell by cell down each grid column, then element by element down
                    // each kernel column. For x = 1, y = 0, i = 2, j = 1 the row is (2 * 1 + 0) *
                    // 9 + 2 * 3 + 1 = 25, and it must hold marker 1022, although the image stored
                    // it at j * kw + i = 5.
                    const std::size_t row = (gh * x + y) * a + i * kh + j;
                    const double m = marker(x, y, i, j);
                    // Queries are checked before the unusable cell is skipped: that cell still
                    // needs finite coordinates, because it is answered from the samples of others.
                    EXPECT_DOUBLE_EQ(q[3 * row], -m);
                    EXPECT_DOUBLE_EQ(q[3 * row + 1], 0.5 * m);
                    EXPECT_DOUBLE_EQ(q[3 * row + 2], 2.0 * m);
                    if (x == 1 && y == 1) {
                        EXPECT_TRUE(std::isnan(samples.values.data()[row]));
                        // The radius of an unusable sample is NaN along with its value, so the row
                        // can be recognised from the points alone.
                        EXPECT_TRUE(std::isnan(p[3 * row + 2]));
                        continue;
                    }
                    EXPECT_DOUBLE_EQ(samples.values.data()[row], m);
                    EXPECT_DOUBLE_EQ(p[3 * row], -m);
                    EXPECT_DOUBLE_EQ(p[3 * row + 1], 0.5 * m);
                    EXPECT_DOUBLE_EQ(p[3 * row + 2], 2.0 * m);
                }
}

// Runs the layout of the gathering test backwards: the column is written y and j fastest and must
// come back as x-fastest images, each divided by its own sum.
TYPED_TEST(KernelProjectionTest, UnpackPutsEveryMarkerAtItsOwnCell)
{
    using T = TypeParam;
    const std::size_t gw = 3, gh = 2, kw = 3, kh = 3, a = kw * kh;
    std::vector<double> column(gw * gh * a);
    for (std::size_t x = 0; x < gw; ++x)
        for (std::size_t y = 0; y < gh; ++y)
            for (std::size_t i = 0; i < kw; ++i)
                for (std::size_t j = 0; j < kh; ++j) column[(gh * x + y) * a + i * kh + j] = marker(x, y, i, j);
    // Cell (2, 0) regresses to a negative sum and must come back empty.
    for (std::size_t e = 0; e < a; ++e) column[(gh * 2 + 0) * a + e] *= -1;
    const ImageGrid<T> grid =
        unpackProjectedKernels<T>(&this->engines.delegate, imageOf<T>({1, column.size()}, column), {gw, gh}, {kw, kh});
    ASSERT_EQ(grid.gridSize, (Size{gw, gh}));
    for (std::size_t y = 0; y < gh; ++y)
        for (std::size_t x = 0; x < gw; ++x) {
            const RawImage<T>& k = grid.kernelAt(x, y);
            ASSERT_EQ(k.size(), (Size{kw, kh}));
            double total = 0;
            for (std::size_t i = 0; i < kw; ++i)
                for (std::size_t j = 0; j < kh; ++j) total += marker(x, y, i, j);
            for (std::size_t i = 0; i < kw; ++i)
                for (std::size_t j = 0; j < kh; ++j) {
                    // In cell (0, 0) the nine markers add up to 90 + 9 + 9 = 108, so its first
                    // element, marker 1, comes back as 1/108, about 0.00926.
                    const double expected = x == 2 && y == 0 ? 0.0 : marker(x, y, i, j) / total;
                    EXPECT_NEAR(k.data()[j * kw + i], expected, 1e-6) << x << "," << y << " " << i << "," << j;
                }
        }
}

TYPED_TEST(KernelProjectionTest, UnpackRefusesAColumnOfTheWrongLength)
{
    using T = TypeParam;
    // 53 values for the 54 that six cells of nine elements need; one short is already refused.
    const RawImage<T> column(Size{1, 6 * 9 - 1}, T(1));
    EXPECT_STATUS(unpackProjectedKernels<T>(&this->engines.delegate, column, {3, 2}, {3, 3}), "projectKernels",
                  "regressed values do not fit the kernel grid", 0);
}

// The first two half widths are the population deviations of the offsets. The third is the widest
// gap in the sorted radii once 0 and the largest window radius are added, so a box of that size
// can bridge any stretch without samples.
TYPED_TEST(KernelProjectionTest, BoxHalfWidthsFollowTheSpreadAndTheRadiusGaps)
{
    using T = TypeParam;
    struct Case {
        const char* name;
        std::vector<double> radii;  // of the samples
        double largest;             // radius of any window
        double gap;
    };
    // Worked through for the unsorted case: 0, 50, 80, 300, 310 has gaps 50, 30, 220 and 10, hence
    // 220. In the last case 0, 50, 80, 400 gives 320, a gap created by the window radius alone.
    const std::vector<Case> cases = {
        {"one radius: the distance from 0", {100, 100, 100, 100}, 100, 100},
        {"one radius, farther windows beyond it", {100, 100, 100, 100}, 260, 160},
        {"the widest gap between radii", {100, 100, 300, 300}, 320, 200},
        {"unsorted radii", {300, 50, 300, 80}, 310, 220},
        {"the gap to the outermost window", {50, 80, 50, 80}, 400, 320},
    };
    for (const Case& c : cases) {
        // Offsets -1, 1, -1, 1 (deviation 1, not the sample deviation 1.15)
        // and 0, 0, 0, 4 (deviation sqrt(3)).
        std::vector<double> samples;
        const double u[4] = {-1, 1, -1, 1}, v[4] = {0, 0, 0, 4};
        for (std::size_t r = 0; r < 4; ++r) samples.insert(samples.end(), {u[r], v[r], c.radii[r]});
        // The second window has radius 1 and comes last, so taking the last row instead of the
        // maximum fails. Were every window radius joined in, the first case would give 99 instead
        // of 100.
        const RawImage<T> h =
            projectionBoxHalfWidths<T>(imageOf<T>({3, 4}, samples), imageOf<T>({3, 2}, {0, 0, c.largest, 0, 0, 1}));
        ASSERT_EQ(h.size(), (Size{3, 1})) << c.name;
        EXPECT_NEAR(h.data()[0], 1.0, 1e-6) << c.name;
        EXPECT_NEAR(h.data()[1], std::sqrt(3.0), 1e-6) << c.name;
        EXPECT_NEAR(h.data()[2], c.gap, 1e-4) << c.name;
    }
    EXPECT_STATUS(projectionBoxHalfWidths<T>(RawImage<T>(Size{3, 0}), imageOf<T>({3, 1}, {0, 0, 1})), "projectKernels",
                  "neighborhood size is less then 3", 0);
}

// Compares the object's methods with the free functions on equal input, so the forwarding must
// neither reorder nor alter arguments.
TYPED_TEST(KernelProjectionTest, EstimationObjectForwardsToTheLensKernelSteps)
{
    using T = TypeParam;
    const CPUEstimationWorkflow<T> estimation(&this->engines.delegate, nullptr);
    const KernelSampleGrids<T> coordinates =
        estimation.kernelSampleCoordinates({this->side, this->side}, this->windows);
    for (std::size_t c = 0; c < 96; ++c)
        ASSERT_EQ(valuesOf(coordinates.radialOffset.kernels[c]), valuesOf(this->coordinates.radialOffset.kernels[c]));
    ImageGrid<T> kernels = this->gaussianGrid();
    kernels.kernels[3] = RawImage<T>(Size{this->side, this->side}, T(0));
    // A second, equal grid is needed because the first projection empties the one it gets.
    ImageGrid<T> same = this->gaussianGrid();
    same.kernels[3] = RawImage<T>(Size{this->side, this->side}, T(0));
    const ImageGrid<T> viaObject = estimation.projectKernels(kernels, coordinates, this->params);
    const ImageGrid<T> direct = projectKernels<T>(&this->engines.delegate, same, coordinates, this->params);
    EXPECT_TRUE(kernels.kernels.empty());
    for (std::size_t c = 0; c < 96; ++c)
        for (std::size_t e = 0; e < this->side * this->side; ++e)
            ASSERT_NEAR(viaObject.kernels[c].data()[e], direct.kernels[c].data()[e], 1e-6);
    // With a single sample the weighted mean is its value, here 4, whatever the weight. The
    // arguments are sample position, sample value, scale, query and box half width, in that order.
    const RawImage<T> one = estimation.kernelRegression(rowOf<T>({1.0}), rowOf<T>({4.0}), rowOf<T>({1.0}),
                                                        rowOf<T>({1.0}), rowOf<T>({1.0}), 1, this->params);
    EXPECT_NEAR(one.data()[0], 4.0, 1e-6);
}

}  // namespace
