// Half-quadratic splitting with a hyper-Laplacian gradient prior: per beta, a
// per-pixel gradient step through the subproblem tables, then a per-window
// Fourier image step; beta grows by 2 sqrt(2) from 1 while below 256 (six
// passes).

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "calculation/engines/ICacheEngine.h"
#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/ISolveEngine.h"
#include "calculation/engines/SolveTableReader.h"
#include "calculation/olamat/BandedAdder.h"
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

// The part of a gradient tile's result that is exact: from `start` (0 on the
// image's first column or row, else W' - S' - 1) to W' - 2 inclusive, placed at
// index x S' + start in the image. The pieces of a pass tile G without overlap.
struct GradientPiece {
    Size at;      // in the image
    Size extent;  // clipped to the image; empty when the piece lies outside
};

GradientPiece gradientPiece(const GradientTiling& tiling, const Size& index, const Size& imageSize)
{
    const Size overlap = tiling.window - tiling.step;
    const Size start{index.width == 0 ? 0 : overlap.width - 1, index.height == 0 ? 0 : overlap.height - 1};
    const Size extent = tiling.window.shrunkBy(1) - start;
    const Size at = index.elementwiseProduct(tiling.step).elementwiseSum(start);
    if (at.width >= imageSize.width || at.height >= imageSize.height || extent.isEmpty()) return {at, {0, 0}};
    return {
        at,
        {std::min(extent.width, imageSize.width - at.width), std::min(extent.height, imageSize.height - at.height)}};
}

// One band of a gradient piece straight from x into G, row by row with no images in
// between: the two-tap derivatives c x[X+1] - c x[X] along each axis (x is 0
// beyond its right and bottom edges, as in the zero-bordered tile), their
// table solutions wx and wy, and the transpose
// c (wx[X-1, Y] - wx[X, Y] + wy[X, Y-1] - wy[X, Y]), terms before the image's
// first column or row taken as 0. Inside a piece these are the tile's values.
template <typename T>
void solveBandGradients(const RawImage<T>& x, RawImage<T>& gradients, const SolveTableReader<T>& solve,
                        const GradientPiece& piece)
{
    const T c = gradientTap<T>;
    const T minusC = -gradientTap<T>;
    const std::size_t width = x.width();
    const std::size_t height = x.height();
    const std::size_t x0 = piece.at.width;
    const std::size_t columns = piece.extent.width;
    // Whether the last column's right neighbour lies beyond the image.
    const bool lastAtEdge = x0 + columns == width;
    const std::size_t inner = lastAtEdge ? columns - 1 : columns;
    const bool left = x0 > 0;
    // Per row: wx of the column before the piece and of its columns, then wy
    // of its columns; and wy of the row above.
    std::vector<T> buffer(3 * columns + 1);
    T* wx = buffer.data();
    T* wy = wx + columns + 1;
    T* above = wy + columns;

    // dy of row `row` into out (the row below is 0 past the bottom edge).
    auto verticalDerivative = [&](std::size_t row, T* out) {
        const T* here = x.data() + row * width + x0;
        if (row + 1 < height) {
            const T* below = here + width;
            for (std::size_t i = 0; i < columns; ++i) out[i] = c * below[i] + minusC * here[i];
        } else {
            for (std::size_t i = 0; i < columns; ++i) out[i] = c * T(0) + minusC * here[i];
        }
    };
    const std::size_t y0 = piece.at.height;
    if (y0 > 0) {
        verticalDerivative(y0 - 1, above);
        solve(above, above, columns);
    } else {
        std::fill(above, above + columns, T(0));
    }
    for (std::size_t y = y0; y < y0 + piece.extent.height; ++y) {
        const T* row = x.data() + y * width;
        wx[0] = left ? c * row[x0] + minusC * row[x0 - 1] : T(0);
        const T* here = row + x0;
        for (std::size_t i = 0; i < inner; ++i) wx[i + 1] = c * here[i + 1] + minusC * here[i];
        if (lastAtEdge) wx[columns] = c * T(0) + minusC * here[columns - 1];
        verticalDerivative(y, wy);
        // wx (with its left neighbour when there is one) and wy are contiguous.
        if (left)
            solve(wx, wx, 2 * columns + 1);
        else
            solve(wx + 1, wx + 1, 2 * columns);
        T* out = gradients.data() + y * gradients.width() + x0;
        for (std::size_t i = 0; i < columns; ++i) {
            out[i] = c * ((-(wx[i + 1] + wy[i]) + wx[i]) + above[i]);
            above[i] = wy[i];
        }
    }
}

// A piece in bands of rows, each from its own row above, so that the one
// piece of a single-tile grid (run on the calling thread) is shared out on
// the OpenMP team; on a tile worker the piece is one band.
template <typename T>
void solvePieceGradients(const RawImage<T>& x, RawImage<T>& gradients, const SolveTableReader<T>& solve,
                         const GradientPiece& piece)
{
    const std::size_t rows = piece.extent.height;
    // Two bands a thread, so that a late thread leaves less undone; bands of
    // a fixed height left one round of a few bands for some threads alone.
    const auto team = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
    const std::size_t bandRows = std::max<std::size_t>(16, (rows + 2 * team - 1) / (2 * team));
    // Small pieces are not worth a team.
    const std::size_t band = onTileWorker() || piece.extent.area() < (std::size_t(1) << 16) ? rows : bandRows;
    const auto bands = static_cast<std::int64_t>((rows + band - 1) / band);
#pragma omp parallel for schedule(dynamic) if (bands > 1)
    for (std::int64_t b = 0; b < bands; ++b) {
        const std::size_t first = static_cast<std::size_t>(b) * band;
        const GradientPiece part{{piece.at.width, piece.at.height + first},
                                 {piece.extent.width, std::min(band, rows - first)}};
        solveBandGradients(x, gradients, solve, part);
    }
}

// The gradient step of one beta into G: per window of the gradient tiling, the table solution of
// the two directional derivatives, mapped back by the gradient's transpose and
// stitched so that each pixel comes from a tile where it is exact. The pieces
// are disjoint, so each producer writes its own straight into G; what no
// piece covers (the last column and row unless the tiles reach beyond) is 0.
template <typename T>
void gradientStepInto(const OverlapAddMatrix<T>& op, const RawImage<T>& x, T beta, T alpha, SolveLookupTable<T>& table,
                      const GradientTiling& tiling, RawImage<T>& gradients)
{
    ICalculationStepsDelegate<T>* delegate = op.delegate();
    // Found or built here, once, on the calling thread: the tiles only read it.
    const RawImage<T> solutions = delegate->solveEngine()->lookupTable(beta, alpha, table);
    const SolveTableReader<T> solve(table.grid, solutions);
    x.syncToHost();
    gradients.syncToHost();

    const Size size = gradients.size();
    // The pieces of the last column and row end at index x S' + W' - 1.
    const Size end = tiling.grid.shrunkBy(1).elementwiseProduct(tiling.step).elementwiseSum(tiling.window.shrunkBy(1));
    const Size covered{std::min(size.width, end.width), std::min(size.height, end.height)};
    T* g = gradients.data();
    for (std::size_t y = 0; y < size.height; ++y) {
        const std::size_t from = y < covered.height ? covered.width : 0;
        std::fill(g + y * size.width + from, g + (y + 1) * size.width, T(0));
    }

    // solveWindowGradients with accumulateFastDeconvolutionWindow's piece
    auto producer = [&](const Size& index, typename IParallelEngine<T>::TileCutter) -> RawImage<T> {
        const GradientPiece piece = gradientPiece(tiling, index, size);
        if (!piece.extent.isEmpty()) solvePieceGradients(x, gradients, solve, piece);
        return RawImage<T>();
    };
    auto consumer = [](const RawImage<T>&, const Size&) {};
    runWindowTiles<T>(delegate, producer, consumer, tiling.grid, tiling.window, tiling.step);
}

// fastDeconvolutionStep: per window, X = (conj(K) F(t) + g F(G)) / (|K|^2 + g P + 0.01 / l), g = beta / l.
// F(t) of a window is the same for every beta: the first step stores it in
// `observedSpectra` (one slot per window, each written by its own window)
// and the later steps read it back, two transforms a window instead of three.
template <typename T>
RawImage<T> fastDeconvolutionStep(const OverlapAddMatrix<T>& op, const RawImage<T>& observed, const Size& fftSize,
                                  T lambda, T beta, const DifferenceSpectra<T>& prior, const RawImage<T>& gradients,
                                  std::vector<RawImage<Complex<T>>>& observedSpectra)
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
    const unsigned threads = windowThreads<T>(delegate, windows.gridSize(), fftSize);
    observed.syncToHost();
    gradients.syncToHost();

    // solveWindow: both transforms framed straight from the images, the
    // quotient (with the inverse's 1/N) in one pass over the spectrum; the
    // inverse is left in the frame for `deliver`.
    auto solveWindow = [&](const Size& index, auto deliver) {
        const Size origin = index.elementwiseProduct(step);
        // One frame serves both transforms and the inverse: less memory per
        // worker stays in cache.
        const SpectralBuffers<T> b(fftSize, planning, threads);
        RawImage<Complex<T>>& stored = observedSpectra[windows.gridSize().linearIndex(index)];
        if (stored.isEmpty()) {
            stored = RawImage<Complex<T>>(b.spectrum.size());
            placeInFrame(b.frame.data(), fftSize, centre, observed, origin, windowSize, static_cast<T*>(nullptr), false,
                         threads);
            b.forwardInto(stored);
        }
        placeInFrame(b.frame.data(), fftSize, Size{0, 0}, gradients, origin, fftSize, static_cast<T*>(nullptr), false,
                     threads);
        b.forward();
        const Size cell = op.isConstant() ? Size{0, 0} : index;
        const SmartImage<Complex<T>> k = cachedSpectrum(cache, cell, key, op.psfs().kernelAt(index), fftSize);
        Complex<T>* gv = b.spectrum.data();
        const Complex<T>* bv = stored.data();
        const Complex<T>* kv = k.imageRef().data();
        const std::size_t columns = fftSize.width / 2 + 1;
        splitRange(threads, fftSize.height, 1, [&](std::size_t firstRow, std::size_t endRow) {
            for (std::size_t v = firstRow; v < endRow; ++v)
                for (std::size_t u = 0; u < columns; ++u) {
                    // (B conj(K) + g G) / (|K|^2 + g P + e), P = |Dx|^2 + |Dy|^2
                    const std::size_t i = v * columns + u;
                    const T p = prior.xx[u] + prior.yy[v];
                    const T d = scale / (kv[i].re * kv[i].re + kv[i].im * kv[i].im + (p * gamma + epsilon));
                    const T nre = bv[i].re * kv[i].re + bv[i].im * kv[i].im + gamma * gv[i].re;
                    const T nim = bv[i].im * kv[i].re - bv[i].re * kv[i].im + gamma * gv[i].im;
                    gv[i] = {nre * d, nim * d};
                }
        });
        b.inverse();
        return deliver(b.frame.data(), windows.windowForTile(index));
    };
    // A single window covering the image is the result itself.
    if (windows.gridSize() == Size{1, 1} && windowSize == op.imageSize())
        return solveWindow(Size{0, 0}, [&](const T* frame, const RawImage<T>& weight) {
            return windowedResult(frame, fftSize.width, windowSize, T(1), weight.data(), false, threads);
        });
    // addSolvedWindow
    RawImage<T> result(op.imageSize());
    addWindowsInBands<T>(
        delegate, result, windows.gridSize(), windowSize, step, [&](const Size& index, BandedAdder<T>& adder) {
            solveWindow(index, [&](const T* frame, const RawImage<T>& weight) {
                addWindowRows(adder, index, frame, fftSize.width, weight.data(), windowSize.width, windowSize.height,
                              windowSize.width, static_cast<std::int64_t>(index.width * step.width),
                              static_cast<std::int64_t>(index.height * step.height), threads);
            });
        });
    return result;
}
}  // namespace

template <typename T>
RawImage<T> OverlapAddMatrix<T>::fastDeconvolution(const RawImage<T>& observed, bool checkCancel, T lambda, T alpha)
{
    if (shape_ != 0 && shape_ != 1)
        throw Status("Incorrect parameters", "fastDeconvolution: specified shape is not supported", shape_);
    if (psfSize_.width % 2 == 0 || psfSize_.height % 2 == 0)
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

    // Every pass overwrites what the pieces cover and zeroes the rest.
    RawImage<T> gradients(imageSize_);
    std::vector<RawImage<Complex<T>>> observedSpectra(windows_.gridSize().area());
    const T growth = static_cast<T>(2.0 * std::sqrt(2.0));
    for (T beta = T(1); beta < T(256); beta = beta * growth) {
        gradientStepInto(*this, x, beta, alpha, table, tiling, gradients);
        x = fastDeconvolutionStep(*this, prepared, fftSize, weight, beta, prior, gradients, observedSpectra);
        pollCancel(transmitter_, checkCancel);
    }
    delegate_->maskEngine()->threshold(x, x, T(0), IMaskEngine<T>::belowSide);
    return x;
}

template <typename T>
RawImage<T> OverlapAddMatrix<T>::gradientLookupStep(const RawImage<T>& x, T beta, T alpha, SolveLookupTable<T>& table,
                                                    const Size& step, const Size& grid, const Size& window) const
{
    if (x.size() != imageSize_)
        throw Status("Size mismatch", "gradientLookupStep: x must have the operator's image size", 0);
    RawImage<T> gradients(imageSize_);
    gradientStepInto(*this, x, beta, alpha, table, GradientTiling{grid, window, step}, gradients);
    return gradients;
}

template RawImage<float> OverlapAddMatrix<float>::fastDeconvolution(const RawImage<float>&, bool, float, float);
template RawImage<double> OverlapAddMatrix<double>::fastDeconvolution(const RawImage<double>&, bool, double, double);
template RawImage<float> OverlapAddMatrix<float>::gradientLookupStep(const RawImage<float>&, float, float,
                                                                     SolveLookupTable<float>&, const Size&, const Size&,
                                                                     const Size&) const;
template RawImage<double> OverlapAddMatrix<double>::gradientLookupStep(const RawImage<double>&, double, double,
                                                                       SolveLookupTable<double>&, const Size&,
                                                                       const Size&, const Size&) const;
