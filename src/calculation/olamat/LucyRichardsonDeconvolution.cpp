// Accelerated Richardson-Lucy on the operator's blur and its adjoint, with a
// camera response that clips smoothly at 1, a masked update near saturated
// estimate pixels and an optional total-variation factor.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "calculation/engines/IDeconvolutionEngine.h"
#include "calculation/engines/IFilterEngine.h"
#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IOlamatEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "calculation/olamat/CameraResponseCalculator.h"
#include "calculation/olamat/DeconvolutionSupport.h"
#include "calculation/olamat/GradientFilters.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/Shapes.h"
#include "platform/Forking.h"

using namespace deconvolution_support;

namespace {
using Size = GeneralSize<std::size_t>;

constexpr double saturationLevel = 0.9;
constexpr std::size_t blendKernelSize = 21;
constexpr double blendSigma = 3.0;
constexpr int totalVariationSteps = 255;

// The disk of radius 3 that widens the saturated estimate pixels.
RawImage<unsigned char> saturationDisk()
{
    static const unsigned char disk[49] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1,
                                           1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    return RawImage<unsigned char>(disk, Size{7, 7}, 1);
}

// The one-dimensional factor of the blend weights' Gaussian, unit sum.
template <typename T>
RawImage<T> blendFactor()
{
    RawImage<T> row(Size{blendKernelSize, 1});
    const double centre = (static_cast<double>(blendKernelSize) - 1) / 2;
    const T denominator = static_cast<T>(2 * blendSigma * blendSigma);
    T sum = 0;
    for (std::size_t i = 0; i < blendKernelSize; ++i) {
        const T d = static_cast<T>((static_cast<double>(i) - centre) * (static_cast<double>(i) - centre));
        row.data()[i] = std::exp(-d / denominator);
        sum += row.data()[i];
    }
    for (std::size_t i = 0; i < blendKernelSize; ++i) row.data()[i] /= sum;
    return row;
}

// The Gaussian of the blend weights as a row pass and a column pass of its
// one-dimensional factor: the square kernel is their product, so this is the
// same zero-bordered filter with 2 x 21 taps per pixel instead of 441.
template <typename T>
RawImage<T> blendWeights(IFilterEngine<T>* filter, const RawImage<T>& mask)
{
    const RawImage<T> row = blendFactor<T>();
    RawImage<T> column(Size{1, blendKernelSize});
    std::copy_n(row.data(), blendKernelSize, column.data());
    return filter->columnFilter(filter->rowFilter(mask, row), column);
}

// The same two passes over host images without the padded copies the
// filter engine makes: a tap that would read the zero border adds nothing,
// so it is skipped, and the other taps are summed in the engine's order.
template <typename T>
RawImage<T> hostBlendWeights(const RawImage<T>& mask)
{
    const RawImage<T> factor = blendFactor<T>();
    const T* taps = factor.data();
    const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(blendKernelSize), anchor = k / 2;
    const std::ptrdiff_t width = static_cast<std::ptrdiff_t>(mask.width());
    const std::ptrdiff_t height = static_cast<std::ptrdiff_t>(mask.height());
    const bool fork = worthForking(mask.size().area());
    RawImage<T> rows(mask.size());
    RawImage<T> result(mask.size());
    const T* in = mask.data();
    T* mid = rows.data();
    T* out = result.data();
    // out(x) = sum over m of taps[m] in(x + anchor - m), m rising.
    auto accumulate = [&](T* target, std::ptrdiff_t count, auto&& source) {
        std::fill(target, target + count, T(0));
        for (std::ptrdiff_t m = 0; m < k; ++m) source(m, target);
    };
    forIndices(height, fork, [&](std::ptrdiff_t y) {
        const T* line = in + y * width;
        accumulate(mid + y * width, width, [&](std::ptrdiff_t m, T* target) {
            const std::ptrdiff_t shift = anchor - m;
            const std::ptrdiff_t begin = std::clamp<std::ptrdiff_t>(-shift, 0, width);
            const std::ptrdiff_t end = std::clamp<std::ptrdiff_t>(width - shift, begin, width);
            const T tap = taps[m];
            for (std::ptrdiff_t x = begin; x < end; ++x) target[x] += tap * line[x + shift];
        });
    });
    forIndices(height, fork, [&](std::ptrdiff_t y) {
        accumulate(out + y * width, width, [&](std::ptrdiff_t m, T* target) {
            const std::ptrdiff_t source = y + anchor - m;
            if (source < 0 || source >= height) return;
            const T* line = mid + source * width;
            const T tap = taps[m];
            for (std::ptrdiff_t x = 0; x < width; ++x) target[x] += tap * line[x];
        });
    });
    return result;
}

// The engine set goes back to the CPU and the olamat engine drops its device
// buffers however the call ends.
template <typename T>
struct DeviceScope {
    ICalculationStepsDelegate<T>* delegate;
    ~DeviceScope()
    {
        try {
            delegate->olamatEngine()->releaseBuffers();
        } catch (...) {
        }
        try {
            delegate->setUseGpu(false);
        } catch (...) {
        }
    }
};

template <typename T>
class LucyRichardsonCorrection {
public:
    LucyRichardsonCorrection(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& observed,
                             const OverlapAddMatrix<T>& op, ITransmitter* transmitter)
        : delegate(delegate),
          observed(observed),
          op(op),
          support(supportOperator(delegate, op, transmitter))
    {
    }

    // `bright` tells whether max(Y) reaches the saturation level, when the
    // caller has found it out already; otherwise the sort engine looks.
    RawImage<T> correctionFactor(const RawImage<T>& estimate, std::optional<bool> bright = std::nullopt) const
    {
        if (!bright) bright = delegate->sortEngine()->max(estimate) >= static_cast<T>(saturationLevel);
        if (!*bright) return adjointPlusOne(weightedResidual(estimate));
        // s2 s0 + (1 - s2) t as ((s0 - t) s2) + t.
        Saturated s = saturatedTerms(estimate);
        if (RawImage<T>::useGpu == 0) {
            // The + 1 of both adjoints and the blend in one pass, over A^T s1.
            RawImage<T> r = product(s.s1, true);
            T* rv = r.data();
            const T* s0 = s.s0.data();
            const T* s2 = s.s2.data();
            const std::size_t n = r.size().area();
            forIndices(n, worthForking(n), [&](std::size_t k) {
                const T t = rv[k] + T(1);
                rv[k] = ((s0[k] + T(1)) - t) * s2[k] + t;
            });
            return r;
        }
        const SmartImage<T> t(adjointPlusOne(s.s1));
        SmartImage<T> r = SmartImage<T>(s.s0) - t;
        r *= SmartImage<T>(s.s2);
        r += t;
        return r.image();
    }

private:
    struct Saturated {
        RawImage<T> s0, s1, s2;
    };

    static OverlapAddMatrix<T> supportOperator(ICalculationStepsDelegate<T>* delegate, const OverlapAddMatrix<T>& op,
                                               ITransmitter* transmitter)
    {
        IMaskEngine<T>* mask = delegate->maskEngine();
        ImageGrid<T> grid = mask->thresholdToValuePatches(op.psfs(), T(0), 0, T(1));
        mask->thresholdToValuePatchesInplace(grid, T(0), IMaskEngine<T>::belowSide, T(1));
        // The device copy is taken of the finished support, 1 wherever a tap is non-zero.
        delegate->olamatEngine()->uploadPsfArray(grid, false);
        return OverlapAddMatrix<T>(delegate, grid, op.shape(), op.windowKind(), op.windows(), transmitter,
                                   RawImage<T>(), false);
    }

    // A v or A^T v of the untransposed A, with the operator's own cached
    // spectra; the operator is never turned, as other threads may be running
    // its products meanwhile.
    RawImage<T> product(const RawImage<T>& v, bool transposed) const { return op.mtimesOriented(v, transposed); }

    RawImage<T> adjointPlusOne(const RawImage<T>& v) const
    {
        RawImage<T> r = product(v, true);
        delegate->mathEngine()->addConstInplace(r, T(1));
        return r;
    }

    // (g / R(A Y) - 1) R'(A Y).
    RawImage<T> weightedResidual(const RawImage<T>& estimate) const
    {
        RawImage<T> blurred = product(estimate, false);
        if (RawImage<T>::useGpu == 0) {
            fusedResidual(blurred);
            return blurred;
        }
        delegate->maskEngine()->threshold(blurred, blurred, T(0), IMaskEngine<T>::belowSide);
        const CameraResponseCalculator<T> calculator(delegate, blurred);
        RawImage<T> ratio = observationRatio(calculator);
        delegate->mathEngine()->addConstInplace(ratio, T(-1));
        return calculator.weightByDerivative(ratio);
    }

    // The steps of weightedResidual in one pass over host images, in place:
    // X = max(A Y, 0), D = 1 + e^(a (X - c)), R = X - ln(D) / a,
    // (g / max(R, eps) - 1) c / D.
    void fusedResidual(RawImage<T>& blurred) const
    {
        using Response = CameraResponseCalculator<T>;
        const T c = Response::level;
        const T minusA = -Response::steepness;
        const T minusInverseA = T(-1) / Response::steepness;
        T* x = blurred.data();
        const T* g = observed.data();
        const std::size_t n = blurred.size().area();
        // Below this exponent e^e is under half an ulp of 1, so D rounds to
        // exactly 1 and ln(D) to 0: R = X and the division by D drop out
        // without changing a bit, and most pixels skip both calls.
        constexpr T negligible = -static_cast<T>(std::numeric_limits<T>::digits + 2) * T(0.6931471805599453);
        forIndices(n, worthForking(n), [&](std::size_t i) {
            const T v = x[i] < T(0) ? T(0) : x[i];
            const T e = (c - v) * minusA;
            if (e < negligible) {
                const T r = v < machineEpsilon<T> ? machineEpsilon<T> : v;
                x[i] = ((T(1) / r) * g[i] + T(-1)) * c;
                return;
            }
            const T d = std::exp(e) + T(1);
            T r = std::log(d) * minusInverseA + v;
            if (r < machineEpsilon<T>) r = machineEpsilon<T>;
            x[i] = ((T(1) / r) * g[i] + T(-1)) * c / d;
        });
    }

    // g / max(R(X), eps).
    RawImage<T> observationRatio(const CameraResponseCalculator<T>& calculator) const
    {
        IMathEngine<T>* math = delegate->mathEngine();
        RawImage<T> r = calculator.response();
        delegate->maskEngine()->threshold(r, r, machineEpsilon<T>, IMaskEngine<T>::belowSide);
        math->invert(r);
        math->multiplyInplace(r, observed);
        return r;
    }

    Saturated saturatedTerms(const RawImage<T>& estimate) const
    {
        RawImage<T> m =
            delegate->maskEngine()->compare(estimate, static_cast<T>(saturationLevel), IMaskEngine<T>::greaterEqual);
        // Out of place: in place the dilation first copies the whole mask.
        m = delegate->imageEngine()->dilate(m, saturationDisk());
        Saturated s;
        maskedTerms(estimate, m, s);
        s.s2 = RawImage<T>::useGpu == 0 ? hostBlendWeights(m) : blendWeights(delegate->filterEngine(), m);
        return s;
    }

    void maskedTerms(const RawImage<T>& estimate, const RawImage<T>& m, Saturated& s) const
    {
        IMathEngine<T>* math = delegate->mathEngine();
        const RawImage<T> q = weightedResidual(estimate);
        // On the host s0 is left without its + 1, which the blend adds.
        const bool host = RawImage<T>::useGpu == 0;
        s.s0 = host ? product(q, true) : adjointPlusOne(q);
        // 1 - min(reach, 1): 1 where no bright estimate pixel reaches.
        RawImage<T> u = support.mtimes(m);
        if (host) {
            T* uv = u.data();
            const T* qv = q.data();
            const std::size_t n = u.size().area();
            forIndices(n, worthForking(n),
                       [&](std::size_t k) { uv[k] = (T(1) - (uv[k] > T(1) ? T(1) : uv[k])) * qv[k]; });
        } else {
            delegate->maskEngine()->threshold(u, u, T(1), 0);
            math->multiplyConstInplace(u, T(-1));
            math->addConstInplace(u, T(1));
            math->multiplyInplace(u, q);
        }
        s.s1 = u;
    }

    ICalculationStepsDelegate<T>* delegate;
    RawImage<T> observed;
    const OverlapAddMatrix<T>& op;
    OverlapAddMatrix<T> support;
};

// -T for the adjoint T of the gradient's signs, each +-1/n.
template <typename T>
RawImage<T> totalVariationTerm(const GradientFilters<T>& filters, IMaskEngine<T>* mask, const RawImage<T>& estimate,
                               int n)
{
    const T step = T(1) / static_cast<T>(n);
    RawImage<T> dx = filters.directionalDerivative(estimate, 0);
    RawImage<T> dy = filters.directionalDerivative(estimate, 1);
    for (RawImage<T>* d : {&dx, &dy}) {
        mask->thresholdToValue(*d, *d, T(0), 0, step);
        mask->thresholdToValue(*d, *d, T(0), IMaskEngine<T>::belowSide, -step);
    }
    // The negated image is the one scaled: on the device a copy of a
    // host-current image is scaled in a block of its own.
    SmartImage<T> t(filters.gradientAdjoint(dx, dy));
    t.scale(T(-1));
    return t.image();
}
}  // namespace

template <typename T>
RawImage<T> OverlapAddMatrix<T>::lucyRichardsonDeconvolution(const RawImage<T>& observed, bool reportProgress, T weight,
                                                             std::uint64_t iterations)
{
    if (shape_ != 1)
        throw Status("Incorrect parameters", "lucyRichardsonDeconvolution: specified shape is not supported", shape_);
    checkWeight(weight, "lucyRichardsonDeconvolution");
    // Every work image has the observation's size and is read and written
    // against the operator's products, which have the image size.
    if (observed.size() != imageSize_)
        throw Status("Size mismatch", "lucyRichardsonDeconvolution: observation must have the operator's image size",
                     0);
    const DeviceScope<T> deviceScope{delegate_};
    // Large blocks freed during the call serve its later requests; all go back when it ends.
    const HugePageReuse reuse;
    delegate_->chooseDeviceForSize(observed.byteSize());
    IOlamatEngine<T>* olamat = delegate_->olamatEngine();
    olamat->prepare(psfs_, windows_, shape2size(windows_.windowSize(), shape_, psfSize_),
                    shape2offset(shape_, psfSize_));

    // Every work image of an iteration has g's size: recycle their buffers.
    const PoolRegistration<T> imageRegistration(observed.size());
    const LucyRichardsonCorrection<T> correction(delegate_, observed, *this, transmitter_);
    IPatchEngine<T>* patch = delegate_->patchEngine();
    IMathEngine<T>* math = delegate_->mathEngine();
    IMaskEngine<T>* mask = delegate_->maskEngine();
    IDeconvolutionEngine<T>* deconvolution = delegate_->deconvolutionEngine();

    RawImage<T> estimate = patch->copy(observed);
    RawImage<T> previous(observed.size(), T(0));
    RawImage<T> previousChange(observed.size(), T(0));
    // On the host the element steps of an iteration run as two fused passes.
    const bool onHost = RawImage<T>::useGpu == 0;
    const std::size_t n = observed.size().area();
    T alpha = T(0);
    for (std::uint64_t i = 1; i <= iterations; ++i) {
        // estimate becomes the prediction Y, previous the estimate before it.
        std::optional<bool> bright;
        if (onHost) {
            // Y = max(X + alpha (X - X_prev), 0), X_prev = X; and whether Y
            // reaches the saturation level (NaNs do not, as for the sort
            // engine's max).
            T* x = estimate.data();
            T* p = previous.data();
            const T level = static_cast<T>(saturationLevel);
            int reaches = 0;
#pragma omp parallel for schedule(static) reduction(| : reaches) if (worthForking(n))
            for (std::size_t k = 0; k < n; ++k) {
                const T saved = x[k];
                const T y = (saved - p[k]) * alpha + saved;
                const T clipped = y < T(0) ? T(0) : y;
                x[k] = clipped;
                p[k] = saved;
                reaches |= clipped >= level;
            }
            bright = reaches != 0;
        } else {
            deconvolution->lucyRichardsonIterativeStep(previous, estimate, alpha);
        }
        RawImage<T> corrected = correction.correctionFactor(estimate, bright);
        if (weight > T(0)) {
            RawImage<T> tv = totalVariationTerm(gradientFilters_, mask, estimate, totalVariationSteps);
            deconvolution->gradTvPrior(tv, corrected, -weight);
        }
        const bool accelerate = 1 < i && i < iterations;
        if (onHost) {
            // C = max(factor, 0) Y; the change C - Y written over Y, and the
            // two dot products of the acceleration in the same pass.
            T* c = corrected.data();
            T* y = estimate.data();
            const T* d = previousChange.data();
            double changeDot = 0, previousDot = 0;
#pragma omp parallel for schedule(static) reduction(+ : changeDot, previousDot) if (worthSplittingSums(n))
            for (std::size_t k = 0; k < n; ++k) {
                const T factor = c[k] < T(0) ? T(0) : c[k];
                const T next = factor * y[k];
                const T change = (y[k] - next) * T(-1);
                c[k] = next;
                y[k] = change;
                changeDot += static_cast<double>(change) * d[k];
                previousDot += static_cast<double>(d[k]) * d[k];
            }
            if (accelerate)
                alpha = std::clamp(static_cast<T>(changeDot / (previousDot + machineEpsilon<T>)), T(0), T(1));
        } else {
            mask->threshold(corrected, corrected, T(0), IMaskEngine<T>::belowSide);
            math->multiplyInplace(corrected, estimate);
            // The change C - Y, written over Y.
            math->subInplace(estimate, corrected);
            math->multiplyConstInplace(estimate, T(-1));
            if (accelerate) {
                const T a = math->dot(estimate, previousChange) /
                            (math->dot(previousChange, previousChange) + machineEpsilon<T>);
                alpha = std::clamp(a, T(0), T(1));
            }
        }
        previousChange = estimate;
        estimate = corrected;
        pollCancel(transmitter_, reportProgress);
    }
    mask->threshold(estimate, estimate, T(0), IMaskEngine<T>::belowSide);
    return patch->copy(estimate);
}

template RawImage<float> OverlapAddMatrix<float>::lucyRichardsonDeconvolution(const RawImage<float>&, bool, float,
                                                                              std::uint64_t);
template RawImage<double> OverlapAddMatrix<double>::lucyRichardsonDeconvolution(const RawImage<double>&, bool, double,
                                                                                std::uint64_t);
