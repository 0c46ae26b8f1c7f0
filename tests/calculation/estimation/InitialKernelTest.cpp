/*
 * Checks the grid of kernels that estimation starts from, for float and double. Without start
 * kernels initialKernel fills a grid with uniform kernels of the asked size; with them it keeps
 * their grid and resamples each one. Malformed start grids must be refused with a message that
 * names the rule they break. The array version is checked for handing out one shared set of
 * kernels several times.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

template <typename T>
class InitialKernelTest : public ::testing::Test {
protected:
    CpuEngineSet<T> engines;
    // Takes a pointer into engines, so it has to be declared after it.
    CPUEstimationWorkflow<T> estimation{&engines.delegate, nullptr};
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(InitialKernelTest, Precisions);

TYPED_TEST(InitialKernelTest, UniformKernelsFillTheWindowGrid)
{
    using T = TypeParam;
    CalculationParameters<T> lens;
    lens.lensDefaults();
    CalculationParameters<T> motion;
    motion.motionDefaults();

    // The motion defaults give a single cell, and a uniform 1 x 1 kernel holds just the value 1.
    ImageGrid<T> one = this->estimation.initialKernel(Size{1, 1}, motion);
    ASSERT_EQ(one.kernels.size(), 1u);
    EXPECT_EQ(one.kernels[0].data()[0], T(1));
    EXPECT_EQ(one.index, -1);

    ImageGrid<T> grid = this->estimation.initialKernel(Size{15, 15}, lens);
    EXPECT_EQ(grid.gridSize, (Size{12, 8}));
    // The lens defaults give 12 x 8 = 96 cells. Cell (11, 7) is the last one, so reading it shows
    // that the grid is filled to its end, and 225 values of 1 / 225 sum to 1.
    ASSERT_EQ(grid.kernels.size(), 96u);
    EXPECT_EQ(grid.kernelAt(11, 7).size(), (Size{15, 15}));
    for (std::size_t i = 0; i < 225; ++i) EXPECT_EQ(grid.kernelAt(11, 7).data()[i], T(1) / T(225));
}

TYPED_TEST(InitialKernelTest, StartKernelsAreResampledOnTheirOwnGrid)
{
    using T = TypeParam;
    CalculationParameters<T> p;
    p.lensDefaults();
    RawImage<T> start(Size{31, 31}, T(0));
    for (std::size_t y = 0; y < 31; ++y)
        for (std::size_t x = 0; x < 31; ++x) start.data()[y * 31 + x] = T(x + y) / T(1000);
    // The 4 x 3 grid given here must win over the 12 x 8 one from the lens defaults.
    p.estimation.initialKernels = ImageGrid<T>(start, Size{4, 3});
    ImageGrid<T> grid = this->estimation.initialKernel(Size{15, 15}, p);
    EXPECT_EQ(grid.gridSize, (Size{4, 3}));
    ASSERT_EQ(grid.kernels.size(), 12u);
    EXPECT_EQ(grid.kernels[5].size(), (Size{15, 15}));
    // A linear ramp stays a ramp under linear resampling, from 0 towards the far corner.
    const T* k = grid.kernels[5].data();
    // Index 14 ends the first row and 224 is the last pixel, so the two checks follow the ramp
    // along x and then down to the far corner.
    EXPECT_LT(k[0], k[14]);
    EXPECT_LT(k[14], k[224]);
}

// A start grid the host got wrong is refused before any cell is read; the
// frame's placeholder then falls back to its own 1 x 1 kernel.
TYPED_TEST(InitialKernelTest, MalformedStartGridsAreRefused)
{
    using T = TypeParam;
    const RawImage<T> cell(Size{5, 5}, T(0.04));
    // Each case damages a valid 3 x 2 grid in one way and names the message expected for it.
    const struct {
        std::function<void(ImageGrid<T>&)> spoil;
        const char* message;
    } cases[] = {
        {[](auto& g) { g.kernels.pop_back(); }, "estimation.initialKernels must hold columns x rows kernels"},
        {[&](auto& g) { g.kernels.push_back(cell); }, "estimation.initialKernels must hold columns x rows kernels"},
        {[](auto& g) { g.kernels[3] = RawImage<T>(); }, "estimation.initialKernels cannot hold empty kernels"},
        {[](auto& g) {
             g.kernels[3] = RawImage<T>(Size{5, 5}, 2, true);
         },
         "estimation.initialKernels cannot hold empty kernels"},
        {[](auto& g) {
             // The cell gets a buffer of its own before the NaN is written, so the kernel that
             // later cases reuse stays finite.
             g.kernels[5] = RawImage<T>(Size{5, 5}, T(0.04));
             g.kernels[5].data()[7] = std::numeric_limits<T>::quiet_NaN();
         },
         "estimation.initialKernels must hold finite values"},
        {[](auto& g) {
             g.kernels[0] = RawImage<T>(Size{5, 5}, T(0.04));
             g.kernels[0].data()[0] = -std::numeric_limits<T>::infinity();
         },
         "estimation.initialKernels must hold finite values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CalculationParameters<T> p;
        p.lensDefaults();
        p.estimation.initialKernels = ImageGrid<T>(cell, Size{3, 2});
        // The undamaged grid has to work first, which shows that the refusal below comes from the
        // damage.
        EXPECT_EQ(this->estimation.initialKernel(Size{3, 3}, p).kernels.size(), 6u);
        c.spoil(p.estimation.initialKernels);
        EXPECT_STATUS(this->estimation.initialKernel(Size{3, 3}, p), "Incorrect configuration parameters", c.message,
                      0);
    }
}

TYPED_TEST(InitialKernelTest, KernelArraySharesOneGrid)
{
    using T = TypeParam;
    CalculationParameters<T> p;
    p.lensDefaults();
    auto grids = this->estimation.initialKernelArray(Size{1, 1}, p, 3);
    ASSERT_EQ(grids.size(), 3u);
    for (const auto& g : grids) {
        EXPECT_EQ(g.kernels.size(), 96u);
        // Equal data pointers mean one buffer for all three grids, so a write through one of them
        // would show in the others.
        EXPECT_EQ(g.kernels[0].data(), grids[0].kernels[0].data());
        EXPECT_EQ(g.kernels[95].data()[0], T(1));
    }
    // A count of 0 gives an empty array, not an error.
    EXPECT_TRUE(this->estimation.initialKernelArray(Size{1, 1}, p, 0).empty());
}

}  // namespace
