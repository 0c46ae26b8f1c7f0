// Lucy-Richardson on the overlap-add operator: what it refuses before any
// work, and that it leaves the shared operator's products alone while it runs.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "calculation/olamat/OverlapAddMatrix.h"
#include "support/CpuEngineSet.h"
#include "support/DeblurScene.h"
#include "support/StatusMatchers.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
class LucyRichardsonDeconvolutionTest : public ::testing::Test {
protected:
    CpuEngineSet<T> set;

    OverlapAddMatrix<T> makeOperator(const Size& imageSize, const Size& grid, std::size_t psf = 9)
    {
        const Windows<T> windows(&set.delegate, imageSize, grid, 1, 0.5);
        return OverlapAddMatrix<T>(&set.delegate, ImageGrid<T>(imageOfKernel<T>(shakeKernel(psf)), grid), 1, 1, windows,
                                   nullptr, RawImage<T>(), false);
    }
    static RawImage<T> photoImage(const Size& size)
    {
        return imageOfPhoto<T>(cropOf(loadPhoto("coins.png"), 120, 70, size.width, size.height));
    }
    // Largest difference relative to the largest magnitude of `expected`.
    static double relativeDifference(const RawImage<T>& got, const RawImage<T>& expected)
    {
        if (got.size() != expected.size()) return std::numeric_limits<double>::infinity();
        double largest = 0, difference = 0;
        for (std::size_t i = 0; i < expected.size().area(); ++i) {
            largest = std::max(largest, std::abs(double(expected.data()[i])));
            difference = std::max(difference, std::abs(double(got.data()[i]) - double(expected.data()[i])));
        }
        return difference / largest;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LucyRichardsonDeconvolutionTest, Precisions);

// An observation of another size than the operator's image would be read past
// its end (smaller) or written past the work images (larger).
TYPED_TEST(LucyRichardsonDeconvolutionTest, RefusesAnObservationOfAnotherSize)
{
    using T = TypeParam;
    const Size image{48, 40};
    OverlapAddMatrix<T> op = this->makeOperator(image, {2, 2});
    for (const Size& size : {Size{47, 40}, Size{48, 39}, Size{24, 20}, Size{49, 40}, Size{48, 41}, Size{96, 80}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const RawImage<T> observed(size, T(0.5));
        EXPECT_STATUS(op.lucyRichardsonDeconvolution(observed, false, T(0), 3), "Size mismatch",
                      "lucyRichardsonDeconvolution: observation must have the operator's image size", 0);
    }
    // The operator's own size still runs.
    const RawImage<T> result = op.lucyRichardsonDeconvolution(RawImage<T>(image, T(0.5)), false, T(0), 2);
    EXPECT_EQ(result.size(), image);
}

// An infinite weight would turn the image into NaN and then black.
TYPED_TEST(LucyRichardsonDeconvolutionTest, RefusesNonFiniteWeights)
{
    using T = TypeParam;
    const Size image{48, 40};
    OverlapAddMatrix<T> op = this->makeOperator(image, {2, 2});
    const RawImage<T> observed = this->photoImage(image);
    for (const T weight : {std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
                           std::numeric_limits<T>::quiet_NaN()}) {
        SCOPED_TRACE(weight);
        EXPECT_STATUS(op.lucyRichardsonDeconvolution(observed, false, weight, 3), "Incorrect configuration parameters",
                      "lucyRichardsonDeconvolution: weight must be a finite number", 0);
    }
}

// Products may run on other threads while the deconvolution runs on the same
// operator: every one of them is A x, never A^T x, and the operator ends as
// it started.
TYPED_TEST(LucyRichardsonDeconvolutionTest, ConcurrentProductsStayUntransposed)
{
    using T = TypeParam;
    const Size image{96, 80};
    OverlapAddMatrix<T> op = this->makeOperator(image, {3, 3}, 11);
    const RawImage<T> observed = op.mtimes(this->photoImage(image));
    const RawImage<T> x = this->photoImage(image);
    const RawImage<T> ax = op.mtimes(x);
    op.transpose();
    const RawImage<T> atx = op.mtimes(x);
    op.transpose();
    const double tolerance = std::is_same_v<T, float> ? 1e-4 : 1e-10;
    ASSERT_GT(this->relativeDifference(atx, ax), 100 * tolerance) << "the kernel must not be symmetric";

    std::atomic<bool> done{false};
    RawImage<T> deconvolved;
    std::thread deconvolution([&] {
        this->set.publish();
        deconvolved = op.lucyRichardsonDeconvolution(observed, false, T(0), 8);
        done = true;
    });
    constexpr int callers = 2;
    std::vector<int> products(callers, 0), wrong(callers, 0);
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c)
        threads.emplace_back([&, c] {
            this->set.publish();
            // At least a few products, and on until the deconvolution ends.
            while (products[c] < 4 || !done) {
                if (this->relativeDifference(op.mtimes(x), ax) > tolerance) ++wrong[c];
                ++products[c];
            }
        });
    deconvolution.join();
    for (auto& t : threads) t.join();

    for (int c = 0; c < callers; ++c) EXPECT_EQ(wrong[c], 0) << "of " << products[c] << " products";
    EXPECT_FALSE(op.isTransposed());
    EXPECT_EQ(deconvolved.size(), image);
    EXPECT_LT(this->relativeDifference(op.mtimes(x), ax), tolerance);
}
}  // namespace

namespace {

// Keeps what each device upload was given, as the GPU engine copies it then.
template <typename T>
class UploadRecorder : public IPPOlamatEngine<T> {
public:
    using IPPOlamatEngine<T>::IPPOlamatEngine;
    std::vector<std::vector<T>> uploads;
    void uploadPsfArray(ImageGrid<T>& psfs, bool fromHost) override
    {
        if (fromHost) return;
        std::vector<T> values;
        for (const RawImage<T>& psf : psfs.kernels)
            values.insert(values.end(), psf.data(), psf.data() + psf.size().area());
        uploads.push_back(values);
    }
};

// The support operator's array is uploaded once both thresholds are done: a
// negative tap is 1 in it, as on the host.
TYPED_TEST(LucyRichardsonDeconvolutionTest, TheSupportIsUploadedFinished)
{
    using T = TypeParam;
    UploadRecorder<T> recorder(&this->set.delegate);
    this->set.delegate.olamat = &recorder;
    const Size image{48, 40};
    RawImage<T> kernel = imageOfKernel<T>(shakeKernel(9));
    kernel.data()[0] = T(-0.05);
    const Windows<T> windows(&this->set.delegate, image, {2, 2}, 1, 0.5);
    OverlapAddMatrix<T> op(&this->set.delegate, ImageGrid<T>(kernel, Size{2, 2}), 1, 1, windows, nullptr, RawImage<T>(),
                           false);
    op.lucyRichardsonDeconvolution(this->photoImage(image), false, T(0), 1);
    ASSERT_EQ(recorder.uploads.size(), 1u);
    for (const T v : recorder.uploads[0]) ASSERT_TRUE(v == T(0) || v == T(1)) << v;
}

}  // namespace
