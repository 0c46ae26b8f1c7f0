// Half-quadratic splitting with a hyper-Laplacian gradient prior: per beta, a
// per-pixel gradient step through the subproblem tables, then a per-window
// Fourier image step; beta grows by 2 sqrt(2) from 1 while below 256 (six
// passes).

#include <algorithm>
#include <cmath>

#include "calculation/engines/ICacheEngine.h"
#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/ISolveEngine.h"
#include "calculation/olamat/DeconvolutionSupport.h"
#include "calculation/olamat/EdgeTaper.h"
#include "calculation/olamat/GradientFilters.h"
#include "calculation/olamat/IPPOlamatEngine.h"
#include "calculation/olamat/LookupTable.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/Shapes.h"
#include "calculation/olamat/WindowTiles.h"
#include "interface/MemoryPool.h"

using namespace deconvolution_support;

namespace {
using Size = GeneralSize<std::size_t>;

// The gradient pass's own tiling. Its stitching keeps W' - S' - 1 pixels of
// every later tile's start, so an axis whose overlap would be below 2 pixels
// (windows under 20 px) gets one tile covering the whole side instead.
struct GradientTiling {
    Size grid;
    Size window;
    Size step;
};

GradientTiling gradientTiling(const Size& observedSize, const Size& grid)
{
    const double overlap = grid == Size{1, 1} ? 0.0 : 0.1;
    GradientTiling t{grid, windowSizeFor(observedSize, grid, overlap), {}};
    t.step = windowStepFor(t.window, overlap);
    if (t.grid.width > 1 && t.window.width - t.step.width < 2)
        t.grid.width = 1, t.window.width = t.step.width = observedSize.width;
    if (t.grid.height > 1 && t.window.height - t.step.height < 2)
        t.grid.height = 1, t.window.height = t.step.height = observedSize.height;
    return t;
}

// gradientLookupStep: per window of the gradient tiling, the table solution of
// the two directional derivatives, mapped back by the gradient's transpose and
// stitched so that each pixel comes from a tile where it is exact.
template <typename T>
RawImage<T> gradientLookupStep(const OverlapAddMatrix<T>& op, const RawImage<T>& x, T beta, T alpha,
                               SolveLookupTable<T>& table, const GradientTiling& tiling)
{
    ICalculationStepsDelegate<T>* delegate = op.delegate();
    RawImage<T> gradients(op.imageSize(), T(0));
    ISolveEngine<T>* solve = delegate->solveEngine();
    const GradientFilters<T>& filters = op.gradientFilters();

    // solveWindowGradients
    auto producer = [&](const Size&, typename IParallelEngine<T>::TileCutter cutTile) -> RawImage<T> {
        const RawImage<T> u = cutTile(x);
        const RawImage<T> wx = solve->solveByLookupTable(filters.directionalDerivative(u, 0), beta, alpha, table);
        const RawImage<T> wy = solve->solveByLookupTable(filters.directionalDerivative(u, 1), beta, alpha, table);
        return filters.gradientAdjoint(wx, wy);
    };
    // accumulateFastDeconvolutionWindow
    auto consumer = [&](const RawImage<T>& r, const Size& index) {
        const Size overlap = r.size() - tiling.step;
        const Size start{index.width == 0 ? 0 : overlap.width - 1, index.height == 0 ? 0 : overlap.height - 1};
        const Size extent = r.size().shrunkBy(1) - start;
        if (extent.isEmpty()) return;
        // Added straight from the tile's result, clipped to the image: the
        // consumers run one at a time, so no copy of the piece first.
        const Size at = index.elementwiseProduct(tiling.step).elementwiseSum(start);
        if (at.width >= gradients.width() || at.height >= gradients.height()) return;
        const std::size_t columns = std::min(extent.width, gradients.width() - at.width);
        const std::size_t rows = std::min(extent.height, gradients.height() - at.height);
        T* target = gradients.data();
        const T* source = r.data();
        for (std::size_t y = 0; y < rows; ++y) {
            T* out = target + (at.height + y) * gradients.width() + at.width;
            const T* in = source + (start.height + y) * r.width() + start.width;
            for (std::size_t x = 0; x < columns; ++x) out[x] += in[x];
        }
    };
    runWindowTiles<T>(delegate, producer, consumer, tiling.grid, tiling.window, tiling.step);
    return gradients;
}

// fastDeconvolutionStep: per window, X = (conj(K) F(t) + g F(G)) / (|K|^2 + g P + 0.01 / l), g = beta / l.
template <typename T>
RawImage<T> fastDeconvolutionStep(const OverlapAddMatrix<T>& op, const RawImage<T>& observed, const Size& fftSize,
                                  T lambda, T beta, const DifferenceSpectra<T>& prior, const RawImage<T>& gradients)
{
    ICalculationStepsDelegate<T>* delegate = op.delegate();
    const std::int64_t key = op.cacheKey(overlap_add_tags::fastDeconvolutionSpectra);
    const Windows<T>& windows = op.windows();
    const Size windowSize = windows.windowSize();
    const Size step = windows.step();
    const PoolRegistration<T> fftRegistration(fftSize);
    const PoolRegistration<T> windowRegistration(windowSize);
    const PoolRegistration<Complex<T>> spectrumRegistration(Size{fftSize.width / 2 + 1, fftSize.height});

    ICacheEngine<T>* cache = delegate->cacheEngine();
    const Size psfSize = op.psfSize();
    const Size centre{psfSize.width / 2, psfSize.height / 2};
    const T gamma = beta / lambda;
    const T epsilon = static_cast<T>(0.01 / static_cast<double>(lambda));
    const T scale = inverseScale<T>(fftSize);
    const FftwPlanning planning = IPPOlamatEngine<T>::planningFor(windows.gridSize());
    observed.syncToHost();
    gradients.syncToHost();

    // solveWindow: both transforms framed straight from the images, the
    // quotient in one pass over the spectrum, the inverse cut and weighted.
    auto producer = [&](const Size& index, typename IParallelEngine<T>::TileCutter) -> RawImage<T> {
        const Size origin = index.elementwiseProduct(step);
        // One frame serves both transforms and the inverse: less memory per
        // worker stays in cache.
        const SpectralBuffers<T> b(fftSize, planning);
        const RawImage<Complex<T>> gs(b.spectrum.size());
        placeInFrame(b.frame.data(), fftSize, Size{0, 0}, gradients, origin, fftSize, static_cast<T*>(nullptr), false);
        b.forwardInto(gs);
        placeInFrame(b.frame.data(), fftSize, centre, observed, origin, windowSize, static_cast<T*>(nullptr), false);
        b.forward();
        const Size cell = op.isConstant() ? Size{0, 0} : index;
        const SmartImage<Complex<T>> k = cachedSpectrum(cache, cell, key, op.psfs().kernelAt(index), fftSize);
        Complex<T>* bv = b.spectrum.data();
        const Complex<T>* gv = gs.data();
        const Complex<T>* kv = k.imageRef().data();
        const std::size_t columns = fftSize.width / 2 + 1;
        for (std::size_t v = 0; v < fftSize.height; ++v)
            for (std::size_t u = 0; u < columns; ++u) {
                // (B conj(K) + g G) / (|K|^2 + g P + e), P = |Dx|^2 + |Dy|^2
                const std::size_t i = v * columns + u;
                const T p = prior.xx[u] + prior.yy[v];
                const T d = T(1) / (kv[i].re * kv[i].re + kv[i].im * kv[i].im + (p * gamma + epsilon));
                const T nre = bv[i].re * kv[i].re + bv[i].im * kv[i].im + gamma * gv[i].re;
                const T nim = bv[i].im * kv[i].re - bv[i].re * kv[i].im + gamma * gv[i].im;
                bv[i] = {nre * d, nim * d};
            }
        b.inverse();
        const RawImage<T> window = windows.windowForTile(index);
        return windowedResult(b.frame.data(), fftSize.width, windowSize, scale, window.data(), false);
    };
    // A single window covering the image is the result itself.
    if (windows.gridSize() == Size{1, 1} && windowSize == op.imageSize()) return producer(Size{0, 0}, {});
    RawImage<T> result(op.imageSize(), T(0));
    // addSolvedWindow
    auto consumer = [&](const RawImage<T>& xw, const Size& index) {
        SmartImage<T>(result).addPatch(index.elementwiseProduct(step), SmartImage<T>(xw));
    };
    runWindowTiles<T>(delegate, producer, consumer, windows.gridSize(), windowSize, step);
    return result;
}
}  // namespace

template <typename T>
RawImage<T> OverlapAddMatrix<T>::fastDeconvolution(const RawImage<T>& observed, bool checkCancel, T lambda, T alpha)
{
    if (shape_ != 0 && shape_ != 1)
        throw Status("Incorrect parameters", "fastDeconvolution: specified shape is not supported", shape_);
    if (psfSize_.width % 2 == 0 && psfSize_.height % 2 == 0)
        throw Status("Incorrect parameters", "fastDeconvolution: psfSize must be odd", 0);
    checkWeight(lambda, "fastDeconvolution");
    // Large blocks freed during the call serve its later requests; all go back when it ends.
    const HugePageReuse reuse;
    // beta / lambda and 0.01 / lambda stay finite for a weight of 0 or below.
    const T weight = guarded(lambda);

    const Size windowSize = windows_.windowSize();
    const Size fftSize = delegate_->fourierEngine()->fftFriendlySize(windowSize.elementwiseSum(psfSize_).shrunkBy(1));
    const DifferenceSpectra<T> prior(fftSize, static_cast<double>(gradientTap<T>));

    RawImage<T> prepared = observed;
    if (shape_ == 0) {
        prepared = SmartImage<T>(observed).padReplicate(psfSize_.shrunkBy(1), 0).image();
        taperImageEdges<T>(delegate_, prepared, psfSize_, 1);
    }
    RawImage<T> x(imageSize_, T(0));
    delegate_->patchEngine()->copyRegion(x, {0, 0}, prepared, {0, 0}, imageSize_);

    const GradientTiling tiling = gradientTiling(prepared.size(), windows_.gridSize());
    SolveLookupTable<T> table = fastDeconvolutionLookupTable<T>();
    const std::size_t samples = table.grid.size().area();
    const PoolRegistration<T> windowRegistration(tiling.window);
    const PoolRegistration<T> coefficientRegistration(Size{2 * (samples - 1), 1});
    const PoolRegistration<T> stepRegistration(tiling.step);
    // x, G and X of every pass.
    const PoolRegistration<T> imageRegistration(imageSize_);

    const T growth = static_cast<T>(2.0 * std::sqrt(2.0));
    for (T beta = T(1); beta < T(256); beta = beta * growth) {
        const RawImage<T> gradients = gradientLookupStep(*this, x, beta, alpha, table, tiling);
        x = fastDeconvolutionStep(*this, prepared, fftSize, weight, beta, prior, gradients);
        pollCancel(transmitter_, checkCancel);
    }
    delegate_->maskEngine()->threshold(x, x, T(0), IMaskEngine<T>::belowSide);
    return x;
}

template RawImage<float> OverlapAddMatrix<float>::fastDeconvolution(const RawImage<float>&, bool, float, float);
template RawImage<double> OverlapAddMatrix<double>::fastDeconvolution(const RawImage<double>&, bool, double, double);
