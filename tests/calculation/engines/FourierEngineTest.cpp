/*
 * Tests a CPU Fourier engine in float and double, mostly against references computed here: a
 * direct sum over the framed image for the forward transform, and the framed image itself for the
 * round trip. Inputs are random images from fixed seeds. Comparisons with these references allow a
 * scaled tolerance, while repeated, grouped and concurrent transforms must match exactly. Refused
 * sizes are checked by the Status they throw. The plan cache and memory pools are reached through
 * static calls, so tests compare counts taken before and after instead of expecting fixed numbers.
 */
#include "calculation/engines/IPPFourierEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/FftwPlans.h"
#include "support/StatusMatchers.h"
#include "support/Tolerance.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Draws in double for both precisions and then converts, so a given seed and size give the float
// and double tests the same image up to rounding.
template <typename T>
RawImage<T> randomImage(const Size& size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    RawImage<T> image(size);
    for (std::size_t i = 0; i < size.area(); ++i) image.data()[i] = static_cast<T>(value(rng));
    return image;
}

// The image at (0, 0) of a zero frame, cut to the frame: what the transform sees.
template <typename T>
std::vector<double> framed(const RawImage<T>& image, const Size& frame)
{
    // Starts as all zeros, so the loops copy only the overlap and padding needs no code. A 6 x 9
    // image in a 10 x 4 frame keeps rows 0 to 3 and leaves columns 6 to 9 at zero.
    std::vector<double> out(frame.area(), 0.0);
    for (std::size_t y = 0; y < std::min(image.height(), frame.height); ++y)
        for (std::size_t x = 0; x < std::min(image.width(), frame.width); ++x)
            out[y * frame.width + x] = image.data()[y * image.width() + x];
    return out;
}

// Half spectrum by the definition, summed in long double.
std::vector<std::complex<long double>> naiveSpectrum(const std::vector<double>& x, const Size& s)
{
    // The input is real, so the columns left out are complex conjugates of those kept. A width of
    // 8 keeps 5 columns and a width of 7 keeps 4.
    std::size_t halfWidth = s.width / 2 + 1;
    std::vector<std::complex<long double>> X(halfWidth * s.height);
    const long double twoPi = 2 * std::numbers::pi_v<long double>;
    for (std::size_t v = 0; v < s.height; ++v)
        for (std::size_t k = 0; k < halfWidth; ++k) {
            std::complex<long double> sum = 0;
            for (std::size_t y = 0; y < s.height; ++y)
                for (std::size_t xx = 0; xx < s.width; ++xx) {
                    // The products are reduced by whole turns in integers, before any rounding,
                    // which keeps the angle small and precise. With width 8, k 3 and xx 5, 15 % 8
                    // leaves 7/8 of a turn in place of 15/8.
                    long double phase = -twoPi * (static_cast<long double>(k * xx % s.width) / s.width +
                                                  static_cast<long double>(v * y % s.height) / s.height);
                    sum += static_cast<long double>(x[y * s.width + xx]) * std::polar(1.0L, phase);
                }
            X[v * halfWidth + k] = sum;
        }
    return X;
}

// An upper bound for the magnitude of any spectrum element, since each is a sum of these values
// times factors of magnitude 1. The forward test scales its tolerance by it.
double sumOfMagnitudes(const std::vector<double>& x)
{
    double s = 0;
    for (double v : x) s += std::abs(v);
    return s;
}

// GoogleTest builds a new fixture, and so a new engine, for each test. The bodies compile as
// members of a class template derived from this one, which is why they must reach engine through
// this->.
template <typename T>
class FourierEngineTest : public testing::Test {
protected:
    IPPFourierEngine<T> engine;
};

using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(FourierEngineTest, Precisions);

// An input size and the frame it is transformed in, both width first. The two may differ on either
// side, in either direction.
struct TransformCase {
    Size image;
    Size fft;
};

// Own size, odd sides, one-pixel-wide and -high, factors 2, 3, 5, 7, and
// frames that pad, cut, or pad one side while cutting the other.
const std::vector<TransformCase> transformCases = {
    {{1, 1}, {1, 1}},  {{2, 2}, {2, 2}},     {{1, 7}, {1, 7}},   {{7, 1}, {7, 1}}, {{5, 3}, {5, 3}},
    {{8, 6}, {8, 6}},  {{14, 15}, {14, 15}}, {{35, 6}, {35, 6}}, {{7, 5}, {9, 8}}, {{9, 8}, {4, 3}},
    {{6, 9}, {10, 4}}, {{3, 3}, {1, 1}},     {{4, 5}, {21, 10}},
};

TYPED_TEST(FourierEngineTest, ForwardMatchesTheDefinitionOnTheFramedImage)
{
    using T = TypeParam;
    unsigned seed = 1;
    for (const auto& c : transformCases) {
        SCOPED_TRACE(std::to_string(c.image.width) + "x" + std::to_string(c.image.height) + " at " +
                     std::to_string(c.fft.width) + "x" + std::to_string(c.fft.height));
        RawImage<T> image = randomImage<T>(c.image, seed++);
        RawImage<Complex<T>> spectrum = this->engine.forwardFFT(image, c.fft);
        // Must be an ASSERT: the loop below indexes the spectrum by the reference's element count
        // and would read past the end of a smaller one.
        ASSERT_EQ(spectrum.size(), (Size{c.fft.width / 2 + 1, c.fft.height}));
        std::vector<double> x = framed(image, c.fft);
        auto expected = naiveSpectrum(x, c.fft);
        // Rounding error grows with the terms added up, not with the element itself, which may
        // cancel to nearly zero. The floor of 1.0 keeps the bound from vanishing for a tiny image
        // such as 1 x 1.
        double bound = Tolerance<T>::relative * std::max(1.0, sumOfMagnitudes(x));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_NEAR(spectrum.data()[i].re, static_cast<double>(expected[i].real()), bound) << "element " << i;
            ASSERT_NEAR(spectrum.data()[i].im, static_cast<double>(expected[i].imag()), bound) << "element " << i;
        }
    }
}

TYPED_TEST(FourierEngineTest, BackwardOfForwardGivesBackTheFramedImage)
{
    using T = TypeParam;
    std::vector<TransformCase> cases = transformCases;
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::size_t> side(1, 70);
    for (int i = 0; i < 20; ++i) {
        Size image{side(rng), side(rng)};
        // Odd rounds transform at the image's own size, and even rounds draw an independent frame
        // that may pad or cut each side.
        Size fft = i % 2 ? image : Size{side(rng), side(rng)};
        cases.push_back({image, fft});
    }
    unsigned seed = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.image.width) + "x" + std::to_string(c.image.height) + " at " +
                     std::to_string(c.fft.width) + "x" + std::to_string(c.fft.height));
        RawImage<T> image = randomImage<T>(c.image, seed++);
        // No scale factor is applied before the comparison, so this also requires that the
        // engine's backward transform undo the growth by the frame's area.
        RawImage<T> back = this->engine.backwardFFT(this->engine.forwardFFT(image, c.fft), c.fft);
        ASSERT_EQ(back.size(), c.fft);
        std::vector<double> x = framed(image, c.fft);
        double largest = 0;
        for (double v : x) largest = std::max(largest, std::abs(v));
        // The tolerance follows the largest value in the frame, as errors spread over all pixels.
        // The 1e-30 floor keeps it above zero should the framed image be all zeros.
        for (std::size_t k = 0; k < x.size(); ++k)
            ASSERT_NEAR(back.data()[k], x[k], Tolerance<T>::relative * std::max(largest, 1e-30)) << "element " << k;
    }
}

TYPED_TEST(FourierEngineTest, ConstantImageHasOnlyADcTerm)
{
    using T = TypeParam;
    for (Size s : {Size{1, 1}, Size{6, 4}, Size{7, 9}, Size{1, 12}, Size{30, 1}}) {
        RawImage<T> image(s, T(2.5));
        RawImage<Complex<T>> spectrum = this->engine.forwardFFT(image, s);
        // The forward transform is unscaled, so the first element is the plain sum of the pixels:
        // 2.5 over 6 x 4 pixels gives 60. At any other frequency the equal terms cancel.
        double dc = 2.5 * static_cast<double>(s.area());
        double bound = Tolerance<T>::relative * dc;
        EXPECT_NEAR(spectrum.data()[0].re, dc, bound);
        EXPECT_NEAR(spectrum.data()[0].im, 0.0, bound);
        for (std::size_t i = 1; i < spectrum.size().area(); ++i) {
            ASSERT_NEAR(spectrum.data()[i].re, 0.0, bound) << "element " << i;
            ASSERT_NEAR(spectrum.data()[i].im, 0.0, bound) << "element " << i;
        }
    }
}

TYPED_TEST(FourierEngineTest, SpectrumWidthIsHalfPlusOne)
{
    using T = TypeParam;
    for (std::size_t w : {1u, 2u, 3u, 8u, 9u}) {
        RawImage<T> image(Size{w, 3}, T(1));
        // An odd width and the even one below it give the same result: 8 and 9 both give 5.
        EXPECT_EQ(this->engine.forwardFFT(image, image.size()).width(), (w - w % 2) / 2 + 1) << "width " << w;
    }
}

TYPED_TEST(FourierEngineTest, ArgumentsAreLeftBitIdentical)
{
    using T = TypeParam;
    Size s{9, 6};
    RawImage<T> image = randomImage<T>(s, 7);
    // A separate copy of the elements, since a second RawImage might share the buffer and change
    // along with it. memcmp also catches changes that == would miss, such as 0 turning into -0.
    std::vector<T> imageBefore(image.data(), image.data() + s.area());
    RawImage<Complex<T>> spectrum = this->engine.forwardFFT(image, s);
    EXPECT_EQ(std::memcmp(image.data(), imageBefore.data(), s.area() * sizeof(T)), 0);

    RawImage<Complex<T>> sharer = spectrum;  // the caller's spectrum may be shared
    std::size_t n = spectrum.size().area();
    std::vector<Complex<T>> before(spectrum.data(), spectrum.data() + n);
    // FFTW's complex-to-real transforms may overwrite their input, so the engine has to keep the
    // caller's spectrum out of their reach. The second call goes through the sharer to cover both
    // handles.
    this->engine.backwardFFT(spectrum, s);
    this->engine.backwardFFT(sharer, s);
    EXPECT_EQ(std::memcmp(sharer.data(), before.data(), n * sizeof(Complex<T>)), 0);
}

// A cached plan must give exactly what the first call gave.
TYPED_TEST(FourierEngineTest, RepeatedTransformsAreBitIdenticalAndPlanOnce)
{
    using T = TypeParam;
    Size s{13, 11};
    RawImage<T> image = randomImage<T>(s, 9);
    RawImage<Complex<T>> first = this->engine.forwardFFT(image, s);
    RawImage<T> firstBack = this->engine.backwardFFT(first, s);
    // Counted after the first forward and backward calls, so plans made by them or by earlier
    // tests are already included. Only a plan added by the repeats can change the number.
    std::size_t plans = FftwPlan<T>::cachedCount();
    RawImage<Complex<T>> second = this->engine.forwardFFT(image, s);
    RawImage<T> secondBack = this->engine.backwardFFT(second, s);
    EXPECT_EQ(FftwPlan<T>::cachedCount(), plans);
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size().area() * sizeof(Complex<T>)), 0);
    EXPECT_EQ(std::memcmp(firstBack.data(), secondBack.data(), s.area() * sizeof(T)), 0);
}

// Regression: a spectrum smaller than the size asks for was read past its end.
TYPED_TEST(FourierEngineTest, BackwardRefusesASpectrumOfTheWrongSize)
{
    using T = TypeParam;
    Size s{8, 6};
    const char* message = "backwardFFT: spectrum must be size.width/2 + 1 by size.height";
    MemoryPool<T>::registerSize(s);
    MemoryPool<Complex<T>>::registerSize(Size{5, 6});
    std::size_t realUsed = MemoryPool<T>::usedCount();
    std::size_t complexUsed = MemoryPool<Complex<T>>::usedCount();
    // The right spectrum for 8 x 6 is 5 x 6. The 6 x 5 case has the same 30 elements, so a check
    // of the area alone would let it through.
    for (Size wrong : {Size{5, 5}, Size{4, 6}, Size{6, 5}, Size{6, 6}, Size{5, 7}, Size{0, 0}}) {
        RawImage<Complex<T>> spectrum(wrong);
        EXPECT_STATUS(this->engine.backwardFFT(spectrum, s), "Size mismatch", message, 0);
    }
    EXPECT_STATUS(this->engine.backwardFFT(RawImage<Complex<T>>(), s), "Size mismatch", message, 0);
    // Each wrong spectrum is gone by now, so the counts are back at their start only if the
    // refused calls kept no pooled buffer either.
    EXPECT_EQ(MemoryPool<T>::usedCount(), realUsed);
    EXPECT_EQ(MemoryPool<Complex<T>>::usedCount(), complexUsed);
    MemoryPool<T>::unregisterSize(s);
    MemoryPool<Complex<T>>::unregisterSize(Size{5, 6});
}

TYPED_TEST(FourierEngineTest, EmptyTransformSizesAreRefused)
{
    using T = TypeParam;
    RawImage<T> image(Size{4, 4}, T(1));
    EXPECT_STATUS(this->engine.forwardFFT(image, Size{0, 4}), "Unable to create FFT descriptor", "", 0);
    EXPECT_STATUS(this->engine.forwardFFT(image, Size{4, 0}), "Unable to create FFT descriptor", "", 0);
    // For a size of 0 x 0 the expected spectrum is 0 / 2 + 1 = 1 by 0. This one therefore passes
    // the size check, and the refusal comes from the descriptor step.
    RawImage<Complex<T>> spectrum(Size{1, 0});
    EXPECT_STATUS(this->engine.backwardFFT(spectrum, Size{0, 0}), "Unable to create FFT descriptor", "", 0);
}

TYPED_TEST(FourierEngineTest, BatchSlotsAreNotImplemented)
{
    using T = TypeParam;
    BatchImage<T> real;
    BatchImage<Complex<T>> spectra;
    EXPECT_STATUS(this->engine.forwardBatchFFT(real, Size{4, 4}, spectra), "Not implemented",
                  "'forwardBatchFFT' method is not implemented", 0);
    EXPECT_STATUS(this->engine.backwardBatchFFT(spectra, Size{4, 4}, real), "Not implemented",
                  "'backwardBatchFFT' method is not implemented", 0);
}

TYPED_TEST(FourierEngineTest, FftFriendlySizeRaisesEachSide)
{
    EXPECT_EQ(this->engine.fftFriendlySize(Size{1000, 1021}), (Size{1000, 1024}));
    // The sides follow different rules: 225 is raised to 234 as a width but kept as a height.
    // Swapping them would break this.
    EXPECT_EQ(this->engine.fftFriendlySize(Size{225, 225}), (Size{234, 225}));
}

// Tiles call one engine from many threads: mixed sizes at once, each thread
// planning some sizes first, must give exactly the one-thread results.
// An engine that is not the CPU one: the images go through its own forwardFFT.
template <typename T>
class OtherFourierEngine : public IFourierEngine<T> {
public:
    using Size = typename IFourierEngine<T>::Size;
    RawImage<Complex<T>> forwardFFT(const RawImage<T>& image, const Size& fftSize) override
    {
        // Counts the forward calls only, which lets the test below prove that each image went
        // through this override.
        ++calls;
        return cpu.forwardFFT(image, fftSize);
    }
    RawImage<T> backwardFFT(const RawImage<Complex<T>>& spectrum, const Size& size) override
    {
        return cpu.backwardFFT(spectrum, size);
    }
    void forwardBatchFFT(const BatchImage<T>&, const Size&, BatchImage<Complex<T>>&) override {}
    void backwardBatchFFT(const BatchImage<Complex<T>>&, const Size&, BatchImage<T>&) override {}
    Size fftFriendlySize(const Size& size) override { return size; }
    int calls = 0;

private:
    IPPFourierEngine<T> cpu;
};

// Several images transformed together get the bytes each gets alone: images
// that fill, pad and overflow the frame, in frames too small to be shared
// out, shared, and large enough to be copied on the team; another engine
// transforms them one by one.
TYPED_TEST(FourierEngineTest, TransformsTogetherGiveWhatEachGetsAlone)
{
    using T = TypeParam;
    for (const Size frame : {Size{12, 9}, Size{97, 97}, Size{400, 330}}) {
        SCOPED_TRACE(testing::Message() << frame.width << " x " << frame.height);
        const std::vector<RawImage<T>> images = {
            randomImage<T>(frame, 1), randomImage<T>(Size{frame.width - 5, frame.height - 2}, 2),
            randomImage<T>(Size{frame.width + 3, frame.height + 4}, 3), randomImage<T>(Size{1, frame.height}, 4)};
        std::vector<const RawImage<T>*> pointers;
        // The pointers refer to elements of images, which is const and so cannot reallocate while
        // they are in use.
        for (const RawImage<T>& image : images) pointers.push_back(&image);
        std::vector<RawImage<Complex<T>>> spectra = forwardFFTs<T>(&this->engine, pointers, frame);
        ASSERT_EQ(spectra.size(), images.size());
        OtherFourierEngine<T> other;
        const std::vector<RawImage<Complex<T>>> oneByOne = forwardFFTs<T>(&other, pointers, frame);
        // One call per image shows that forwardFFTs used the engine it was given and did not take
        // the shared route meant for the CPU engine.
        EXPECT_EQ(other.calls, static_cast<int>(images.size()));
        for (std::size_t i = 0; i < images.size(); ++i) {
            const RawImage<Complex<T>> alone = this->engine.forwardFFT(images[i], frame);
            ASSERT_EQ(spectra[i].size(), alone.size());
            const std::size_t bytes = alone.elementCount() * sizeof(Complex<T>);
            EXPECT_EQ(std::memcmp(spectra[i].data(), alone.data(), bytes), 0) << "image " << i;
            EXPECT_EQ(std::memcmp(oneByOne[i].data(), alone.data(), bytes), 0) << "image " << i << " one by one";
        }
    }
}

TYPED_TEST(FourierEngineTest, ConcurrentTransformsMatchOneThread)
{
    using T = TypeParam;
    const std::vector<Size> sizes = {{17, 9}, {32, 32}, {1, 40}, {45, 21}, {64, 7}, {25, 50}, {3, 3}, {60, 44}};
    std::vector<RawImage<T>> inputs;
    for (std::size_t i = 0; i < sizes.size(); ++i) inputs.push_back(randomImage<T>(sizes[i], 500 + i));

    // Runs on the worker threads, so it only reads inputs, writes to the caller's own out and
    // makes no test assertions. Size 17 x 9 is transformed at 20 x 11.
    auto roundTrip = [&](std::size_t i, std::vector<T>& out) {
        // A padded forward transform, then the inverse at the padded size.
        Size frame{sizes[i].width + 3, sizes[i].height + 2};
        RawImage<T> back = this->engine.backwardFFT(this->engine.forwardFFT(inputs[i], frame), frame);
        out.assign(back.data(), back.data() + frame.area());
    };

    constexpr int threadCount = 8;
    constexpr int rounds = 6;
    // All slots exist before the threads start, and each thread writes only under its own index t.
    // No vector of results is resized while shared, so no lock is needed.
    std::vector<std::vector<std::vector<T>>> results(threadCount, std::vector<std::vector<T>>(rounds * sizes.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r)
                for (std::size_t k = 0; k < sizes.size(); ++k) {
                    std::size_t i = (k + t) % sizes.size();  // threads start on different sizes
                    // The slot depends on the size index i and not on the visiting order k, so
                    // results line up across threads: round 2 of size 3 is slot 2 * 8 + 3 = 19.
                    roundTrip(i, results[t][r * sizes.size() + i]);
                }
        });
    // The joins must come before the comparison, both to finish the writes and to make them
    // visible to this thread.
    for (auto& thread : threads) thread.join();

    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::vector<T> expected;
        // The reference is computed after the joins, with no other thread of this test running.
        roundTrip(i, expected);
        for (int t = 0; t < threadCount; ++t)
            for (int r = 0; r < rounds; ++r)
                ASSERT_EQ(results[t][r * sizes.size() + i], expected) << "size " << i << " thread " << t;
    }
}

}  // namespace
