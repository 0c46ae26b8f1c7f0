/*
 * Tests the parts of the CPU workflow that surround the image steps, with a stub delegate in place
 * of those steps. Refused calls are followed from the parameter check to the returned status, the
 * placeholder results and the state of the memory pools, which are static per element type and so
 * shared between tests. Further tests take the helpers of a region deconvolution one by one:
 * whether the region is usable, which windows and block it spans, which kernels serve it, and how
 * the block is put back. The last one checks the denoising settings.
 */
#include "calculation/workflow/CPUCalculationWorkflow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string>

#include "interface/MemoryPool.h"
#include "interface/RawImage.h"
#include "support/StatusMatchers.h"
#include "support/StubStepsDelegate.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Leaves one free pooled block in the real and in the complex pool of T.
template <typename T>
void leaveFreeBlocks(const Size& size)
{
    // The size is registered before an image of it is made; each image then gives its block back
    // to the pool at the end of its scope, which leaves freeCount at 1.
    MemoryPool<T>::registerSize(size);
    MemoryPool<Complex<T>>::registerSize(size);
    {
        RawImage<T> real(size, T(0));
    }
    {
        RawImage<Complex<T>> spectrum(size);
    }
}

// The pools outlive a test case, so registrations and free blocks are both removed; otherwise the
// next case could start with counts above zero.
template <typename T>
void dropRegistrations(const Size& size)
{
    MemoryPool<T>::unregisterSize(size);
    MemoryPool<Complex<T>>::unregisterSize(size);
    MemoryPool<T>::purge();
    MemoryPool<Complex<T>>::purge();
}

// Every cell is built on its own rather than shared, so a test can spoil one kernel without
// touching the rest. The values add up to one: a 3 x 3 kernel holds nine times 1 / 9.
template <typename T>
std::deque<ImageGrid<T>> uniformKernels(std::size_t grids, const Size& gridSize, const Size& kernelSize)
{
    std::deque<ImageGrid<T>> list;
    for (std::size_t g = 0; g < grids; ++g) {
        std::vector<RawImage<T>> cells;
        for (std::size_t i = 0; i < gridSize.area(); ++i)
            cells.emplace_back(kernelSize, T(1) / static_cast<T>(kernelSize.area()));
        list.emplace_back(cells, gridSize);
    }
    return list;
}

IntImage<unsigned short> rgb16(const Size& size)
{
    IntImage<unsigned short> image(size, 3, 16, true);
    return image;
}

template <typename T>
class WorkflowFrameTest : public ::testing::Test {
protected:
    StubStepsDelegate<T> delegate;
    CPUCalculationWorkflow<T, unsigned short> workflow{&delegate, nullptr};
    CalculationParameters<T> parameters;
    // No image or kernel in the refusal test has this size, so the waiting blocks are not taken by
    // a call and a changed count means a purge.
    const Size poolSize{3, 5};

    WorkflowFrameTest()
    {
        parameters.motionDefaults();
        // The parameter check compares this with the 16 bits of the unsigned short samples, so
        // valid parameters need it set.
        parameters.bitsPerSample = 16;
    }
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WorkflowFrameTest, Precisions);

// A refused call returns the error whole, the 1 x 1 placeholder, and purges
// the pools of its own precision only where the operation's table says so;
// the other precision's pools are never touched.
TYPED_TEST(WorkflowFrameTest, RefusalsGivePlaceholdersAndPurgeAsTabled)
{
    using T = TypeParam;
    using Other = std::conditional_t<std::is_same_v<T, float>, double, float>;
    this->parameters.windowOverlap = 1.0;
    const IntImage<unsigned short> input = rgb16(Size{8, 8});
    const auto kernels = uniformKernels<T>(1, Size{1, 1}, Size{3, 3});
    struct Case {
        std::string operation;
        bool purges;
    };
    const Case cases[] = {
        {"deblur", false}, {"estimateMotionPsf", true}, {"estimateLensPsfs", true}, {"deconvolveWithPsfs", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Both precisions start with one free block per pool, so the counts below tell a purge of
        // T from a purge of everything.
        leaveFreeBlocks<T>(this->poolSize);
        leaveFreeBlocks<Other>(this->poolSize);
        // Starts as 2 x 2 with three channels, so the 1 x 1 placeholder cannot be mistaken for an
        // output left alone.
        IntImage<unsigned short> output = rgb16(Size{2, 2});
        ImageGrid<T> grid;
        std::deque<ImageGrid<T>> grids;
        Status status;
        if (c.operation == "deblur") status = this->workflow.deblur(input, this->parameters, output);
        if (c.operation == "estimateMotionPsf")
            status = this->workflow.estimateMotionPsf(input, this->parameters, grid);
        if (c.operation == "estimateLensPsfs") status = this->workflow.estimateLensPsfs(input, this->parameters, grids);
        if (c.operation == "deconvolveWithPsfs")
            status = this->workflow.deconvolveWithPsfs(input, kernels, this->parameters, output);
        EXPECT_TRUE(status.isError);
        EXPECT_FALSE(status.isCancelled);
        EXPECT_EQ(status.title, "Incorrect configuration parameters");
        EXPECT_EQ(status.message, "windowOverlap must lie in [0, 1)");
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(MemoryPool<T>::freeCount(), c.purges ? 0u : 1u);
        EXPECT_EQ(MemoryPool<Complex<T>>::freeCount(), c.purges ? 0u : 1u);
        EXPECT_EQ(MemoryPool<Other>::freeCount(), 1u);
        EXPECT_EQ(MemoryPool<Complex<Other>>::freeCount(), 1u);
        if (c.operation == "deblur" || c.operation == "deconvolveWithPsfs") {
            EXPECT_EQ(output.width, 1u);
            EXPECT_EQ(output.height, 1u);
            EXPECT_EQ(output.channels, 1u);
            EXPECT_EQ(output.bitsPerSample, 1u);
        }
        // The placeholder is a single 1, the kernel that leaves an image unchanged in a
        // convolution.
        if (c.operation == "estimateMotionPsf") {
            ASSERT_EQ(grid.kernels.size(), 1u);
            EXPECT_EQ(grid.kernels[0].size(), (Size{1, 1}));
            EXPECT_EQ(grid.kernels[0].data()[0], T(1));
        }
        if (c.operation == "estimateLensPsfs") {
            ASSERT_EQ(grids.size(), 3u);
            for (const auto& g : grids) EXPECT_EQ(g.kernels[0].data()[0], T(1));
        }
        dropRegistrations<T>(this->poolSize);
        dropRegistrations<Other>(this->poolSize);
    }
}

TYPED_TEST(WorkflowFrameTest, DeconvolutionSetsTheGpuPermissionAlsoOnFailure)
{
    IntImage<unsigned short> output;
    // Both values are tried, since one alone could match what the delegate held already. The empty
    // image and empty kernel list make the call fail.
    for (bool allowed : {true, false}) {
        this->parameters.gpuAllowed = allowed;
        Status status = this->workflow.deconvolveWithPsfs(IntImage<unsigned short>(), {}, this->parameters, output);
        EXPECT_TRUE(status.isError);
        EXPECT_EQ(this->delegate.gpuAllowed, allowed);
        EXPECT_FALSE(this->delegate.useGpu);
    }
}

// Each field a step would loop on, divide by or index with; the message
// names the field.
TYPED_TEST(WorkflowFrameTest, ParameterCheckNamesTheField)
{
    using T = TypeParam;
    using Op = WorkflowOperation;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct Case {
        std::function<void(CalculationParameters<T>&)> spoil;
        Op operation;
        std::string message;
    };
    // Both ends of the overlap range are tried, as 1 is excluded while 0 is allowed, and each axis
    // of windowGrid is spoiled in turn, so a check of the width alone would be noticed. NaN has
    // its own cases because a test such as value < 0 is false for it.
    const std::vector<Case> cases = {
        {[](auto& p) { p.windowOverlap = -0.01; }, Op::Deconvolution, "windowOverlap must lie in [0, 1)"},
        {[](auto& p) { p.windowOverlap = 1.0; }, Op::Deconvolution, "windowOverlap must lie in [0, 1)"},
        {[](auto& p) { p.windowOverlap = std::nan(""); }, Op::Deconvolution, "windowOverlap must lie in [0, 1)"},
        {[](auto& p) {
             p.windowGrid = {0, 4};
         },
         Op::Deconvolution, "windowGrid components must be at least 1"},
        {[](auto& p) {
             p.windowGrid = {4, 0};
         },
         Op::LensEstimation, "windowGrid components must be at least 1"},
        {[](auto& p) {
             p.psfSize = {0, 31};
         },
         Op::Deconvolution, "psfSize components must be at least 1"},
        {[](auto& p) {
             p.psfSize = {31, 30};
         },
         Op::MotionEstimation, "psfSize components must be odd"},
        {[](auto& p) {
             p.psfSize = {30, 31};
         },
         Op::Deblur, "psfSize components must be odd"},
        {[](auto& p) { p.bitsPerSample = 8; }, Op::Deconvolution, "bitsPerSample must be 16 for this workflow"},
        {[=](auto& p) { p.sharpness = nan; }, Op::Deconvolution, "sharpness must be a finite number"},
        {[=](auto& p) { p.regularizedWeight2 = nan; }, Op::Deconvolution, "regularizedWeight2 must be a finite number"},
        {[](auto& p) { p.estimation.scaleFactor = 1; }, Op::MotionEstimation,
         "estimation.scaleFactor must be greater than 1"},
        {[=](auto& p) { p.estimation.scaleFactor = nan; }, Op::LensEstimation,
         "estimation.scaleFactor must be greater than 1"},
        {[](auto& p) { p.prediction.gaussianSize = -1; }, Op::Deblur, "prediction.gaussianSize must not be negative"},
        {[](auto& p) {
             p.weightSchedule.first = {T(1), T(2)};
             p.weightSchedule.second = {T(1)};
         },
         Op::MotionEstimation, "weightSchedule lists must have the same length"},
        {[](auto& p) {
             p.windowSelection = RawImage<T>(Size{2, 2}, T(1));
         },
         Op::MotionEstimation, "windowSelection must have one value per window of windowGrid"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].message);
        CalculationParameters<T> p = this->parameters;
        // The untouched copy has to pass first; that proves the refusal below comes from the
        // spoiled field.
        EXPECT_NO_THROW(checkParameters(p, cases[i].operation, 16));
        cases[i].spoil(p);
        EXPECT_STATUS(checkParameters(p, cases[i].operation, 16), "Incorrect configuration parameters",
                      cases[i].message, 0);
    }
    // The deconvolution reads neither the pyramid nor the prediction fields.
    CalculationParameters<T> p = this->parameters;
    // psfSize still has to be at least 1 for a deconvolution, as the table shows; just the odd
    // rule is dropped, so 30 x 30 passes.
    p.estimation.scaleFactor = 0;
    p.prediction.gaussianSize = -1;
    p.psfSize = {30, 30};
    EXPECT_NO_THROW(checkParameters(p, WorkflowOperation::Deconvolution, 16));
}

TYPED_TEST(WorkflowFrameTest, KernelListCheckRefusesMalformedLists)
{
    using T = TypeParam;
    using List = std::deque<ImageGrid<T>>;
    EXPECT_NO_THROW(checkKernelList(uniformKernels<T>(1, Size{1, 1}, Size{5, 5})));
    EXPECT_NO_THROW(checkKernelList(uniformKernels<T>(3, Size{12, 8}, Size{3, 5})));
    struct Case {
        std::function<List()> make;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[] { return List(); }, "PSF kernels must come as 1 or 3 grids"},
        {[] {
             return uniformKernels<T>(2, Size{1, 1}, Size{3, 3});
         },
         "PSF kernels must come as 1 or 3 grids"},
        {[] { return List(1, ImageGrid<T>()); }, "PSF kernel grid cannot be empty"},
        {[] {
             List l = uniformKernels<T>(1, Size{2, 2}, Size{3, 3});
             l[0].kernels.pop_back();
             return l;
         },
         "PSF kernel grid must hold columns x rows kernels"},
        {[] {
             List l = uniformKernels<T>(3, Size{2, 2}, Size{3, 3});
             // The grid that differs is the last one, so comparing just the first two would miss
             // it.
             l[2] = uniformKernels<T>(1, Size{2, 1}, Size{3, 3})[0];
             return l;
         },
         "PSF kernel grids must have the same size"},
        {[] {
             List l = uniformKernels<T>(1, Size{2, 1}, Size{3, 3});
             l[0].kernels[1] = RawImage<T>(Size{5, 3}, T(0));
             return l;
         },
         "PSF kernels must all have the same size"},
        {[] {
             List l = uniformKernels<T>(1, Size{2, 1}, Size{3, 3});
             // An empty kernel also differs in size from its 3 x 3 neighbour; the message shows
             // that emptiness is tested before equality.
             l[0].kernels[1] = RawImage<T>();
             return l;
         },
         "PSF kernels cannot be empty"},
        {[] {
             List l = uniformKernels<T>(3, Size{1, 1}, Size{3, 3});
             // Element 4 is the centre of a 3 x 3 kernel in the second grid, so the scan for
             // finite values has to go past the first grid.
             l[1].kernels[0].data()[4] = std::numeric_limits<T>::infinity();
             return l;
         },
         "PSF kernels must hold finite values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_STATUS(checkKernelList(c.make()), "Incorrect parameters", c.message, 0);
    }
}

class DeconvolutionRegionTest : public ::testing::Test {
protected:
    StubStepsDelegate<float> delegate;
    CPUCalculationWorkflow<float, unsigned char> workflow{&delegate, nullptr};
    CalculationParameters<float> parameters;

    void region(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
    {
        parameters.correctionPosition = {x, y};
        parameters.correctionSize = {w, h};
    }
};

TEST_F(DeconvolutionRegionTest, RegionTestNeedsAUsableRegion)
{
    const Size image{1000, 800};
    struct Case {
        std::int64_t x, y, w, h;
        bool usable;
    };
    // A usable region starts inside the image and has sides from 1 up to those of the image. It
    // may run over the far edge: at (999, 799) a size of 1000 x 800 is accepted, while a start at
    // column 1000 or a width of 1001 is not.
    const Case cases[] = {
        {300, 300, 100, 100, true}, {0, 0, 1000, 800, true},    {0, 0, 0, 0, false},         {10, 10, 0, 5, false},
        {0, 0, 1001, 5, false},     {0, 0, 5, 801, false},      {999, 799, 1000, 800, true}, {1000, 0, 5, 5, false},
        {0, 800, 5, 5, false},      {-1, 0, 5, 5, false},       {0, -5, 5, 5, false},        {5, 5, -5, 5, false},
        {1001, 10, 5, 5, false},    {700, 500, 300, 300, true},
    };
    for (const Case& c : cases) {
        region(c.x, c.y, c.w, c.h);
        EXPECT_EQ(workflow.hasDeconvolutionRegion(parameters, image), c.usable)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(DeconvolutionRegionTest, GeometryGivesTheTabledBlocks)
{
    struct Case {
        Size image, grid;
        double overlap;
        std::int64_t x, y, w, h;
        Size first, end, offset, size;
    };
    // Windows count from 1 and end is included. Four by four windows at overlap 0.5 step by 200
    // and 160. The values fit first = position / step rounded down, at least 1, and end = far edge
    // / step rounded up, at most the grid: in the first row 300 / 200 gives 1, 400 / 200 gives 2
    // and 400 / 160 gives 3.
    const Case cases[] = {
        {{1000, 800}, {4, 4}, 0.5, 300, 300, 100, 100, {1, 1}, {2, 3}, {0, 0}, {400, 480}},
        {{1000, 800}, {4, 4}, 0.5, 700, 500, 300, 300, {3, 3}, {4, 4}, {400, 320}, {600, 480}},
        {{4000, 3000}, {12, 8}, 0.5, 1500, 1200, 200, 100, {4, 3}, {6, 4}, {924, 668}, {924, 668}},
        {{1000, 800}, {4, 4}, 0.5, 0, 0, 1000, 800, {1, 1}, {4, 4}, {0, 0}, {1000, 800}},
        {{1000, 800}, {1, 1}, 0.25, 300, 200, 10, 10, {1, 1}, {1, 1}, {0, 0}, {1000, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        parameters.windowOverlap = c.overlap;
        region(c.x, c.y, c.w, c.h);
        const auto g = workflow.deconvolutionRegionGeometry(parameters, c.grid, c.image);
        EXPECT_EQ(g.first, c.first);
        EXPECT_EQ(g.end, c.end);
        // The block starts at (first - 1) * step and stops at end * step, or at the image edge
        // once end is the last window: 2 * 200 = 400 wide in the first row, but 1000 - 400 = 600
        // in the second.
        EXPECT_EQ(g.blockOffset, c.offset);
        EXPECT_EQ(g.blockSize, c.size);
    }
}

// The sub-grids hold the caller's kernels, not copies; a one-grid list stays
// one grid that serves every channel instead of being read at grids 1 and 2.
TEST_F(DeconvolutionRegionTest, KernelCutSharesCellsAndKeepsOneGridLists)
{
    auto three = uniformKernels<float>(3, Size{12, 8}, Size{3, 3});
    // Columns 4 to 6 and rows 3 to 4, counted from 1, make 3 x 2 cells, and cell (0, 0) of the cut
    // is cell (3, 2) of the source.
    auto cut = workflow.cutKernelGrids(three, Size{4, 3}, Size{6, 4});
    ASSERT_EQ(cut.size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(cut[c].gridSize, (Size{3, 2}));
        EXPECT_EQ(cut[c].index, -1);
        for (std::size_t j = 0; j < 2; ++j)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(cut[c].kernelAt(k, j).data(), three[c].kernelAt(3 + k, 2 + j).data());
    }
    auto one = uniformKernels<float>(1, Size{1, 1}, Size{31, 31});
    auto cutOne = workflow.cutKernelGrids(one, Size{1, 1}, Size{1, 1});
    ASSERT_EQ(cutOne.size(), 1u);
    EXPECT_EQ(cutOne[0].kernelAt(0, 0).data(), one[0].kernelAt(0, 0).data());
}

// With a large overlap an offset in the last window's overlap puts the first
// window past the last one; that sub-grid would have no cells to read.
TEST_F(DeconvolutionRegionTest, EmptySubGridIsRefused)
{
    auto kernels = uniformKernels<float>(3, Size{4, 4}, Size{3, 3});
    // Windows of about 769 pixels then step by 77, so 990 / 77 gives 12 as the first window while
    // end stops at 4.
    parameters.windowOverlap = 0.9;
    region(990, 10, 5, 5);
    const Size image{1000, 800};
    // The region passes this earlier test, so the refusal has to come from cutting the kernels.
    ASSERT_TRUE(workflow.hasDeconvolutionRegion(parameters, image));
    const auto g = workflow.deconvolutionRegionGeometry(parameters, Size{4, 4}, image);
    ASSERT_GT(g.first.width, g.end.width);
    EXPECT_STATUS(workflow.cutKernelGrids(kernels, g.first, g.end), "Incorrect parameters",
                  "deconvolveWithPsfs: correction region covers no kernel window", 0);
}

TEST_F(DeconvolutionRegionTest, PasteWritesTheBlockIntoACopy)
{
    IntImage<unsigned char> input(Size{5, 4}, 3, 8, false);
    // The 60 samples get their own index as value, which fits in a byte and never reaches the 200
    // used for the block.
    for (std::uint64_t i = 0; i < input.elementCount; ++i) input.data()[i] = static_cast<unsigned char>(i);
    IntImage<unsigned char> block(Size{2, 2}, 3, 8, false);
    for (std::uint64_t i = 0; i < block.elementCount; ++i) block.data()[i] = 200;
    IntImage<unsigned char> out = workflow.pasteDeconvolvedRegion(input, block, Size{3, 1});
    EXPECT_NE(out.data(), input.data());
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 5; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                // The block of 2 x 2 at (3, 1) fills columns 3 and 4 up to the right edge, so x
                // needs no upper bound.
                const bool inside = x >= 3 && y >= 1 && y < 3;
                const unsigned char want = inside ? 200 : static_cast<unsigned char>((y * 5 + x) * 3 + c);
                EXPECT_EQ(out.pixel(Size{x, y})[c], want);
                EXPECT_EQ(input.pixel(Size{x, y})[c], static_cast<unsigned char>((y * 5 + x) * 3 + c));
            }
}

TEST(DenoisingSettingsTest, RadiusAndIntensityCurve)
{
    using W = CPUCalculationWorkflow<float, unsigned char>;
    struct Case {
        std::uint64_t pixels;
        int radius;
    };
    // 12582912 pixels already give radius 2 and one pixel less gives 1, while 25165824, twice as
    // many, still gives 2. An intensity of 10 comes through unchanged.
    for (const Case& c : {Case{12000000, 1}, Case{12582912, 2}, Case{20000000, 2}, Case{25165824, 2}, Case{30000000, 3},
                          Case{12582911, 1}}) {
        int radius = 0;
        float mapped = 0;
        W::denoisingSettings(c.pixels, 10.0f, radius, mapped);
        EXPECT_EQ(radius, c.radius) << c.pixels;
        EXPECT_EQ(mapped, 10.0f);
    }
    struct Curve {
        float intensity, mapped;
    };
    // From 20 upwards the tabled values follow 20 ^ (intensity / 10 - 1), which joins the
    // unchanged range at 20: 20 ^ 1.1 = 26.9857, 20 ^ 2 = 400 and 20 ^ 3 = 8000.
    for (const Curve& c : {Curve{20, 20}, Curve{21, 26.9857f}, Curve{30, 400}, Curve{40, 8000}}) {
        int radius = 0;
        float mapped = 0;
        W::denoisingSettings(1, c.intensity, radius, mapped);
        EXPECT_NEAR(mapped, c.mapped, c.mapped * 1e-5) << c.intensity;
    }
}

}  // namespace
