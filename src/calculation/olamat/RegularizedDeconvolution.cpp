// One-pass window-by-window Fourier inversion with a gradient regularizer:
// X = (conj(H) B + l (conj(Dx) Gx + conj(Dy) Gy)) / (|H|^2 + l (|Dx|^2 + |Dy|^2) + e).

#include "calculation/engines/ICacheEngine.h"
#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/olamat/BandedAdder.h"
#include "calculation/olamat/DeconvolutionSupport.h"
#include "calculation/olamat/GradientFilters.h"
#include "calculation/olamat/IPPOlamatEngine.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/Shapes.h"
#include "calculation/olamat/WindowTiles.h"

using namespace deconvolution_support;

// Restores an image window by window in the Fourier domain, without iterating. The setup fixes the
// transform size, the prior's spectra and the branch; `deconvolveWindow` then turns one window
// into an unscaled inverse frame and hands it to a callback. That callback either builds the whole
// result, when a single window covers the image, or adds the frame into the output through a
// banded adder. Kernel spectra are cached under the operator's key base, so later calls on the
// operator or its copies can reuse them. Negative values are cut to 0 as the last step on both
// paths.
template <typename T>
RawImage<T> OverlapAddMatrix<T>::regularizedDeconvolution(const RawImage<T>& image, const RawImage<T>& gradientX,
                                                          const RawImage<T>& gradientY, bool checkCancel, T weight,
                                                          T epsilon, bool useGradients)
{
    checkWeight(weight, "regularizedDeconvolution");
    // Large blocks freed during the call serve its later requests; all go back when it ends.
    const HugePageReuse reuse;
    const T lambda = weight;
    const Size windowSize = windows_.windowSize();
    // Window plus kernel minus 1 holds the full linear convolution, so nothing wraps round the
    // frame's edges: a 100 pixel window and a 15 pixel kernel need at least 114.
    const Size fftSize = delegate_->fourierEngine()->fftFriendlySize(windowSize.elementwiseSum(psfSize_).shrunkBy(1));
    // Where H vanishes, |H|^2 + e must stay away from 0 even for e <= 0.
    const T floor = guarded(epsilon);

    // The prior l (|Dx|^2 + |Dy|^2) + e and the filters themselves, per axis.
    const DifferenceSpectra<T> d(fftSize, static_cast<double>(gradientTap<T>));
    const std::int64_t key = cacheKey(overlap_add_tags::regularizedSpectra);
    ICacheEngine<T>* cache = delegate_->cacheEngine();
    IMiscEngine<T>* misc = delegate_->miscEngine();

    pollCancel(transmitter_, checkCancel);
    const PoolRegistration<T> windowRegistration(windowSize);
    const PoolRegistration<T> fftRegistration(fftSize);
    // The transform of real pixels is conjugate symmetric, so only width / 2 + 1 columns are kept:
    // 33 for a width of 64.
    const PoolRegistration<Complex<T>> spectrumRegistration(Size{fftSize.width / 2 + 1, fftSize.height});

    const Size grid = windows_.gridSize();
    const Size step = windows_.step();
    const Size padOffset = shape2offset(shape_, psfSize_);
    // When this is false, the gradient images are not touched in this function. A weight above 0
    // still applies the prior then, with target gradients of zero.
    const bool gradientBranch = useGradients && lambda > T(0);

    // The inverse transform is left unnormalised; this factor is applied together with the second
    // window weighting, which saves a pass over the pixels.
    const T scale = inverseScale<T>(fftSize);
    const FftwPlanning planning = IPPOlamatEngine<T>::planningFor(grid);
    const unsigned threads = windowThreads<T>(delegate_, grid, fftSize);
    // The windows read host pixels through raw pointers, so the sync is done once here, before any
    // of them runs.
    image.syncToHost();
    if (gradientBranch) {
        gradientX.syncToHost();
        gradientY.syncToHost();
    }
    // deconvolveWindow: the window's tile times sqrt(window) framed and
    // transformed, the quotient formed in one pass over the spectrum, the
    // inverse (still to be scaled and weighted again by sqrt(window)) handed
    // to `deliver` with the window; a window of weight 0 delivers nulls.
    auto deconvolveWindow = [&](const Size& index, auto deliver) {
        // This comes before any buffer or transform is set up, so a skipped window costs almost
        // nothing. Each `deliver` must therefore accept a null frame.
        if (gradientBranch && useWindowWeights_ && windowValue(windowWeights_, useWindowWeights_, grid, index) == T(0))
            return deliver(nullptr, nullptr);
        const RawImage<T> window = windows_.windowForTile(index);
        const Size origin = index.elementwiseProduct(step);
        const SpectralBuffers<T> buffers(fftSize, planning, threads);
        // The square root of the window goes on here and again after the inverse; the two together
        // weight the pixels by the window itself.
        placeInFrame(buffers.frame.data(), fftSize, padOffset, image, origin, windowSize, window.data(), true, threads);
        RawImage<Complex<T>> gxs, gys;
        if (gradientBranch) {
            // The targets are placed like the difference filters' outputs.
            auto placeTarget = [&](T* frame, const RawImage<T>& target, const Size& at) {
                placeInFrame(frame, fftSize, at, target, origin, windowSize, static_cast<T*>(nullptr), false, threads);
            };
            gxs = RawImage<Complex<T>>(buffers.spectrum.size());
            gys = RawImage<Complex<T>>(buffers.spectrum.size());
            if (threads > 1) {
                // A window with threads of its own transforms all three at
                // once, in frames of their own.
                const RawImage<T> frameX(fftSize), frameY(fftSize);
                placeTarget(frameX.data(), gradientX, Size{1, 0});
                placeTarget(frameY.data(), gradientY, Size{0, 1});
                buffers.forwardTogether({&frameX, &frameY}, {&gxs, &gys});
            } else {
                // The image spectrum must be taken first, because the gradient targets are then
                // written into the same frame. `forwardInto` sends their spectra elsewhere and
                // leaves the image's in `buffers.spectrum`.
                buffers.forward();
                placeTarget(buffers.frame.data(), gradientX, Size{1, 0});
                buffers.forwardInto(gxs);
                placeTarget(buffers.frame.data(), gradientY, Size{0, 1});
                buffers.forwardInto(gys);
            }
        } else {
            buffers.forward();
        }
        // With one PSF for all windows, they share the single cache entry at cell (0, 0).
        const Size cell = constant_ ? Size{0, 0} : index;
        // `hv` points into this image, so `h` has to live until the quotient is done.
        const SmartImage<Complex<T>> h = cachedSpectrum(cache, cell, key, psfs_.kernelAt(index), fftSize);
        Complex<T>* b = buffers.spectrum.data();
        const Complex<T>* hv = h.imageRef().data();
        const std::size_t columns = fftSize.width / 2 + 1;
        if (gradientBranch) {
            const Complex<T>* gxv = gxs.data();
            const Complex<T>* gyv = gys.data();
            // Each frequency depends only on its own index, so rows can be split among threads and
            // written in place without locks.
            splitRange(threads, fftSize.height, 1, [&](std::size_t firstRow, std::size_t endRow) {
                for (std::size_t v = firstRow; v < endRow; ++v) {
                    const Complex<T> dy = d.y[v];
                    for (std::size_t u = 0; u < columns; ++u) {
                        // (B conj(H) + l (Gx conj(Dx) + Gy conj(Dy))) / (|H|^2 + prior)
                        const std::size_t k = v * columns + u;
                        const Complex<T> dx = d.x[u];
                        // Real part of G conj(D), summed over both axes; the next line is the
                        // imaginary part. For G = 1 + 2i and D = 3 + 4i the product is 11 + 2i.
                        const T gre = gxv[k].re * dx.re + gxv[k].im * dx.im + gyv[k].re * dy.re + gyv[k].im * dy.im;
                        const T gim = gxv[k].im * dx.re - gxv[k].re * dx.im + gyv[k].im * dy.re - gyv[k].re * dy.im;
                        const T prior = (d.xx[u] + d.yy[v]) * lambda + floor;
                        const T q = T(1) / (hv[k].re * hv[k].re + hv[k].im * hv[k].im + prior);
                        const T nre = b[k].re * hv[k].re + b[k].im * hv[k].im + lambda * gre;
                        const T nim = b[k].im * hv[k].re - b[k].re * hv[k].im + lambda * gim;
                        // Both parts are computed before the store, since each of them reads the
                        // old real and imaginary values of `b[k]`.
                        b[k] = {nre * q, nim * q};
                    }
                }
            });
        } else {
            // Without a weight the guarded e alone.
            const T scaleOfPrior = lambda > T(0) ? lambda : T(0);
            splitRange(threads, fftSize.height, 1, [&](std::size_t firstRow, std::size_t endRow) {
                for (std::size_t v = firstRow; v < endRow; ++v)
                    for (std::size_t u = 0; u < columns; ++u) {
                        const std::size_t k = v * columns + u;
                        const T prior = (d.xx[u] + d.yy[v]) * scaleOfPrior + floor;
                        const T q = T(1) / (hv[k].re * hv[k].re + hv[k].im * hv[k].im + prior);
                        // With real H = 2, B = 6 and a prior of 2 the quotient is 12 / 6 = 2,
                        // where plain division by H gives 3: the prior damps weak frequencies
                        // most.
                        const T nre = b[k].re * hv[k].re + b[k].im * hv[k].im;
                        const T nim = b[k].im * hv[k].re - b[k].re * hv[k].im;
                        b[k] = {nre * q, nim * q};
                    }
            });
        }
        buffers.inverse();
        // The frame belongs to the local `buffers`, so `deliver` must finish with it or copy it
        // before returning.
        return deliver(buffers.frame.data(), window.data());
    };
    // A single window covering the image is the result itself, with no
    // zeroed image to add it into.
    if (grid == Size{1, 1} && windowSize == imageSize_) {
        // The callback's return value passes through `deconvolveWindow`: an image here, nothing in
        // the banded path.
        RawImage<T> only = deconvolveWindow(Size{0, 0}, [&](T* frame, const T* window) {
            if (!frame) return misc->createFilled(windowSize, T(0));
            return windowedResult(frame, fftSize.width, windowSize, scale, window, true, threads);
        });
        delegate_->maskEngine()->threshold(only, only, T(0), IMaskEngine<T>::belowSide);
        return only;
    }
    // addDeconvolvedWindow
    RawImage<T> output(imageSize_);
    // Overlapping windows contribute to the same output pixels, so they add through `adder` and
    // not straight into `output`.
    addWindowsInBands<T>(delegate_, output, grid, windowSize, step, [&](const Size& index, BandedAdder<T>& adder) {
        deconvolveWindow(index, [&](T* frame, const T* window) {
            if (!frame) return;
            // Scales and weights in place, the frame being both source and destination.
            weightWindow(frame, fftSize.width, windowSize, scale, window, true, frame, fftSize.width, threads);
            addWindowRows(adder, index, frame, fftSize.width, static_cast<const T*>(nullptr), 0, windowSize.height,
                          windowSize.width, static_cast<std::int64_t>(index.width * step.width),
                          static_cast<std::int64_t>(index.height * step.height), threads);
        });
    });

    // The cut waits for the complete sum: contributions of 3 and -1 to one pixel give 2, but
    // cutting each window first would give 3.
    delegate_->maskEngine()->threshold(output, output, T(0), IMaskEngine<T>::belowSide);
    return output;
}

template RawImage<float> OverlapAddMatrix<float>::regularizedDeconvolution(const RawImage<float>&,
                                                                           const RawImage<float>&,
                                                                           const RawImage<float>&, bool, float, float,
                                                                           bool);
template RawImage<double> OverlapAddMatrix<double>::regularizedDeconvolution(const RawImage<double>&,
                                                                             const RawImage<double>&,
                                                                             const RawImage<double>&, bool, double,
                                                                             double, bool);
