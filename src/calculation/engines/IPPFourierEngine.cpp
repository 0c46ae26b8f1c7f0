#include "calculation/engines/IPPFourierEngine.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "calculation/engines/FftFriendlySize.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "interface/Status.h"
#include "platform/FftwPlans.h"
#include "platform/Forking.h"

namespace {

using Size = GeneralSize<std::size_t>;

// FFTW takes int sides; a side of 0 or beyond int has no transform.
bool isTransformable(const Size& size)
{
    return size.width >= 1 && size.height >= 1 && size.width <= INT_MAX && size.height <= INT_MAX;
}

// Threads of the element passes around a transform of `size`: the free ones
// of the calling thread for a large one, so one-window steps use every worker.
unsigned passThreads(const Size& size)
{
    return size.area() >= sharedWorkMinimumArea ? freeThreadsHere() : 1;
}

// Threads of the transform itself, which gains from them from smaller sizes on.
unsigned transformThreads(const Size& size)
{
    return size.area() >= sharedTransformMinimumArea ? freeThreadsHere() : 1;
}

// Sides already checked with isTransformable.
template <typename T>
const FftwPlan<T>& planFor(FftwDirection direction, const Size& size, const T* in, const T* out)
{
    const FftwPlan<T>* plan =
        FftwPlan<T>::find(direction, static_cast<int>(size.width), static_cast<int>(size.height), in, out,
                          sharedPlanning(size, FftwPlanning::Estimate), static_cast<int>(transformThreads(size)));
    if (!plan) throw Status("Unable to create FFT descriptor", "", 0);
    return *plan;
}

// Each image whose frame is given at (0, 0) of that zero frame of
// `frameSize`, cut where the frame is smaller: the rows of all of them in
// `threads` blocks.
template <typename T>
void copyIntoFrames(const std::vector<const RawImage<T>*>& images, const std::vector<T*>& frames, const Size& frameSize,
                    unsigned threads)
{
    std::vector<std::size_t> rows(images.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < images.size(); ++i)
        total += rows[i] = frames[i] ? std::min(images[i]->height(), frameSize.height) : 0;
    // Row g of the images' rows end to end.
    auto copyRows = [&](std::size_t begin, std::size_t end) {
        std::size_t image = 0, first = 0;
        for (std::size_t g = begin; g < end; ++g) {
            while (g >= first + rows[image]) first += rows[image++];
            const RawImage<T>& from = *images[image];
            const std::size_t y = g - first;
            std::copy_n(from.data() + y * from.width(), std::min(from.width(), frameSize.width),
                        frames[image] + y * frameSize.width);
        }
    };
    // One thread enters no OpenMP region: even an empty one costs a system call.
    if (threads <= 1 || total < 2) {
        copyRows(0, total);
        return;
    }
    // On the whole team (see forParts).
    forBlocks(static_cast<int>(std::min<std::size_t>(threads, total)), total, copyRows);
}

template <typename T>
void scale(T* values, std::size_t count, T factor, unsigned threads)
{
    const auto n = static_cast<std::ptrdiff_t>(count);
    if (threads <= 1) {
#pragma omp simd
        for (std::ptrdiff_t i = 0; i < n; ++i) values[i] *= factor;
        return;
    }
    forBlocks(static_cast<int>(threads), n, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
#pragma omp simd
        for (std::ptrdiff_t i = begin; i < end; ++i) values[i] *= factor;
    });
}

}  // namespace

template <typename T>
RawImage<Complex<T>> IPPFourierEngine<T>::forwardFFT(const RawImage<T>& image, const Size& fftSize)
{
    return forwardFFTs({&image}, fftSize).front();
}

template <typename T>
RawImage<T> IPPFourierEngine<T>::backwardFFT(const RawImage<Complex<T>>& spectrum, const Size& size)
{
    Size spectrumSize{size.width / 2 + 1, size.height};
    if (spectrum.size() != spectrumSize)
        throw Status("Size mismatch", "backwardFFT: spectrum must be size.width/2 + 1 by size.height", 0);
    if (!isTransformable(size)) throw Status("Unable to create FFT descriptor", "", 0);

    // c2r overwrites its input, and the caller's spectrum may be shared.
    RawImage<Complex<T>> scratch(spectrumSize);
    copyBytes(static_cast<void*>(scratch.data()), spectrum.data(), spectrumSize.area() * sizeof(Complex<T>));
    RawImage<T> result(size);
    T* input = reinterpret_cast<T*>(scratch.data());
    planFor(FftwDirection::ComplexToReal, size, input, result.data()).execute(input, result.data());

    // The product in double, then rounded once to T, as the scale is defined.
    T factor = static_cast<T>(1.0 / (static_cast<double>(size.width) * static_cast<double>(size.height)));
    scale(result.data(), size.area(), factor, passThreads(size));
    return result;
}

template <typename T>
std::vector<RawImage<Complex<T>>> IPPFourierEngine<T>::forwardFFTs(const std::vector<const RawImage<T>*>& images,
                                                                   const Size& fftSize)
{
    if (!isTransformable(fftSize)) throw Status("Unable to create FFT descriptor", "", 0);
    const std::size_t count = images.size();
    std::vector<RawImage<T>> padded(count);
    std::vector<T*> frames(count, nullptr);
    std::vector<RawImage<Complex<T>>> spectra;
    spectra.reserve(count);
    std::vector<T*> ins(count), outs(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (images[i]->size() == fftSize) {
            // r2c out of place leaves its input alone, so the caller's image is safe.
            ins[i] = const_cast<T*>(images[i]->data());
        } else {
            padded[i] = RawImage<T>(fftSize, T(0));
            ins[i] = frames[i] = padded[i].data();
        }
        spectra.emplace_back(Size{fftSize.width / 2 + 1, fftSize.height});
        outs[i] = reinterpret_cast<T*>(spectra[i].data());
    }
    copyIntoFrames(images, frames, fftSize, passThreads(fftSize));
    if (!executeTransforms(FftwDirection::RealToComplex, static_cast<int>(fftSize.width),
                           static_cast<int>(fftSize.height), count, ins.data(), outs.data(),
                           sharedPlanning(fftSize, FftwPlanning::Estimate),
                           static_cast<int>(transformThreads(fftSize))))
        throw Status("Unable to create FFT descriptor", "", 0);
    return spectra;
}

template <typename T>
std::vector<RawImage<Complex<T>>> forwardFFTs(IFourierEngine<T>* engine, const std::vector<const RawImage<T>*>& images,
                                              const GeneralSize<std::size_t>& fftSize)
{
    if (auto* cpu = dynamic_cast<IPPFourierEngine<T>*>(engine)) return cpu->forwardFFTs(images, fftSize);
    std::vector<RawImage<Complex<T>>> spectra;
    spectra.reserve(images.size());
    for (const RawImage<T>* image : images) spectra.push_back(engine->forwardFFT(*image, fftSize));
    return spectra;
}

template <typename T>
void IPPFourierEngine<T>::forwardBatchFFT(const BatchImage<T>&, const Size&, BatchImage<Complex<T>>&)
{
    throw Status("Not implemented", "'forwardBatchFFT' method is not implemented", 0);
}

template <typename T>
void IPPFourierEngine<T>::backwardBatchFFT(const BatchImage<Complex<T>>&, const Size&, BatchImage<T>&)
{
    throw Status("Not implemented", "'backwardBatchFFT' method is not implemented", 0);
}

template <typename T>
typename IPPFourierEngine<T>::Size IPPFourierEngine<T>::fftFriendlySize(const Size& size)
{
    return nextFftFriendlySize(size);
}

template class IPPFourierEngine<float>;
template class IPPFourierEngine<double>;
template std::vector<RawImage<Complex<float>>> forwardFFTs(IFourierEngine<float>*,
                                                           const std::vector<const RawImage<float>*>&,
                                                           const GeneralSize<std::size_t>&);
template std::vector<RawImage<Complex<double>>> forwardFFTs(IFourierEngine<double>*,
                                                            const std::vector<const RawImage<double>*>&,
                                                            const GeneralSize<std::size_t>&);
