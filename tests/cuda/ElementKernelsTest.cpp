// The element-wise device kernels on the emulated device, through the
// launchers the GPU engines use, against loops written here.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cuda/KernelLaunchers.h"
#include "cuda/KernelTestSupport.h"
#include "interface/GpuCalls.h"
#include "interface/Status.h"
#include "support/FakeCudaRuntime.h"

namespace {

// Runs the element-wise launchers on host arrays that stand in for device memory and compares the
// results with loops or hand-worked numbers. Inputs go into Guarded buffers, a launcher runs over
// them, and the tests read back both the values and the guard zones around them. linearCases feeds
// two tests: one over real lengths and one over length zero. The device's launch counter is shared
// between tests, so they compare it with a value taken beforehand. The Gaussian tests also use the
// fake runtime's live block count to show that scratch memory is returned.
template <typename T>
class ElementKernels : public ::testing::Test {
protected:
    // Declared first, so it is built before the launchers and destroyed after them. The Gaussian
    // tests read its live block count.
    FakeCudaRuntime runtime;
    MathEngineLauncher math;
    PatchEngineLauncher patch;
    DeconvolutionEngineLauncher deconvolution;
};
TYPED_TEST_SUITE(ElementKernels, KernelTypes);

// One row: a launch over (a, b, n, out) where out holds c before it, and the
// value every element of out must hold after it.
template <typename T>
struct LinearCase {
    std::string name;
    // For the in-place kernels, out is both operand and result. A row ignores the inputs its
    // kernel does not take.
    std::function<void(const T* a, const T* b, std::uint64_t n, T* out)> launch;
    // The third argument is what out held before the launch, which an in-place kernel needs as its
    // old value.
    std::function<T(T a, T b, T c)> expected;
};

template <typename T>
std::vector<LinearCase<T>> linearCases()
{
    // The lambdas below capture these launchers by copy, so the rows stay usable after this
    // function returns.
    const MathEngineLauncher m;
    const PatchEngineLauncher p;
    // The launchers do not agree on argument order: addInplace, subtractInplace and the in-place
    // multiply take source, count, target, while divideInplace and the constant forms take the
    // target first. The lambdas hide this behind one signature, so a new row must be checked
    // against its own launcher.
    return {
        {"add", [m](const T* a, const T* b, auto n, T* o) { m.launchAddKernel(a, b, n, o); },
         [](T a, T b, T) { return a + b; }},
        {"addInplace", [m](const T* a, const T*, auto n, T* o) { m.launchAddInplaceKernel(a, n, o); },
         [](T a, T, T c) { return c + a; }},
        {"addConstInplace", [m](const T*, const T*, auto n, T* o) { m.launchAddConstInplaceKernel(o, n, T(2.5)); },
         [](T, T, T c) { return c + T(2.5); }},
        {"subtractInplace", [m](const T* a, const T*, auto n, T* o) { m.launchSubtractInplaceKernel(a, n, o); },
         [](T a, T, T c) { return c - a; }},
        {"multiply", [m](const T* a, const T* b, auto n, T* o) { m.launchMultiplyKernel(a, b, n, o); },
         [](T a, T b, T) { return a * b; }},
        {"multiplyInplace", [m](const T* a, const T*, auto n, T* o) { m.launchMultiplyKernel(a, n, o); },
         [](T a, T, T c) { return c * a; }},
        {"multiplyConstInplace",
         [m](const T*, const T*, auto n, T* o) { m.launchMultiplyConstInplaceKernel(o, n, T(3)); },
         [](T, T, T c) { return c * T(3); }},
        {"divideInplace", [m](const T* a, const T*, auto n, T* o) { m.launchDivideInplaceKernel(o, n, a); },
         [](T a, T, T c) { return c / a; }},
        {"divideConstInplace", [m](const T*, const T*, auto n, T* o) { m.launchDivideConstInplaceKernel(o, n, T(3)); },
         [](T, T, T c) { return c / T(3); }},
        {"invertInplace", [m](const T*, const T*, auto n, T* o) { m.launchInvertInplaceKernel(o, n); },
         [](T, T, T c) { return T(1) / c; }},
        {"exp", [m](const T*, const T*, auto n, T* o) { m.launchExpKernel(o, n); },
         [](T, T, T c) { return std::exp(c); }},
        {"logN", [m](const T* a, const T*, auto n, T* o) { m.launchLogNKernel(a, n, o); },
         [](T a, T, T) { return std::log(a); }},
        {"copy", [p](const T* a, const T*, auto n, T* o) { p.launchCopyKernel(a, n, o); }, [](T a, T, T) { return a; }},
        {"initialize", [](const T*, const T*, auto n, T* o) { launchInitializeKernel(o, n, T(1.5)); },
         [](T, T, T) { return T(1.5); }},
    };
}

// 257 leaves one thread of a second block with work; the other 255 and the
// guards must stay untouched.
TYPED_TEST(ElementKernels, LinearKernelsMatchTheirLoopsOverEveryElement)
{
    using T = TypeParam;
    for (const std::size_t n : {std::size_t{1}, std::size_t{257}}) {
        std::vector<T> a(n), b(n), c(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The values stay positive and non-zero: a runs from 1 to 1.75, b from 1 to 2, and c
            // is 0.5, 1.5 or 2.5. Division, inversion and logarithm therefore stay finite. The
            // periods 7, 5 and 3 share no factor, so a combination comes back only after 105
            // elements and a shifted read shows up.
            a[i] = T(1) + T(i % 7) / T(8);
            b[i] = T(2) - T(i % 5) / T(4);
            c[i] = T(0.5) + T(i % 3);
        }
        for (const auto& row : linearCases<T>()) {
            SCOPED_TRACE(row.name + " n=" + std::to_string(n));
            // Built anew for each row, because an in-place kernel must start from c and not from
            // the previous row's output.
            Guarded<T> ga(a), gb(b), out(c);
            row.launch(ga.data(), gb.data(), n, out.data());
            // The comparison is exact, also for exp and log, so a kernel has to do the same
            // arithmetic in T as its reference.
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], row.expected(a[i], b[i], c[i])) << "element " << i;
            EXPECT_TRUE(out.guardsIntact());
            // A source operand must come out of the launch unchanged.
            EXPECT_EQ(ga.values(), a);
        }
    }
}

TYPED_TEST(ElementKernels, EmptyLinearLaunchesRunNothingAndReportNothing)
{
    using T = TypeParam;
    // Taken before the loop because the counter is static and already holds the launches of
    // earlier tests.
    const int before = EmulatedCudaDevice::launches();
    for (const auto& row : linearCases<T>()) {
        SCOPED_TRACE(row.name);
        // The buffers hold one element although the count passed is 0, so a kernel that ran anyway
        // would turn the 4 into something else for most rows.
        Guarded<T> a(1, T(1)), out(1, T(4));
        EXPECT_NO_THROW(row.launch(a.data(), a.data(), 0, out.data()));
        EXPECT_EQ(out[0], T(4));
    }
    EXPECT_EQ(EmulatedCudaDevice::launches(), before);
}

TYPED_TEST(ElementKernels, SubtractInplaceTakesTheFirstArgumentFromTheThird)
{
    using T = TypeParam;
    // 5 - 1 = 4 and 5 - 2 = 3. With the operands swapped the results would be -4 and -3.
    Guarded<T> src({1, 2}), inout({5, 5});
    this->math.launchSubtractInplaceKernel(src.data(), 2, inout.data());
    EXPECT_EQ(inout.values(), (std::vector<T>{4, 3}));
}

TYPED_TEST(ElementKernels, ComplexProductsAndConjugatedProducts)
{
    using T = TypeParam;
    using C = Complex<T>;
    struct Row {
        // conjugated is inout times the conjugate of src, not the conjugate of inout times src.
        C src, inout, product, conjugated;
    };
    // The second row settles which factor is conjugated: (1+2i)(3+i) = 3 + i + 6i - 2 = 1 + 7i,
    // whereas conjugating inout instead would give 1 - 7i. The first row gives 1 either way.
    const std::vector<Row> rows = {
        {{0, 1}, {0, 1}, {-1, 0}, {1, 0}},  // i·i and i·conj(i)
        {{3, -1}, {1, 2}, {5, 5}, {1, 7}},  // (1+2i)(3−i), (1+2i)(3+i)
    };
    for (const bool conjugated : {false, true}) {
        // Refilled on both passes, since the launch writes its products over inout.
        std::vector<C> src, inout;
        for (const Row& r : rows) {
            src.push_back(r.src);
            inout.push_back(r.inout);
        }
        inout.push_back({9, 9});  // past n: untouched
        if (conjugated)
            this->math.launchMultiplyConjugatedKernel(src.data(), rows.size(), inout.data());
        else
            this->math.launchMultiplyKernel(src.data(), rows.size(), inout.data());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const C want = conjugated ? rows[i].conjugated : rows[i].product;
            EXPECT_EQ(inout[i].re, want.re) << i << (conjugated ? " conjugated" : "");
            EXPECT_EQ(inout[i].im, want.im) << i << (conjugated ? " conjugated" : "");
        }
        EXPECT_EQ(inout.back().re, T(9));
    }
}

// Both region forms of the addition and the 2-D copy: a 17 x 3 region of a
// 20-wide image into a 19-wide one, nothing outside the region written.
TYPED_TEST(ElementKernels, RegionKernelsTouchOnlyTheirRegion)
{
    using T = TypeParam;
    // The two strides differ so that swapping them is noticed. The last region element, x = 16 and
    // y = 2, is source index 2 * 20 + 16 = 56 and target index 2 * 19 + 16 = 54. Two target
    // columns and the fourth row lie outside the region.
    const std::size_t rows = 3, cols = 17, srcStride = 20, dstStride = 19, dstRows = 4;
    std::vector<T> src(srcStride * rows), dst(dstStride * dstRows);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = T(i);
    // Source values run from 0 to 59 and target values from 1000 to 1075, so a copied, an added
    // and an untouched element are easy to tell apart.
    for (std::size_t i = 0; i < dst.size(); ++i) dst[i] = T(1000 + i);
    const MathEngineLauncher m;
    const PatchEngineLauncher p;
    struct Row {
        const char* name;
        std::function<void(const T*, T*)> launch;
        bool adds;
    };
    const std::vector<Row> table = {
        {"add", [&](const T* s, T* d) { m.launchAddKernel(s, srcStride, dstStride, rows, cols, d); }, true},
        {"addInplace", [&](const T* s, T* d) { m.launchAddInplaceKernel(s, srcStride, dstStride, rows, cols, d); },
         true},
        {"copy", [&](const T* s, T* d) { p.launchCopyKernel(s, srcStride, dstStride, rows, cols, d); }, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        Guarded<T> out(dst);
        row.launch(src.data(), out.data());
        for (std::size_t y = 0; y < dstRows; ++y)
            for (std::size_t x = 0; x < dstStride; ++x) {
                const T before = dst[y * dstStride + x];
                T want = before;
                // Outside the region the expected value stays the old one, which covers the stride
                // padding and the extra row.
                if (x < cols && y < rows) want = row.adds ? before + src[y * srcStride + x] : src[y * srcStride + x];
                ASSERT_EQ(out[y * dstStride + x], want) << x << "," << y;
            }
        EXPECT_TRUE(out.guardsIntact());
        // No rows or no columns: nothing launched, nothing written.
        Guarded<T> untouched(dst);
        // One call has zero rows and the other zero columns, as either alone must be enough to
        // stop the launch.
        EXPECT_NO_THROW(m.launchAddKernel(src.data(), srcStride, dstStride, 0, cols, untouched.data()));
        EXPECT_NO_THROW(p.launchCopyKernel(src.data(), srcStride, dstStride, rows, 0, untouched.data()));
        EXPECT_EQ(untouched.values(), dst);
    }
}

TYPED_TEST(ElementKernels, MasksCompareEachElementWithTheValue)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct Row {
        int kind;
        std::vector<T> ordered;  // for (1, 2, 3) against 2
        T onNaN;
    };
    // Read from the expected triples, kinds 0 to 5 are less, less or equal, equal, not equal,
    // greater or equal, and greater. For kind 1 against 2, the elements 1, 2, 3 give 1, 1, 0.
    const std::vector<Row> rows = {
        {0, {1, 0, 0}, 0}, {1, {1, 1, 0}, 0}, {2, {0, 1, 0}, 0},
        {3, {1, 0, 1}, 1}, {4, {0, 1, 1}, 0}, {5, {0, 0, 1}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind));
        // The target starts at 5, which is neither mask value, so an element the kernel skipped
        // would stand out.
        Guarded<T> src({1, 2, 3, nan}), dst(4, T(5));
        launchMaskKernel(src.data(), 4, T(2), row.kind, dst.data());
        const std::vector<T> got = dst.values();
        EXPECT_EQ(std::vector<T>(got.begin(), got.begin() + 3), row.ordered);
        EXPECT_EQ(dst[3], row.onNaN);
        EXPECT_TRUE(dst.guardsIntact());
        // A NaN value: every ordered comparison is false, "not equal" true.
        Guarded<T> againstNaN(3, T(5));
        launchMaskKernel(src.data(), 3, nan, row.kind, againstNaN.data());
        EXPECT_EQ(againstNaN.values(), std::vector<T>(3, row.kind == 3 ? T(1) : T(0)));
    }
    const int before = EmulatedCudaDevice::launches();
    // These are the nearest kinds outside 0 to 5. The launcher returns quietly and leaves the
    // target alone, while the mask engine's compare refuses the same kinds with a Status.
    for (const int kind : {6, -1}) {
        Guarded<T> src({1, 2, 3}), dst(3, T(5));
        EXPECT_NO_THROW(launchMaskKernel(src.data(), 3, T(2), kind, dst.data()));
        EXPECT_EQ(dst.values(), std::vector<T>(3, T(5))) << "kind " << kind;
    }
    EXPECT_EQ(EmulatedCudaDevice::launches(), before);
}

TYPED_TEST(ElementKernels, DeconvolutionStepsByHand)
{
    using T = TypeParam;
    // The step computes x + alpha * (x - xPrev), floored at zero, and then xPrev takes the old x.
    // For (1, 2, 0.5) that is 2 + 0.5 * 1 = 2.5; for (2, 1, 2) it is 1 - 2 = -1, which becomes 0.
    struct Step {
        T xPrev, x, alpha, newX, newPrev;
    };
    // (2, 1, 2): the step goes below zero and is floored.
    for (const Step& s : {Step{2, 1, 2, 0, 1}, Step{1, 2, T(0.5), T(2.5), 2}}) {
        Guarded<T> xPrev(1, s.xPrev), x(1, s.x);
        this->deconvolution.launchLucyRichardsonIterativeStepKernel(xPrev.data(), x.data(), 1, s.alpha);
        EXPECT_EQ(x[0], s.newX);
        EXPECT_EQ(xPrev[0], s.newPrev);
        EXPECT_TRUE(x.guardsIntact() && xPrev.guardsIntact());
    }
    // A NaN step is kept, not floored.
    Guarded<T> xPrev(1, T(1)), x(1, std::numeric_limits<T>::quiet_NaN());
    this->deconvolution.launchLucyRichardsonIterativeStepKernel(xPrev.data(), x.data(), 1, T(1));
    EXPECT_TRUE(std::isnan(x[0]));

    // Both buffers are written: prior goes from 1 to 3, and image from 6 to 2, which is the old
    // image divided by the new prior.
    Guarded<T> prior(1, T(1)), image(1, T(6));
    this->deconvolution.launchGradTvPriorKernel(prior.data(), image.data(), 1, T(2));
    EXPECT_EQ(prior[0], T(3));
    EXPECT_EQ(image[0], T(2));
}

TYPED_TEST(ElementKernels, GaussianIsNormalisedAroundItsCentre)
{
    using T = TypeParam;
    // A single weight must become 1 whatever the exponent factor is, because it is divided by
    // itself.
    Guarded<T> one(1, T(0));
    launchGaussianKernel(1, T(-0.5), one.data());
    EXPECT_EQ(one[0], T(1));

    Guarded<T> three(9, T(0));
    launchGaussianKernel(3, T(-0.5), three.data());
    // The factor -0.5 multiplies the squared distance from the centre, which is 1 for an edge cell
    // and 2 for a corner. The weights sum to about 4.898, giving roughly 0.204 at the centre,
    // 0.124 at an edge and 0.075 at a corner.
    const double centre = 1 / (1 + 4 * std::exp(-0.5) + 4 * std::exp(-1.0));
    const double edge = std::exp(-0.5) * centre, corner = std::exp(-1.0) * centre;
    const std::vector<double> want = {corner, edge, corner, edge, centre, edge, corner, edge, corner};
    const double tolerance = std::is_same_v<T, float> ? 1e-6 : 1e-14;
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(three[i], want[i], tolerance) << i;
    EXPECT_TRUE(three.guardsIntact());
    // The sum's buffer is freed again.
    EXPECT_EQ(this->runtime.liveBlocks(), 0u);
}

TYPED_TEST(ElementKernels, FailedGaussianLaunchFreesItsSumAndReports)
{
    using T = TypeParam;
    Guarded<T> out(9, T(4));
    // Makes the next launch return 98. The sum's buffer then has to be released on the way out of
    // the exception, and the target must keep its 4s.
    EmulatedCudaDevice::failNextLaunch(98);
    EXPECT_THROW(launchGaussianKernel(3, T(-0.5), out.data()), Status);
    EXPECT_EQ(out.values(), std::vector<T>(9, T(4)));
    EXPECT_EQ(this->runtime.liveBlocks(), 0u);
}

// Pair k = row * cols + col holds (col, row), as the patch kernels read it,
// from the launcher and from the platform's fill alike.
TEST(IndexTable, HoldsColumnAndRowOfEachWindow)
{
    FakeCudaRuntime runtime;
    // Three columns and two rows give six pairs, hence twelve numbers. Pair k = 5 is row 1, column
    // 2 and is stored as (2, 1).
    const std::vector<std::uint64_t> want = {0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 2, 1};
    Guarded<std::uint64_t> launched(12, 99), filled(12, 99);
    launchInitializeIndexesKernel(launched.data(), 3, 2);
    EXPECT_EQ(launched.values(), want);
    EXPECT_TRUE(launched.guardsIntact());
    // The platform call reports through its return value, with 0 for success, unlike the launcher
    // above.
    EXPECT_EQ(gpuFillIndexes(filled.data(), 3, 2), 0);
    EXPECT_EQ(filled.values(), want);
    EXPECT_TRUE(filled.guardsIntact());
}

}  // namespace
