// The GPU Fourier engine on the emulated device: transforms against FFTW on
// host copies, plans and scratch kept per size, and the GPU size rule.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cuda/CudaFourierEngine.h"
#include "cuda/GpuBatch.h"
#include "cuda/GpuFftSize.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "platform/FftwPlans.h"
#include "support/EmulatedGpu.h"
#include "support/LogCapture.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"
#include "support/Tolerance.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Checks the rule that picks transform sizes, then the engine's transforms, plan reuse and error
// handling. The size rule is compared with a naive search for numbers whose prime factors are 2,
// 3, 5 and 7. For the transforms, testPattern makes samples, the engine transforms them on the
// emulated device, and expectSpectrum compares the result with referenceSpectrum, which pads or
// cuts the same samples on the host and runs FFTW. The fake cuFFT in the fixture counts plans made
// and destroyed and injects failures.
bool sevenSmooth(std::uint64_t n)
{
    // Divides the listed primes out completely, so a remainder of 1 means there was no other
    // factor: 210 ends at 1, while 211 stays 211. n must be at least 1, because zero would be
    // divided forever.
    for (std::uint64_t p : {2, 3, 5, 7})
        while (n % p == 0) n /= p;
    return n == 1;
}

TEST(GpuFftSize, SidesRoundUpToTheNextTableLength)
{
    struct Case {
        Size in, out;
    };
    // Width and height follow different rules. 225 = 3 * 3 * 5 * 5 is fine as a height but odd, so
    // as a width it moves on to 240, the next even length with small factors. Sides up to 200 and
    // from 4096 upwards stay as they are.
    const Case cases[] = {{{201, 201}, {210, 210}},   {{211, 211}, {216, 216}},   {{225, 225}, {240, 225}},
                          {{200, 4096}, {200, 4096}}, {{5000, 150}, {5000, 150}}, {{4095, 4095}, {4096, 4096}}};
    for (const Case& c : cases) {
        const Size got = gpuFftFriendlySize(c.in);
        EXPECT_EQ(got.width, c.out.width) << c.in.width;
        EXPECT_EQ(got.height, c.out.height) << c.in.height;
    }
    CudaFourierEngine<float> engine;
    EXPECT_EQ(engine.fftFriendlySize({201, 225}), Size(210, 225));
}

TEST(GpuFftSize, TableAndEverySideAgainstANaiveSearch)
{
    const auto& table = gpu_fft_size::lengths;
    EXPECT_EQ(table.size(), 182u);
    std::vector<std::uint64_t> expected;
    // Both ends belong to the table: 200 and 4096 have no prime factor above 5.
    for (std::uint64_t n = 200; n <= 4096; ++n)
        if (sevenSmooth(n)) expected.push_back(n);
    EXPECT_EQ(std::vector<std::uint64_t>(table.begin(), table.end()), expected);
    // Runs past both ends of the table, so the sides that must come back unchanged are covered
    // too.
    for (std::uint64_t n = 1; n <= 5000; ++n) {
        std::uint64_t width = n, height = n;
        // Both searches below end at 4096 = 2^12 at the latest, since it is even and has no other
        // factor.
        if (n > 200 && n < 4096) {
            while (!sevenSmooth(height)) ++height;
            while (!sevenSmooth(width) || width % 2) ++width;
        }
        ASSERT_EQ(gpu_fft_size::friendlyWidth(n), width) << n;
        ASSERT_EQ(gpu_fft_size::friendlyHeight(n), height) << n;
    }
}

template <typename T>
std::vector<T> testPattern(std::size_t n, int seed)
{
    std::vector<T> values(n);
    // The cosine's phase grows with the square of i, which keeps the samples from repeating with a
    // short period. The seed shifts both terms, so two images in one test differ.
    for (std::size_t i = 0; i < n; ++i)
        values[i] = static_cast<T>(std::sin(0.37 * double(i) + seed) + 0.25 * std::cos(0.011 * double(i * i) + seed));
    return values;
}

// FFTW's half spectrum of `values` (w x h) placed at the top-left of a zero frame of size.
template <typename T>
std::vector<Complex<T>> referenceSpectrum(const std::vector<T>& values, const Size& image, const Size& size)
{
    // Starting from zeros gives the padding, and the minimum in the loops gives the cut, so one
    // reference serves images smaller and larger than the transform.
    std::vector<T> frame(size.area(), T(0));
    for (std::size_t y = 0; y < std::min(image.height, size.height); ++y)
        for (std::size_t x = 0; x < std::min(image.width, size.width); ++x)
            frame[y * size.width + x] = values[y * image.width + x];
    // A real input has a mirrored spectrum, so width / 2 + 1 columns are enough: 65 for a width of
    // 128.
    std::vector<Complex<T>> spectrum((size.width / 2 + 1) * size.height);
    const FftwPlan<T>* plan = FftwPlan<T>::find(FftwDirection::RealToComplex, int(size.width), int(size.height),
                                                frame.data(), &spectrum.data()->re);
    plan->execute(frame.data(), &spectrum.data()->re);
    return spectrum;
}

template <typename T>
double peak(const std::vector<Complex<T>>& spectrum)
{
    // The largest absolute real or imaginary part, which sets the scale of the error bound in
    // expectSpectrum.
    double m = 0;
    for (const Complex<T>& c : spectrum) m = std::max({m, double(std::abs(c.re)), double(std::abs(c.im))});
    return m;
}

template <typename T>
void expectSpectrum(const Complex<T>* got, const std::vector<Complex<T>>& expected)
{
    // Rounding errors of a transform grow with the spectrum as a whole, so a bin close to zero
    // cannot be judged against its own size. The bound is therefore one value taken from the peak.
    const double bound = Tolerance<T>::accumulated * peak(expected);
    // got is a bare pointer and must hold at least as many bins as expected.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NEAR(got[i].re, expected[i].re, bound) << i;
        ASSERT_NEAR(got[i].im, expected[i].im, bound) << i;
    }
}

template <typename E>
void upload(BatchImage<E>& batch, const std::vector<E>& values)
{
    // Copies to the start of the block and ignores batch.start. The block must have room for the
    // whole vector.
    gpuCopyToDevice(values.data(), values.size() * sizeof(E), batch.data.get());
}

template <typename T>
class GpuFourierEngineTest : public ::testing::Test {
protected:
    // Declared before mode, so it is there when mode is built and outlives it.
    EmulatedGpu gpu;
    GpuImages<T> mode;
};
using ElementTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GpuFourierEngineTest, ElementTypes);

TYPED_TEST(GpuFourierEngineTest, ForwardThenBackwardGivesTheImage)
{
    using T = TypeParam;
    // The odd 7 x 5 shows why the backward call needs the image size: widths 6 and 7 both give 4
    // spectrum columns.
    for (const Size size : {Size{1, 1}, Size{2, 2}, Size{7, 5}, Size{30, 14}, Size{64, 21}}) {
        CudaFourierEngine<T> engine;
        const std::vector<T> values = testPattern<T>(size.area(), 1);
        const RawImage<T> image = imageOfSamples(size, values);
        const RawImage<Complex<T>> spectrum = engine.forwardFFT(image, size);
        EXPECT_TRUE(spectrum.isDeviceCurrent());
        ASSERT_EQ(spectrum.size(), Size(size.width / 2 + 1, size.height));
        expectSpectrum(spectrum.data(), referenceSpectrum(values, size, size));
        // A host copy taken before the backward transform, to compare the spectrum with
        // afterwards.
        const std::vector<Complex<T>> before(spectrum.data(), spectrum.data() + spectrum.elementCount());
        const RawImage<T> back = engine.backwardFFT(spectrum, size);
        ASSERT_EQ(back.size(), size);
        // The test applies no factor of its own, so the backward transform must divide by width *
        // height.
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_NEAR(back.data()[i], values[i], Tolerance<T>::accumulated) << size.width << " " << i;
        // The interface keeps the spectrum, though cuFFT writes over its input.
        for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(spectrum.data()[i].re, before[i].re);
    }
}

TYPED_TEST(GpuFourierEngineTest, PaddedForwardAndAZeroedScratchOnTheSecondCall)
{
    using T = TypeParam;
    CudaFourierEngine<T> engine;
    const Size size{128, 64};
    const std::vector<T> first = testPattern<T>(100 * 60, 2);
    const RawImage<Complex<T>> a = engine.forwardFFT(imageOfSamples({100, 60}, first), size);
    ASSERT_EQ(a.size(), Size(65, 64));
    expectSpectrum(a.data(), referenceSpectrum(first, {100, 60}, size));
    // A smaller image next: what the first left in the scratch must be gone.
    const std::vector<T> second = testPattern<T>(50 * 30, 3);
    const RawImage<Complex<T>> b = engine.forwardFFT(imageOfSamples({50, 30}, second), size);
    expectSpectrum(b.data(), referenceSpectrum(second, {50, 30}, size));
    // An image larger than the size is cut to it.
    const std::vector<T> large = testPattern<T>(140 * 70, 4);
    const RawImage<Complex<T>> c = engine.forwardFFT(imageOfSamples({140, 70}, large), size);
    expectSpectrum(c.data(), referenceSpectrum(large, {140, 70}, size));
    // The three images differ in size but the transform does not, so one plan serves them.
    EXPECT_EQ(this->gpu.cufft.plansMade, 1);
}

TYPED_TEST(GpuFourierEngineTest, ACallOfOtherSizesOrBatchCountGetsANewPlan)
{
    using T = TypeParam;
    CudaFourierEngine<T> engine;
    for (const Size size : {Size{64, 32}, Size{48, 30}, Size{48, 30}}) {
        const std::vector<T> values = testPattern<T>(20 * 20, 5);
        const RawImage<Complex<T>> s = engine.forwardFFT(imageOfSamples({20, 20}, values), size);
        expectSpectrum(s.data(), referenceSpectrum(values, {20, 20}, size));
    }
    // The third call repeats 48 x 30 and reuses its plan. The plan for 64 x 32 was dropped when
    // the size changed, which leaves one alive.
    EXPECT_EQ(this->gpu.cufft.plansMade, 2);
    EXPECT_EQ(this->gpu.cufft.livePlans(), 1u);

    struct Call {
        Size size;
        std::uint64_t count;
    };
    // The second call changes the count alone and the third the size alone, so each of the three
    // needs a plan of its own.
    for (const Call call : {Call{{16, 8}, 3}, Call{{16, 8}, 2}, Call{{20, 6}, 2}}) {
        BatchImage<T> in = makeBatch<T>(call.count, call.size);
        const std::vector<T> values = testPattern<T>(in.elementCount, 6);
        upload(in, values);
        BatchImage<Complex<T>> out = makeBatch<Complex<T>>(call.count, Size(call.size.width / 2 + 1, call.size.height));
        engine.forwardBatchFFT(in, call.size, out);
        const std::vector<Complex<T>> got = hostCopy(out);
        for (std::uint64_t k = 0; k < call.count; ++k) {
            const std::vector<T> one(values.begin() + k * call.size.area(),
                                     values.begin() + (k + 1) * call.size.area());
            // Spectra lie one after another, so image k starts at k times the spectrum's area: 9 *
            // 8 = 72 bins apart for 16 x 8.
            expectSpectrum(got.data() + k * out.width * out.height, referenceSpectrum(one, call.size, call.size));
        }
    }
    // Two plans from the single images plus three from the batches. Batches keep their plan apart
    // from the single-image one, so two are alive.
    EXPECT_EQ(this->gpu.cufft.plansMade, 5);
    EXPECT_EQ(this->gpu.cufft.livePlans(), 2u);
}

TYPED_TEST(GpuFourierEngineTest, BatchBackwardIsScaledForwardNot)
{
    using T = TypeParam;
    CudaFourierEngine<T> engine;
    const Size size{12, 10};
    BatchImage<T> in = makeBatch<T>(2, size);
    upload(in, std::vector<T>(in.elementCount, T(1)));
    BatchImage<Complex<T>> spectra = makeBatch<Complex<T>>(2, Size(size.width / 2 + 1, size.height));
    const int launchesBefore = EmulatedCudaDevice::launches();
    engine.forwardBatchFFT(in, size, spectra);
    // At the transform size the input goes to cuFFT as it is: no padding launch.
    EXPECT_EQ(EmulatedCudaDevice::launches(), launchesBefore);
    const std::vector<Complex<T>> s = hostCopy(spectra);
    // The first bin is the plain sum of the image, 120 ones here, which shows that the forward
    // transform is not scaled. The second image's sum sits 7 * 10 = 70 bins further on.
    EXPECT_NEAR(s[0].re, T(size.area()), Tolerance<T>::accumulated * size.area());
    EXPECT_NEAR(s[spectra.width * spectra.height].re, T(size.area()), Tolerance<T>::accumulated * size.area());
    BatchImage<T> out = makeBatch<T>(2, size);
    engine.backwardBatchFFT(spectra, size, out);
    for (const T v : hostCopy(out)) ASSERT_NEAR(v, T(1), Tolerance<T>::accumulated);
}

TYPED_TEST(GpuFourierEngineTest, PaddedBatchReadsNoImagePastTheInput)
{
    using T = TypeParam;
    CudaFourierEngine<T> engine;
    const Size image{5, 3}, size{8, 6};
    BatchImage<T> in = makeBatch<T>(4, image);
    const std::vector<T> values = testPattern<T>(in.elementCount, 7);
    upload(in, values);
    // The last batch of a call: two images left from start 2, three places.
    in.start = 2;
    BatchImage<Complex<T>> out = makeBatch<Complex<T>>(3, Size(size.width / 2 + 1, size.height));
    engine.forwardBatchFFT(in, size, out);
    const std::vector<Complex<T>> got = hostCopy(out);
    // The third place has no input image behind it, so its contents are not compared. Input image
    // 2 + k lands in output place k.
    for (std::uint64_t k = 0; k < 2; ++k) {
        const auto first = values.begin() + (2 + k) * image.area();
        const std::vector<T> one(first, first + image.area());
        expectSpectrum(got.data() + k * out.width * out.height, referenceSpectrum(one, image, size));
    }
}

TYPED_TEST(GpuFourierEngineTest, CufftFailuresBecomeStatusAndAFailedPlanIsTriedAgain)
{
    using T = TypeParam;
    CudaFourierEngine<T> engine;
    const RawImage<T> image = imageOfSamples({8, 8}, testPattern<T>(64, 8));
    this->gpu.cufft.failPlan = cufftAllocFailed;
    EXPECT_STATUS(engine.forwardFFT(image, {8, 8}), "CUDA error", "CuFFT error", cufftAllocFailed);
    // The failed plan must not be remembered as usable, or this call would run without one.
    EXPECT_NO_THROW(engine.forwardFFT(image, {8, 8}));
    this->gpu.cufft.failExec = cufftExecFailed;
    EXPECT_STATUS(engine.forwardFFT(image, {8, 8}), "CUDA error", "CuFFT error", cufftExecFailed);
    // The failed attempt is not counted, and a failed execution does not cost the engine its plan.
    EXPECT_EQ(this->gpu.cufft.plansMade, 1);
}

TYPED_TEST(GpuFourierEngineTest, AFailingDestroyInTheDestructorIsLoggedNotThrown)
{
    using T = TypeParam;
    RecordingLog log;
    ILogDelegate* previous = errorLogDelegate();
    setErrorLogDelegate(&log);
    {
        // The inner scope ends the engine's life while the recording log is still installed, so a
        // message from its destructor is caught.
        CudaFourierEngine<T> engine;
        engine.forwardFFT(imageOfSamples({8, 8}, testPattern<T>(64, 9)), {8, 8});
        // Adds a backward plan to the forward one, so the destructor has two plans to destroy.
        engine.backwardFFT(engine.forwardFFT(imageOfSamples({8, 8}, testPattern<T>(64, 9)), {8, 8}), {8, 8});
        // One of the two destroy calls will fail. The destructor has to log this, since an
        // exception leaving a destructor normally ends the program.
        this->gpu.cufft.failDestroy = cufftInvalidPlan;
    }
    // Restored before the checks, as a failing ASSERT leaves the test at once and the local log
    // would stay installed.
    setErrorLogDelegate(previous);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("CuFFT error . Status code: 1 "), std::string::npos) << log.lines[0];
    // The other plan went as usual.
    EXPECT_EQ(this->gpu.cufft.plansDestroyed, 1);
}

}  // namespace
