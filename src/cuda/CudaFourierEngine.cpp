/*
 * Transforms real images to half spectra and back with cuFFT, one at a time or in batches. Each of
 * the four transforms asks ensurePlan for a plan that fits the call, runs it, and on the way back
 * divides by the number of pixels. The forward ones first copy an input of another size into a
 * scratch buffer of the transform's size. Plans and scratch buffers are state shared by successive
 * calls, so a call may replace what the one before it used.
 */
#include "cuda/CudaFourierEngine.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include "cuda/GpuBatch.h"
#include "cuda/GpuFftSize.h"
#include "interface/GpuCalls.h"
#include "interface/Log.h"

namespace {

// The precision comes from T and the direction from the flag; the plan's type must agree with the
// pointers later handed to the transform.
template <typename T>
CufftType transformType(bool toComplex)
{
    if constexpr (std::is_same_v<T, float>)
        return toComplex ? CufftType::R2C : CufftType::C2R;
    else
        return toComplex ? CufftType::D2Z : CufftType::Z2D;
}

// A device copy that lives for one call.
template <typename E>
std::unique_ptr<E, gpuDataDeleter<E>> deviceCopy(const E* source, std::size_t count)
{
    // The pointer owns the block before the copy starts, so an exception from the copy would still
    // free it.
    std::unique_ptr<E, gpuDataDeleter<E>> copy(static_cast<E*>(gpuMalloc(count * sizeof(E))));
    gpuCopyOnDevice(source, count * sizeof(E), copy.get());
    return copy;
}

}  // namespace

template <typename T>
CudaFourierEngine<T>::CudaFourierEngine() = default;

template <typename T>
CudaFourierEngine<T>::~CudaFourierEngine()
{
    for (Plan* plan : {&forwardPlan, &backwardPlan, &forwardBatchPlan, &backwardBatchPlan}) {
        if (!plan->made) continue;
        const int result = cufft().destroy(plan->handle);
        // Thrown out of a destructor it would end the process: the log line is all.
        if (result != cufftSuccess)
            ErrorLog(1) << "CuFFT error"
                        << ". Status code: " << result;
        plan->made = false;
    }
}

// A batch of 0 and a batch of 1 count as different plans, since they are made by different cuFFT
// calls.
template <typename T>
void CudaFourierEngine<T>::ensurePlan(Plan& plan, bool toComplex, const Size& size, std::uint64_t batch)
{
    if (plan.made && plan.size == size && plan.batch == batch) return;
    ICufft& library = cufft();
    if (plan.made) {
        // Cleared before the destroy, so that if the check throws, neither a later call nor the
        // destructor destroys this handle again.
        plan.made = false;
        checkCufftResult(library.destroy(plan.handle));
    }
    // cuFFT takes the slowest-changing dimension first, hence height before width.
    const int height = static_cast<int>(size.height), width = static_cast<int>(size.width);
    CufftHandle handle = 0;
    if (batch == 0) {
        checkCufftResult(library.plan2d(&handle, height, width, transformType<T>(toComplex)));
    } else {
        int dimensions[2] = {height, width};
        // Elements from one image to the next on the real and the complex side. For 8 x 4 (width x
        // height) that is 32 real and (8 / 2 + 1) * 4 = 20 complex values. The two swap places
        // with the direction, and the null layouts mean that the data is tightly packed.
        const int real = width * height, half = (width / 2 + 1) * height;
        checkCufftResult(library.planMany(&handle, 2, dimensions, nullptr, 1, toComplex ? real : half, nullptr, 1,
                                          toComplex ? half : real, transformType<T>(toComplex),
                                          static_cast<int>(batch)));
    }
    // Recorded only once the plan exists: after a failed creation made is still false, and the
    // next call tries again.
    plan = Plan{true, handle, size, batch};
}

template <typename T>
RawImage<Complex<T>> CudaFourierEngine<T>::forwardFFT(const RawImage<T>& image, const Size& fftSize)
{
    const T* source = image.deviceData();
    if (image.size() != fftSize) {
        if (scratchImage.size() == fftSize) {
            // A kept buffer still holds the previous image, which would show beyond the edges of a
            // smaller one.
            checkCudaStatus(gpuFill(scratchImage.deviceData(), scratchImage.elementCount(), T(0)));
        } else {
            // Lets go of the old buffer first, so that the old and the new one need not fit in
            // device memory together.
            scratchImage = RawImage<T>();
            scratchImage = RawImage<T>(fftSize, T(0));
        }
        // The smaller of the two sizes is copied, so an image larger than the transform is cropped
        // and a smaller one keeps zeros around it.
        patchLauncher.launchCopyKernel(source, image.width(), fftSize.width, std::min(image.height(), fftSize.height),
                                       std::min(image.width(), fftSize.width), scratchImage.deviceData());
        source = scratchImage.deviceData();
    }
    ensurePlan(forwardPlan, true, fftSize, 0);
    // The spectrum of real input is conjugate-symmetric, so width / 2 + 1 columns hold all of it:
    // 5 for a width of 8.
    RawImage<Complex<T>> result(Size(fftSize.width / 2 + 1, fftSize.height));
    checkCufftResult(cufftForward(cufft(), forwardPlan.handle, const_cast<T*>(source), result.deviceData()));
    return result;
}

template <typename T>
RawImage<T> CudaFourierEngine<T>::backwardFFT(const RawImage<Complex<T>>& spectrum, const Size& size)
{
    ensurePlan(backwardPlan, false, size, 0);
    RawImage<T> result(size);
    // cuFFT's complex-to-real transform overwrites its input; the caller's
    // spectrum stays as it was.
    const auto input = deviceCopy(spectrum.deviceData(), (size.width / 2 + 1) * size.height);
    checkCufftResult(cufftBackward(cufft(), backwardPlan.handle, input.get(), result.deviceData()));
    // cuFFT does not normalise: forward and back again multiplies each pixel by the area, 32 for 8
    // x 4.
    mathLauncher.launchDivideConstInplaceKernel(result.deviceData(), size.area(), static_cast<T>(size.area()));
    return result;
}

template <typename T>
void CudaFourierEngine<T>::forwardBatchFFT(const BatchImage<T>& input, const Size& size, BatchImage<Complex<T>>& output)
{
    // The output sets how many images are transformed. When the sizes match, they are read
    // straight from the input, which must then hold that many from its start on.
    const std::uint64_t count = output.count;
    T* source = batchStart(input);
    if (input.width != size.width || input.height != size.height) {
        if (scratchBatch.count != count || scratchBatch.width != size.width || scratchBatch.height != size.height) {
            scratchBatch = BatchImage<T>();
            scratchBatch = makeBatch<T>(count, size);
        }
        // No image is read past the end of the input; the scratch images
        // beyond it keep what they held and their spectra go unread.
        const std::uint64_t available = input.count > input.start ? input.count - input.start : 0;
        // With 10 input images, a start of 6 and 8 wanted, only 4 are copied.
        patchLauncher.launchCopyKernel<T>(source, input.width, input.height, std::min(count, available), size.width,
                                          size.height, batchStart(scratchBatch));
        source = batchStart(scratchBatch);
    }
    ensurePlan(forwardBatchPlan, true, size, count);
    checkCufftResult(cufftForward(cufft(), forwardBatchPlan.handle, source, batchStart(output)));
}

template <typename T>
void CudaFourierEngine<T>::backwardBatchFFT(const BatchImage<Complex<T>>& input, const Size& size,
                                            BatchImage<T>& output)
{
    ensurePlan(backwardBatchPlan, false, size, input.count);
    // Unlike backwardFFT this makes no copy, so the input spectra are overwritten and must not be
    // used afterwards.
    checkCufftResult(cufftBackward(cufft(), backwardBatchPlan.handle, batchStart(input), batchStart(output)));
    const std::uint64_t skipped = output.start * output.width * output.height;
    // Divides from the output's start to its end: with start 2, images of 8 x 4 and 320 elements,
    // 64 are skipped and 256 divided. The min keeps the unsigned subtraction from wrapping when
    // the start lies past the end.
    mathLauncher.launchDivideConstInplaceKernel(
        batchStart(output), output.elementCount - std::min(skipped, output.elementCount), static_cast<T>(size.area()));
}

template <typename T>
typename CudaFourierEngine<T>::Size CudaFourierEngine<T>::fftFriendlySize(const Size& size)
{
    return gpuFftFriendlySize(size);
}

template class CudaFourierEngine<float>;
template class CudaFourierEngine<double>;
