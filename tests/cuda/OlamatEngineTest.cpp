// The GPU overlap-add engine on the emulated device: what prepare makes, how
// products batch their windows, what they refuse, and both products against
// the CPU engine through the operator.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/Shapes.h"
#include "calculation/olamat/Windows.h"
#include "cuda/CudaFourierEngine.h"
#include "cuda/CudaMathEngine.h"
#include "cuda/GpuOlamatEngine.h"
#include "interface/GpuCalls.h"
#include "support/CpuEngineSet.h"
#include "support/EmulatedGpu.h"
#include "support/RecordingPatchEngine.h"
#include "support/StatusMatchers.h"
#include "support/Tolerance.h"

namespace {
using Size = GeneralSize<std::size_t>;

// The GPU engine's forward batch inputs, as (start, count, width).
template <typename T>
class RecordingFourier : public CudaFourierEngine<T> {
public:
    struct Input {
        std::uint64_t start, count, width;
    };
    // In call order over the engine's whole life; a test that indexes into it relies on how many
    // transforms ran before.
    std::vector<Input> inputs;
    // Records the input first and then runs the real transform, so the products still come out
    // right and an input is listed even if its transform throws.
    void forwardBatchFFT(const BatchImage<T>& input, const Size& size, BatchImage<Complex<T>>& output) override
    {
        inputs.push_back({input.start, input.count, input.width});
        CudaFourierEngine<T>::forwardBatchFFT(input, size, output);
    }
};

// The weight image of window (column, row): one per window on grids under 3
// along an axis, else one of nine by first, inner or last place.
std::size_t weightIndex(std::size_t column, std::size_t row, const Size& grid)
{
    // A 2 x 5 grid falls here although its height is over 2: window (1, 4) gives 4 * 2 + 1 = 9,
    // the last of ten images.
    if (grid.width < 3 || grid.height < 3) return row * grid.width + column;
    // Both axes have at least 3 windows at this point, so first and last are different places and
    // an inner one exists.
    const auto place = [](std::size_t i, std::size_t n) -> std::size_t { return i == 0 ? 0 : (i == n - 1 ? 2 : 1); };
    return 3 * place(row, grid.height) + place(column, grid.width);
}

// Asymmetric positive kernels of unit sum, one per window, each its own.
template <typename T>
ImageGrid<T> distinctKernels(const Size& grid, const Size& size, unsigned seed = 1)
{
    // The fixed seed gives the same kernels in each run; another seed gives an array that can be
    // told apart from the first by its products.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> tap(0.0, 1.0);
    std::vector<RawImage<T>> kernels;
    for (std::size_t k = 0; k < grid.area(); ++k) {
        RawImage<T> kernel(size);
        double sum = 0;
        // The assignment yields the value already rounded to T, so the sum is that of the taps as
        // stored. The factor runs 1, 2, 3 along the samples, which together with the random taps
        // keeps the kernels from being symmetric; a flipped kernel would then change the result.
        for (std::size_t i = 0; i < size.area(); ++i) sum += kernel.data()[i] = T(tap(random) * (1 + i % 3));
        for (std::size_t i = 0; i < size.area(); ++i) kernel.data()[i] = T(kernel.data()[i] / sum);
        kernels.push_back(kernel);
    }
    return ImageGrid<T>(kernels, grid);
}

// Smooth and free of randomness, with samples between 0.1 and 0.9. The different frequencies along
// x and y make swapped axes show.
template <typename T>
RawImage<T> testImage(const Size& size)
{
    RawImage<T> image(size);
    for (std::size_t y = 0; y < size.height; ++y)
        for (std::size_t x = 0; x < size.width; ++x)
            image.data()[y * size.width + x] = T(0.5 + 0.4 * std::sin(0.3 * double(x)) * std::cos(0.17 * double(y)));
    return image;
}

// The allowed error is a fraction of the largest expected magnitude, not of each sample, so
// samples near 0 are not held to a precision the transforms cannot give.
template <typename T>
void expectNearPeak(const RawImage<T>& got, const RawImage<T>& expected)
{
    // Comes first because the loops below index both images by the expected size. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    double peak = 0;
    for (std::size_t i = 0; i < expected.size().area(); ++i)
        peak = std::max(peak, std::abs(double(expected.data()[i])));
    // An all-zero expectation would make the tolerance 0 and let an all-zero result pass as a
    // match.
    ASSERT_GT(peak, 0.0);
    for (std::size_t i = 0; i < expected.size().area(); ++i)
        ASSERT_NEAR(got.data()[i], expected.data()[i], Tolerance<T>::accumulated * peak) << i;
}

template <typename T>
class GpuOlamatEngineTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: the engines below are torn down while the
    // emulated device still exists.
    EmulatedGpu gpu;
    CpuEngineSet<T> cpu;
    // The GPU engines the overlap-add engine reaches, the rest from the CPU set.
    StubStepsDelegate<T> gpuSet;
    RecordingFourier<T> fourier;
    RecordingPatchEngine<T> patch;
    CudaMathEngine<T> math;
    // Must stay below gpuSet, whose address it takes. The delegate's engine pointers are filled in
    // only afterwards, in the constructor body.
    GpuOlamatEngine<T> engine{&gpuSet};

    GpuOlamatEngineTest()
    {
        // The copy has to precede the assignments below, as it would otherwise put the CPU engines
        // back in their place.
        gpuSet = cpu.delegate;
        gpuSet.fourier = &fourier;
        gpuSet.patch = &patch;
        gpuSet.math = &math;
        gpuSet.olamat = &engine;
    }

    // Builds the windows with the CPU delegate, so the expected weights do not depend on the
    // engines under test. The cast is needed because cpu is const inside this const method while
    // Windows takes a pointer to a non-const delegate.
    Windows<T> windows(const Size& image, const Size& grid) const
    {
        return Windows<T>(const_cast<StubStepsDelegate<T>*>(&cpu.delegate), image, grid, 1, 0.5);
    }
};
using ElementTypes = ::testing::Types<float, double>;
// Runs each test once for float and once for double. The fixture is a dependent base class, which
// is why the tests reach its members through this->.
TYPED_TEST_SUITE(GpuOlamatEngineTest, ElementTypes);

// Width 200 is the last that keeps batches of 6, and 201 drops them to 1. Neither releasing the
// buffers nor preparing 5 x 5 PSFs afterwards brings the 6 back.
TYPED_TEST(GpuOlamatEngineTest, BatchSizeFollowsTheWidestPsfForGood)
{
    using T = TypeParam;
    const GpuImages<T> mode;
    const auto w = this->windows({40, 30}, {2, 2});
    EXPECT_EQ(this->engine.batchSize(), 6u);
    ImageGrid<T> at200 = distinctKernels<T>({2, 2}, {200, 3});
    this->engine.prepare(at200, w, {40, 30}, {0, 0});
    EXPECT_EQ(this->engine.batchSize(), 6u);
    ImageGrid<T> at201 = distinctKernels<T>({2, 2}, {201, 3});
    this->engine.prepare(at201, w, {40, 30}, {0, 0});
    EXPECT_EQ(this->engine.batchSize(), 1u);
    this->engine.releaseBuffers();
    ImageGrid<T> narrow = distinctKernels<T>({2, 2}, {5, 5});
    this->engine.prepare(narrow, w, {40, 30}, {0, 0});
    EXPECT_EQ(this->engine.batchSize(), 1u);
    // The GPU size rule gives the transform size: 7-smooth, even widths.
    const Size window = w.windowSize();
    // A window convolved with a 5 x 5 PSF grows by 5 - 1 = 4 samples along each axis, and that sum
    // is what gets rounded up.
    EXPECT_EQ(this->engine.transformSize(), this->fourier.fftFriendlySize({window.width + 4, window.height + 4}));
}

TYPED_TEST(GpuOlamatEngineTest, WeightImagesOnePerWindowOrNine)
{
    using T = TypeParam;
    const GpuImages<T> mode;
    struct Case {
        Size grid;
        std::uint64_t images;
    };
    // Covers both sides of the rule: 2 x 2 and 2 x 5 have an axis under 3 and keep one image per
    // window, while the 20 windows of 5 x 4 share nine.
    for (const Case c : {Case{{2, 2}, 4}, Case{{3, 3}, 9}, Case{{5, 4}, 9}, Case{{2, 5}, 10}}) {
        SCOPED_TRACE(std::to_string(c.grid.width) + " x " + std::to_string(c.grid.height));
        const auto w = this->windows({80, 64}, c.grid);
        ImageGrid<T> psfs = distinctKernels<T>(c.grid, {3, 3});
        // The bare window size leaves no room for a PSF's spread, which is enough here because no
        // product is run, only the weight images are read.
        this->engine.prepare(psfs, w, w.windowSize(), {0, 0});
        const BatchImage<T>& weights = this->engine.weightImages();
        ASSERT_EQ(weights.count, c.images);
        const std::vector<T> values = hostCopy(weights);
        // Every window's weights are the image its place selects.
        for (std::size_t row = 0; row < c.grid.height; ++row)
            for (std::size_t column = 0; column < c.grid.width; ++column) {
                const std::size_t k = weightIndex(column, row, c.grid);
                const RawImage<T> expected = w.windowForTile({column, row});
                // Image k starts k whole images into the host copy. The comparison is exact, since
                // the weights are expected to be carried over and not recomputed.
                for (std::size_t i = 0; i < expected.size().area(); ++i)
                    ASSERT_EQ(values[k * weights.width * weights.height + i], expected.data()[i]);
            }
        this->engine.releaseBuffers();
    }
    // Checks the helper itself: column 2 of 5 and row 1 of 4 are both inner places, so the index
    // is 3 * 1 + 1 = 4, the middle of the nine.
    EXPECT_EQ(weightIndex(2, 1, {5, 4}), 4u);
}

TYPED_TEST(GpuOlamatEngineTest, EachArrayGetsItsIndexAndProductsUseItsBatch)
{
    using T = TypeParam;
    const Size image{48, 40}, grid{2, 2}, psf{5, 5};
    const auto w = this->windows(image, grid);
    ImageGrid<T> first = distinctKernels<T>(grid, psf, 1);
    ImageGrid<T> second = distinctKernels<T>(grid, psf, 2);
    const RawImage<T> x = testImage<T>(image);
    RawImage<T> expected[2];
    const Size offset = shape2offset(1, psf);
    // Through operators: each has its own key in the CPU engine's spectrum cache.
    for (int a = 0; a < 2; ++a)
        expected[a] =
            OverlapAddMatrix<T>(&this->cpu.delegate, a ? second : first, 1, 1, w, nullptr, RawImage<T>(), false)
                .mtimes(x);
    // Created after the CPU products above, so those run outside this mode, and kept alive to the
    // end of the test.
    const GpuImages<T> mode;
    this->engine.prepare(first, w, shape2size(w.windowSize(), 1, psf), offset);
    // Adds a second array to the prepared engine; the first got its index from prepare.
    this->engine.uploadPsfArray(second, true);
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(second.index, 1);
    // The array uploaded last is used first and then the older one, so an engine that kept using
    // either a fixed or the latest array would fail one of the two comparisons.
    for (int a : {1, 0}) {
        const RawImage<T> got =
            this->engine.convolve(x, image, offset, psf, a ? second : first, w, RawImage<T>(), false, 0);
        expectNearPeak(got, expected[a]);
    }
}

TYPED_TEST(GpuOlamatEngineTest, TenWindowsRunAsSixAndFourAndThePaddingStaysZero)
{
    using T = TypeParam;
    const Size image{90, 40}, grid{5, 2}, psf{7, 7};
    const auto w = this->windows(image, grid);
    ImageGrid<T> psfs = distinctKernels<T>(grid, psf);
    const GpuImages<T> mode;
    const Size offset = shape2offset(1, psf);
    this->engine.prepare(psfs, w, shape2size(w.windowSize(), 1, psf), offset);
    const RawImage<T> x = testImage<T>(image);
    this->engine.convolve(x, image, offset, psf, psfs, w, RawImage<T>(), false, 0);
    ASSERT_EQ(this->patch.cuts.size(), 2u);
    EXPECT_EQ(this->patch.cuts[0].firstWindow, 0u);
    EXPECT_EQ(this->patch.cuts[0].count, 6);
    EXPECT_EQ(this->patch.cuts[1].firstWindow, 6u);
    EXPECT_EQ(this->patch.cuts[1].count, 4);
    // The PSF transforms start at windows 0 and 6 of the ten PSFs; the
    // second pads only the four left (no read past the array's end).
    ASSERT_EQ(this->fourier.inputs.size(), 4u);
    // Each batch transforms its patches first and its PSFs second, so the PSF inputs are entries 1
    // and 3. The count of 10 is that of the whole PSF array: starting at 6, windows 6 to 9 remain.
    EXPECT_EQ(this->fourier.inputs[1].start, 0u);
    EXPECT_EQ(this->fourier.inputs[3].start, 6u);
    EXPECT_EQ(this->fourier.inputs[3].count, 10u);
    EXPECT_EQ(this->fourier.inputs[3].width, psf.width);

    // A second product reuses the engine before the padding is read, so values left over from
    // earlier batches would show up outside the window area.
    this->engine.convolveTransposed(x, image, psf, psfs, w, RawImage<T>(), false, 1, offset, 0);
    const BatchImage<T>& padded = this->engine.paddedPatches();
    const std::vector<T> values = hostCopy(padded);
    const Size window = w.windowSize();
    for (std::size_t z = 0; z < padded.count; ++z)
        for (std::size_t y = 0; y < padded.height; ++y)
            for (std::size_t x0 = 0; x0 < padded.width; ++x0) {
                // The window occupies a half-open rectangle that starts at the offset; everything
                // around it is padding. Left-over values there would enter the transform as if
                // they were image samples.
                const bool inWindow = x0 >= offset.width && x0 < offset.width + window.width && y >= offset.height &&
                                      y < offset.height + window.height;
                if (!inWindow) {
                    ASSERT_EQ(values[(z * padded.height + y) * padded.width + x0], T(0)) << z;
                }
            }
}

TYPED_TEST(GpuOlamatEngineTest, RefusesWhatItCannotDoOnTheDevice)
{
    using T = TypeParam;
    const Size image{48, 40}, grid{2, 2}, psf{5, 5};
    const auto w = this->windows(image, grid);
    const RawImage<T> x = testImage<T>(image);
    const GpuImages<T> mode;
    ImageGrid<T> psfs = distinctKernels<T>(grid, psf);
    // Taken before the first refusal, to show that an unprepared engine throws before it allocates
    // anything on the device.
    const int mallocsBefore = this->gpu.runtime.mallocs;
    EXPECT_STATUS(this->engine.convolve(x, image, {2, 2}, psf, psfs, w, RawImage<T>(), false, 0),
                  "Incorrect parameters", "convolve: the engine is not prepared", 0);
    EXPECT_EQ(this->gpu.runtime.mallocs, mallocsBefore);
    this->engine.prepare(psfs, w, shape2size(w.windowSize(), 1, psf), {2, 2});

    ImageGrid<T> never = distinctKernels<T>(grid, psf);
    // Copied after prepare, so it is a properly uploaded array in all but the index changed next.
    ImageGrid<T> pastTheList = psfs;
    pastTheList.index = 1;
    ImageGrid<T> larger = distinctKernels<T>(grid, {7, 7});
    // The upload of 7 x 7 PSFs itself succeeds on an engine prepared for 5 x 5; the size is
    // refused only when a product uses the array.
    this->engine.uploadPsfArray(larger, true);
    struct Case {
        const ImageGrid<T>* psfs;
        const char* reason;
    };
    // The null reason marks the case whose index is moved before use. The case holds a pointer, so
    // both products below see the new index.
    for (const Case& c : {Case{&never, "PSF array was not uploaded"}, Case{&pastTheList, nullptr},
                          Case{&larger, "PSFs must have the prepared size"}}) {
        if (!c.reason) {
            // Index 1 is the larger array now: one past the list instead.
            pastTheList.index = 2;
        }
        const std::string reason = c.reason ? c.reason : "PSF array was not uploaded";
        EXPECT_STATUS(this->engine.convolve(x, image, {2, 2}, psf, *c.psfs, w, RawImage<T>(), false, 0),
                      "Incorrect parameters", "convolve: " + reason, 0);
        EXPECT_STATUS(this->engine.convolveTransposed(x, image, psf, *c.psfs, w, RawImage<T>(), false, 1, {2, 2}, 0),
                      "Incorrect parameters", "convolveTransposed: " + reason, 0);
    }
    // One weight per window, all 1. The refusal hangs on the flag and not on the values: the same
    // image with the flag false runs further down.
    const RawImage<T> weights(grid, T(1));
    EXPECT_STATUS(this->engine.convolve(x, image, {2, 2}, psf, psfs, w, weights, true, 0), "Incorrect parameters",
                  "convolve: window weights are not supported on the GPU", 0);
    EXPECT_STATUS(this->engine.convolveTransposed(x, image, psf, psfs, w, weights, true, 1, {2, 2}, 0),
                  "Incorrect parameters", "convolveTransposed: window weights are not supported on the GPU", 0);
    // Without weights, or with the flag off, it runs.
    EXPECT_NO_THROW(this->engine.convolve(x, image, {2, 2}, psf, psfs, w, weights, false, 0));
    // The same call has just succeeded, so the refusal that follows comes from the release alone.
    this->engine.releaseBuffers();
    EXPECT_STATUS(this->engine.convolve(x, image, {2, 2}, psf, psfs, w, RawImage<T>(), false, 0),
                  "Incorrect parameters", "convolve: the engine is not prepared", 0);
}

// Both products through the operator, prepared as Lucy-Richardson prepares.
TYPED_TEST(GpuOlamatEngineTest, ProductsEqualTheCpuEngineOnGridsAndShapes)
{
    using T = TypeParam;
    const Size psf{5, 5};
    for (const Size grid : {Size{1, 1}, Size{2, 2}, Size{5, 4}}) {
        for (const int shape : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(grid.width) + " x " + std::to_string(grid.height) + " shape " +
                         std::to_string(shape));
            const Size image{70, 52};
            const auto w = this->windows(image, grid);
            // The seed varies with grid and shape, for instance 20 + 2 = 22 for 5 x 4 with shape
            // 2, so most combinations get other kernels.
            ImageGrid<T> psfs = distinctKernels<T>(grid, psf, unsigned(grid.area() + shape));
            const RawImage<T> x = testImage<T>(image);
            OverlapAddMatrix<T> cpuOp(&this->cpu.delegate, psfs, shape, 1, w, nullptr, RawImage<T>(), false);
            const RawImage<T> blurred = cpuOp.mtimes(x);
            // Correlates the CPU's blurred image, which the GPU operator is given below as well.
            // Each product is thus compared on identical input, and an error in the first cannot
            // carry over into the second.
            const RawImage<T> correlated = cpuOp.mtimesOriented(blurred, true);

            // Lives for one pass of the loop, so the next pass computes its CPU references outside
            // this mode again.
            const GpuImages<T> mode;
            // The transform size and offset depend on the shape, so the engine is prepared anew
            // for each combination and its buffers are released at the end of the pass.
            this->engine.prepare(psfs, w, shape2size(w.windowSize(), shape, psf), shape2offset(shape, psf));
            OverlapAddMatrix<T> gpuOp(&this->gpuSet, psfs, shape, 1, w, nullptr, RawImage<T>(), false);
            expectNearPeak(gpuOp.mtimes(x), blurred);
            expectNearPeak(gpuOp.mtimesOriented(blurred, true), correlated);
            this->engine.releaseBuffers();
        }
    }
}

}  // namespace
