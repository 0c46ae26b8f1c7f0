/*
 * Pins down how SmartImage wraps pixels and a flag, and how its expressions reach the engines.
 * Copies share pixels; some operations write into them and others return new images, so many
 * checks compare data pointers as well as values. The flag is set by transposed() and makes a
 * complex right operand count as conjugated. Engines come from the set bound to the current thread
 * through EngineSetBinding, with the fixture's set as the default, so the first and last tests
 * swap bindings within a scope and rely on the earlier one coming back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Counts products, to see which engine set an expression ran on.
template <typename T>
class CountingMathEngine : public IPPMathEngine<T> {
public:
    // Atomic because the tile workers multiply concurrently in the last test.
    std::atomic<int> products{0};
    RawImage<T> multiply(const RawImage<T>& a, const RawImage<T>& b) override
    {
        ++products;
        return IPPMathEngine<T>::multiply(a, b);
    }
};

template <typename T>
struct SmartImageTest : ::testing::Test {
    // Keeps a usable set bound while a test runs, which is why most tests create no binding of
    // their own.
    CpuEngineSet<T> engines;
    static constexpr double tolerance = std::is_same_v<T, float> ? 1e-5 : 1e-12;

    // The number of values has to match the area of the size: the copy runs over the whole vector
    // without a check.
    static RawImage<T> image(const Size& size, std::vector<T> values)
    {
        RawImage<T> result(size);
        std::copy(values.begin(), values.end(), result.data());
        return result;
    }
    static RawImage<Complex<T>> complexImage(const Size& size, std::vector<Complex<T>> values)
    {
        RawImage<Complex<T>> result(size);
        std::copy(values.begin(), values.end(), result.data());
        return result;
    }
    // Returns a snapshot in row order, so later in-place changes do not alter it. It reads area()
    // consecutive samples and therefore expects rows without gaps.
    static std::vector<T> values(const SmartImage<T>& s)
    {
        return std::vector<T>(s.imageRef().data(), s.imageRef().data() + s.size().area());
    }
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SmartImageTest, Types);

TYPED_TEST(SmartImageTest, MissingEnginesAreRefusedBeforeAnyCall)
{
    using T = TypeParam;
    const RawImage<T> pixels(Size{2, 2}, T(1));
    const char* title = "Calculation error occurred";
    const char* message = "Calculation delegate was not set for SmartImage";
    {
        // Hides the fixture's set until the end of this block.
        const EngineSetBinding<T> none(nullptr);
        SmartImage<T> empty;  // no check
        EXPECT_FALSE(empty.flag);
        EXPECT_STATUS(SmartImage<T>::checkDelegate(), title, message, 0);
        EXPECT_STATUS(SmartImage<T>{pixels}, title, message, 0);
        // Complex images look at the binding of their real precision, so one null binding disables
        // both element types.
        EXPECT_STATUS(SmartImage<Complex<T>>::checkDelegate(), title, message, 0);
    }

    // Each of the nine engines counts, for both element types of the precision.
    using D = StubStepsDelegate<T>;
    const std::vector<void (*)(D&)> clearOne{
        [](D& d) { d.math = nullptr; },  [](D& d) { d.fourier = nullptr; }, [](D& d) { d.resize = nullptr; },
        [](D& d) { d.patch = nullptr; }, [](D& d) { d.mask = nullptr; },    [](D& d) { d.misc = nullptr; },
        [](D& d) { d.sort = nullptr; },  [](D& d) { d.image = nullptr; },   [](D& d) { d.filter = nullptr; }};
    for (auto clear : clearOne) {
        // A fresh copy each time leaves exactly one slot null per round and the fixture's own
        // delegate complete.
        D partial = this->engines.delegate;
        clear(partial);
        // Declared after partial, so it is undone before the delegate it points to goes away.
        const EngineSetBinding<T> bound(&partial);
        EXPECT_STATUS(SmartImage<T>::checkDelegate(), title, message, 0);
        EXPECT_STATUS(SmartImage<Complex<T>>::checkDelegate(), title, message, 0);
    }
    // Passes only if each binding above has restored the one before it.
    EXPECT_NO_THROW(SmartImage<T>::checkDelegate());
}

TYPED_TEST(SmartImageTest, CopiesSharePixelsAndTransposedOnlySetsTheFlag)
{
    using T = TypeParam;
    const RawImage<T> pixels = this->image({2, 1}, {1, 2});
    const SmartImage<T> a(pixels);
    EXPECT_FALSE(a.flag);
    EXPECT_EQ(a.imageRef().data(), pixels.data());
    const SmartImage<T> t = a.transposed();
    EXPECT_TRUE(t.flag);
    // The flag is set, not toggled: a second transposed() does not clear it.
    EXPECT_TRUE(t.transposed().flag);
    EXPECT_FALSE(a.flag);
    const SmartImage<T> copy = t;
    EXPECT_TRUE(copy.flag);
    EXPECT_EQ(copy.image().data(), pixels.data());
    EXPECT_EQ(copy.size(), (Size{2, 1}));
}

TYPED_TEST(SmartImageTest, RealArithmetic)
{
    using T = TypeParam;
    const SmartImage<T> a(this->image({3, 1}, {1, 4, 9}));
    const SmartImage<T> b(this->image({3, 1}, {2, 2, 3}));
    EXPECT_EQ(this->values(a + b), (std::vector<T>{3, 6, 12}));
    EXPECT_EQ(this->values(a - b), (std::vector<T>{-1, 2, 6}));
    EXPECT_EQ(this->values(a * b), (std::vector<T>{2, 8, 27}));
    EXPECT_EQ(this->values(a * T(2)), (std::vector<T>{2, 8, 18}));
    EXPECT_EQ(this->values(a.sqr()), (std::vector<T>{1, 16, 81}));
    EXPECT_EQ(this->values(a.sqrt()), (std::vector<T>{1, 2, 3}));
    EXPECT_EQ(this->values(a), (std::vector<T>{1, 4, 9})) << "operands stay unchanged";

    // A flagged left operand is not looked at; new results have the flag clear.
    const SmartImage<T> product = a.transposed() * b;
    EXPECT_FALSE(product.flag);
    EXPECT_EQ(this->values(product), (std::vector<T>{2, 8, 27}));
    // The real conjugate product is refused by the math engine.
    EXPECT_STATUS(a * b.transposed(), "Not supported", "multiplyConjugated: Real image is not supported", 0);

    SmartImage<T> c(this->image({3, 1}, {1, 2, 3}));
    // Kept to prove that the five compound steps below write into the same buffer.
    const T* pixels = c.imageRef().data();
    c += b;
    c -= SmartImage<T>(this->image({3, 1}, {1, 1, 1}));
    c *= b;
    c += T(1);
    c.scale(T(0.5));
    EXPECT_EQ(c.imageRef().data(), pixels) << "in place";
    // First sample: 1 + 2 - 1 = 2, times 2 is 4, plus 1 is 5, halved is 2.5. Third: 3 + 3 - 1 = 5,
    // times 3 is 15, plus 1 is 16, halved is 8.
    EXPECT_EQ(this->values(c), (std::vector<T>{2.5, 3.5, 8}));
    divideFlaggedImage(c, SmartImage<T>(this->image({3, 1}, {0.5, 3.5, 16})));
    EXPECT_EQ(this->values(c), (std::vector<T>{5, 1, 0.5}));

    SmartImage<T> flagged = SmartImage<T>(this->image({2, 1}, {2, 4})).transposed();
    // Works in place and also returns the object: the reciprocals 0.5 and 0.25 are read back from
    // flagged itself.
    const SmartImage<T> inverted = flagged.invert();
    EXPECT_TRUE(inverted.flag) << "a copy of the object keeps its flag";
    EXPECT_EQ(this->values(flagged), (std::vector<T>{0.5, 0.25}));

    SmartImage<T> e(this->image({2, 1}, {0, 1}));
    e.expInplace();
    EXPECT_NEAR(this->values(e)[1], std::exp(1.0), this->tolerance * 3);
    EXPECT_NEAR(this->values(logFlaggedImage(e))[1], 1.0, this->tolerance);
    EXPECT_NEAR(this->values(SmartImage<T>(this->image({1, 1}, {0})).cos())[0], 1.0, this->tolerance);
    EXPECT_EQ(SmartImage<T>(this->image({3, 1}, {-5, 3, 4})).max(), T(4));
    // Picks the sample with the largest absolute value but returns it with its sign, hence -5 and
    // not 5 or 4.
    EXPECT_EQ(SmartImage<T>(this->image({3, 1}, {-5, 3, 4})).maxMagnitude(), T(-5));
}

TYPED_TEST(SmartImageTest, PadCutAndAddPatch)
{
    using T = TypeParam;
    const SmartImage<T> a(this->image({2, 2}, {1, 2, 3, 4}));
    // The first argument is the new size, the second the position of the old top-left sample. Rows
    // 1 and 2 become 0 1 2 0 and 0 3 4 0, and the rest is zero.
    const SmartImage<T> padded = a.pad({4, 3}, {1, 1});
    EXPECT_EQ(this->values(padded), (std::vector<T>{0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0}));
    // Cutting keeps the top-left corner, here two padding zeros.
    EXPECT_EQ(this->values(padded.cut({2, 1})), (std::vector<T>{0, 0}));
    EXPECT_EQ(this->values(a.cut({1, 2})), (std::vector<T>{1, 3}));
    EXPECT_EQ(this->values(a.padReplicate({1, 0}, 2)).size(), 6u);

    SmartImage<T> target = SmartImage<T>(RawImage<T>(Size{3, 3}, T(0))).transposed();
    // The patch starts at column 2, row 1 of a 3 x 3 image, so only its first column fits: 1 lands
    // at index 5 and 3 at index 8, while 2 and 4 fall outside. The result shares the target's
    // pixels but not its flag.
    const SmartImage<T> view = target.addPatch({2, 1}, a);
    EXPECT_FALSE(view.flag);
    EXPECT_EQ(view.imageRef().data(), target.imageRef().data());
    // Only the part inside the image is added.
    EXPECT_EQ(this->values(target), (std::vector<T>{0, 0, 0, 0, 0, 1, 0, 0, 3}));
}

TYPED_TEST(SmartImageTest, InPlaceOperationsReturnViewsOrCopies)
{
    using T = TypeParam;
    // threshold and thresholdToValue: in place, a view with the flag clear.
    SmartImage<T> a = SmartImage<T>(this->image({4, 1}, {-2, 1, 5, 3})).transposed();
    const T* pixels = a.imageRef().data();
    // Mode 1 raises samples below the limit to it: -2 becomes 0 and the others stay.
    const SmartImage<T> view = a.threshold(T(0), 1);
    EXPECT_FALSE(view.flag);
    EXPECT_EQ(view.imageRef().data(), pixels);
    EXPECT_EQ(this->values(a), (std::vector<T>{0, 1, 5, 3}));
    // Mode 2 acts on samples above the limit: 5 exceeds 4 and is replaced by -1, while 3 stays.
    a.thresholdToValue(T(4), 2, T(-1));
    EXPECT_EQ(this->values(a), (std::vector<T>{0, 1, -1, 3}));

    // gaussianBlur and dilate: in place, a copy that keeps the flag.
    SmartImage<T> b = SmartImage<T>(this->image({3, 3}, {0, 0, 0, 0, 9, 0, 0, 0, 0})).transposed();
    const SmartImage<T> blurred = b.gaussianBlur(3, T(1));
    EXPECT_TRUE(blurred.flag);
    EXPECT_EQ(blurred.imageRef().data(), b.imageRef().data());
    // Only the direction of the change is checked: the centre loses weight and the corner gains
    // some.
    EXPECT_LT(this->values(b)[4], T(9));
    EXPECT_GT(this->values(b)[0], T(0));
    SmartImage<T> c = SmartImage<T>(this->image({3, 1}, {0, 7, 0})).transposed();
    const unsigned char ones[3] = {1, 1, 1};
    const RawImage<unsigned char> element(ones, Size{3, 1}, 1);
    EXPECT_TRUE(c.dilate(element).flag);
    // A three-wide element lets the 7 reach both neighbours.
    EXPECT_EQ(this->values(c), (std::vector<T>{7, 7, 7}));

    // New images from the misc engine.
    EXPECT_EQ(this->values(makeConstantFlaggedImage<T>({2, 2}, T(3))), (std::vector<T>{3, 3, 3, 3}));
    // A shift of 1 moves samples to the right and wraps the last one to the front.
    EXPECT_EQ(this->values(SmartImage<T>(this->image({3, 1}, {1, 2, 3})).circularShift({1, 0})),
              (std::vector<T>{3, 1, 2}));
    const SmartImage<Complex<T>> z = SmartImage<T>(this->image({2, 1}, {4, 5})).toComplex();
    EXPECT_EQ(z.imageRef().data()[1].re, T(5));
    EXPECT_EQ(z.imageRef().data()[1].im, T(0));
}

TYPED_TEST(SmartImageTest, ComplexArithmeticAndTransforms)
{
    using T = TypeParam;
    using C = Complex<T>;
    const SmartImage<C> a(this->complexImage({2, 1}, {{1, 2}, {3, -1}}));
    const SmartImage<C> b(this->complexImage({2, 1}, {{0, 1}, {2, 2}}));
    // A size mismatch leaves only this lambda, not the test, but keeps the loop from reading out
    // of range. Exact comparison works because the inputs are small integers.
    auto check = [](const SmartImage<C>& s, std::vector<C> expected) {
        ASSERT_EQ(s.size().area(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(s.imageRef().data()[k].re, expected[k].re) << k;
            EXPECT_EQ(s.imageRef().data()[k].im, expected[k].im) << k;
        }
    };
    check(a * b, {{-2, 1}, {8, 4}});
    check(a * b.transposed(), {{2, -1}, {4, -8}});  // a * conj(b)
    // The flag on the left is ignored, so this equals a * b. For the first sample (1 + 2i) * i =
    // -2 + i, whereas the conjugated right operand above gives (1 + 2i) * -i = 2 - i.
    check(a.transposed() * b, {{-2, 1}, {8, 4}});
    check(a * C{2, 0}, {{2, 4}, {6, -2}});

    SmartImage<C> c(this->complexImage({2, 1}, {{1, 2}, {3, -1}}));
    c *= b.transposed();
    check(c, {{2, -1}, {4, -8}});
    c *= b;
    check(c, {{1, 2}, {24, -8}});
    // Undoes the product just before it, so the values of the first step return.
    c /= b;
    check(c, {{2, -1}, {4, -8}});
    c += a;
    c += C{1, 1};
    c.scale(C{0, 1});
    // First sample: 2 - i plus 1 + 2i is 3 + i, plus 1 + i is 4 + 2i, and times i it is -2 + 4i.
    check(c, {{-2, 4}, {8, 8}});
    const SmartImage<T> magnitude = SmartImage<C>(this->complexImage({1, 1}, {{3, 4}})).abs();
    EXPECT_EQ(magnitude.imageRef().data()[0], T(5));

    // fft at a larger size transforms the zero-extended image; ifft gives
    // exactly the requested size.
    const SmartImage<T> x(this->image({2, 2}, {1, 2, 3, 4}));
    const SmartImage<C> spectrum = x.fft({4, 3});
    // A real input needs only half of the spectrum along the width: 4 / 2 + 1 = 3 columns, with
    // all 3 rows kept.
    EXPECT_EQ(spectrum.size(), (Size{3, 3}));
    EXPECT_FALSE(spectrum.flag);
    // The size has to be passed again, since 3 columns could stem from a width of 4 or 5.
    const SmartImage<T> back = spectrum.ifft({4, 3});
    ASSERT_EQ(back.size(), (Size{4, 3}));
    const std::vector<T> expected{1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(this->values(back)[k], expected[k], this->tolerance);
    // The zero-frequency term is the plain sum 1 + 2 + 3 + 4 = 10, so the forward transform is not
    // scaled down.
    EXPECT_NEAR(spectrum.imageRef().data()[0].re, 10.0, this->tolerance);
}

// An expression runs on the engines the set bound on its thread hands out at
// that moment; the caller's binding reaches the tile workers, and a thread
// without one is refused.
TYPED_TEST(SmartImageTest, ExpressionsRunOnTheBoundSetsCurrentEngines)
{
    using T = TypeParam;
    CountingMathEngine<T> counting;
    const SmartImage<T> a(RawImage<T>(Size{2, 2}, T(2)));
    // A copy with only the math slot replaced, so the fixture's own set does not count.
    StubStepsDelegate<T> other = this->engines.delegate;
    other.math = &counting;
    {
        const EngineSetBinding<T> bound(&other);
        EXPECT_EQ(SmartImage<Complex<T>>::engines().math, &counting);
        (void)(a * a);
        EXPECT_EQ(counting.products.load(), 1);

        IPPParallelEngine<T> runner(&other);
        // The 3 x 2 grid yields six tiles with one product each, which takes the counter from 1 to
        // 7. The merge step does nothing because only the count matters.
        runner.runTilesParallel([&](const Size&, typename IParallelEngine<T>::TileCutter) { return (a * a).image(); },
                                [](const RawImage<T>&, const Size&) {}, Size{3, 2}, Size{1, 1}, Size{1, 1});
        EXPECT_EQ(counting.products.load(), 7);

        other.math = &this->engines.math;
        (void)(a * a);
        EXPECT_EQ(counting.products.load(), 7) << "a switched slot is used from the next step on";
    }
    // The fixture's set is bound again.
    other.math = &counting;
    (void)(a * a);
    // The counting engine is back in its slot, yet the count stays, because that set is no longer
    // bound.
    EXPECT_EQ(counting.products.load(), 7);

    // Bindings belong to a thread and are not inherited by a plain std::thread. The join below has
    // to come before the captured locals go out of scope.
    std::thread unbound([&] {
        EXPECT_STATUS(a * a, "Calculation error occurred", "Calculation delegate was not set for SmartImage", 0);
    });
    unbound.join();
}
}  // namespace
