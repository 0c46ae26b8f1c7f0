#pragma once
// The GPU Fourier engine: cuFFT plans kept between calls, zero-padding
// scratch buffers, and the GPU rule for transform sizes. Each plan and
// scratch buffer remembers the sizes (and batch count) it was made for and is
// made anew for a call that brings others.

#include <cstdint>

#include "calculation/engines/IFourierEngine.h"
#include "cuda/Cufft.h"
#include "cuda/KernelLaunchers.h"
#include "interface/GpuCalls.h"

template <typename T>
class CudaFourierEngine : public IFourierEngine<T> {
public:
    using typename IFourierEngine<T>::Size;

    CudaFourierEngine();
    // Destroys the plans; a failing destroy is logged, never thrown.
    ~CudaFourierEngine();
    CudaFourierEngine(const CudaFourierEngine&) = delete;
    CudaFourierEngine& operator=(const CudaFourierEngine&) = delete;

    RawImage<Complex<T>> forwardFFT(const RawImage<T>& image, const Size& fftSize) override;
    RawImage<T> backwardFFT(const RawImage<Complex<T>>& spectrum, const Size& size) override;
    void forwardBatchFFT(const BatchImage<T>& input, const Size& size, BatchImage<Complex<T>>& output) override;
    void backwardBatchFFT(const BatchImage<Complex<T>>& input, const Size& size, BatchImage<T>& output) override;
    // 7-smooth sides, even widths, for sides from 201 to 4095.
    Size fftFriendlySize(const Size& size) override;

    // Device blocks the scratch buffers hold (0 to 2).
    int scratchBlocks() const { return int(scratchImage.hasDeviceBlock()) + int(static_cast<bool>(scratchBatch.data)); }

private:
    struct Plan {
        bool made = false;
        CufftHandle handle = 0;
        Size size{};
        std::uint64_t batch = 0;
    };

    // plan made for size and batch (0: a single 2-D plan), remade when it was
    // made for others.
    void ensurePlan(Plan& plan, bool toComplex, const Size& size, std::uint64_t batch);

    Plan forwardPlan;
    Plan backwardPlan;
    Plan forwardBatchPlan;
    Plan backwardBatchPlan;
    RawImage<T> scratchImage;
    BatchImage<T> scratchBatch;
    MathEngineLauncher mathLauncher;
    PatchEngineLauncher patchLauncher;
};

extern template class CudaFourierEngine<float>;
extern template class CudaFourierEngine<double>;
