// One-pass window-by-window Fourier inversion with a gradient regularizer:
// X = (conj(H) B + l (conj(Dx) Gx + conj(Dy) Gy)) / (|H|^2 + l (|Dx|^2 + |Dy|^2) + e).

#include "calculation/engines/ICacheEngine.h"
#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/olamat/DeconvolutionSupport.h"
#include "calculation/olamat/GradientFilters.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/Shapes.h"
#include "calculation/olamat/WindowTiles.h"

using namespace deconvolution_support;

template <typename T>
RawImage<T> OverlapAddMatrix<T>::regularizedDeconvolution(const RawImage<T>& image, const RawImage<T>& gradientX,
                                                          const RawImage<T>& gradientY, bool checkCancel, T weight,
                                                          T epsilon, bool useGradients)
{
    checkWeight(weight, "regularizedDeconvolution");
    const T lambda = weight;
    const Size windowSize = windows_.windowSize();
    const Size fftSize = delegate_->fourierEngine()->fftFriendlySize(windowSize.elementwiseSum(psfSize_).shrunkBy(1));
    // Where H vanishes, |H|^2 + e must stay away from 0 even for e <= 0.
    const T floor = guarded(epsilon);

    SmartImage<Complex<T>> dx, dy, prior;
    if (lambda > T(0)) {
        dx = derivativeKernelSpectrum<T>(fftSize, 0);
        dy = derivativeKernelSpectrum<T>(fftSize, 1);
        prior = squaredMagnitudeSum<T>(dx, dy);
        prior.scale(Complex<T>{lambda, T(0)});
        prior += Complex<T>{floor, T(0)};
    }
    RawImage<T> output(imageSize_, T(0));
    const std::int64_t key = cacheKey(overlap_add_tags::regularizedSpectra);
    ICacheEngine<T>* cache = delegate_->cacheEngine();
    IMiscEngine<T>* misc = delegate_->miscEngine();

    pollCancel(transmitter_, checkCancel);
    const PoolRegistration<T> windowRegistration(windowSize);
    const PoolRegistration<T> padRegistration(shape2size(windowSize, shape_, psfSize_));
    const PoolRegistration<T> fftRegistration(fftSize);
    const PoolRegistration<Complex<T>> spectrumRegistration(Size{fftSize.width / 2 + 1, fftSize.height});

    const Size grid = windows_.gridSize();
    const Size step = windows_.step();
    const Size padSize = shape2size(windowSize, shape_, psfSize_);
    const Size padOffset = shape2offset(shape_, psfSize_);
    const bool gradientBranch = useGradients && lambda > T(0);

    // deconvolveWindow
    auto producer = [&](const Size& index, typename IParallelEngine<T>::TileCutter cutTile) -> RawImage<T> {
        if (gradientBranch && useWindowWeights_ && windowValue(windowWeights_, useWindowWeights_, grid, index) == T(0))
            return misc->createFilled(windowSize, T(0));
        const SmartImage<T> root = SmartImage<T>(windows_.windowForTile(index)).sqrt();
        const SmartImage<T> tile = SmartImage<T>(cutTile(image)) * root;
        SmartImage<Complex<T>> numerator = tile.pad(padSize, padOffset).fft(fftSize);
        const Size cell = constant_ ? Size{0, 0} : index;
        const SmartImage<Complex<T>> h = cachedSpectrum(cache, cell, key, psfs_.kernelAt(index), fftSize);
        numerator *= h.transposed();
        SmartImage<Complex<T>> denominator = h * h.transposed();
        if (gradientBranch) {
            // The targets are placed like the difference filters' outputs.
            SmartImage<Complex<T>> gx =
                SmartImage<T>(cutTile(gradientX)).pad(windowSize.elementwiseSum({1, 0}), {1, 0}).fft(fftSize);
            SmartImage<Complex<T>> gy =
                SmartImage<T>(cutTile(gradientY)).pad(windowSize.elementwiseSum({0, 1}), {0, 1}).fft(fftSize);
            gx *= dx.transposed();
            gy *= dy.transposed();
            gx += gy;
            gx.scale(Complex<T>{lambda, T(0)});
            numerator += gx;
            denominator += prior;
        } else if (lambda > T(0)) {
            denominator += prior;
        } else {
            denominator += Complex<T>{floor, T(0)};
        }
        numerator /= denominator;
        return (numerator.ifft(fftSize).cut(windowSize) * root).image();
    };
    // addDeconvolvedWindow
    auto consumer = [&](const RawImage<T>& result, const Size& index) {
        SmartImage<T>(output).addPatch(index.elementwiseProduct(step), SmartImage<T>(result));
    };
    runWindowTiles<T>(delegate_, producer, consumer, grid, windowSize, step);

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
