#pragma once
// The GPU resize engine: the CPU engine with zero padding and cutting on the
// device; every other slot is the CPU body (cutVector cuts on the host).

#include "calculation/engines/IPPResizeEngine.h"
#include "cuda/KernelLaunchers.h"

template <typename T>
class CudaResizeEngine : public IPPResizeEngine<T> {
public:
    using typename IPPResizeEngine<T>::Size;

    CudaResizeEngine();
    ~CudaResizeEngine();
    CudaResizeEngine(const CudaResizeEngine&) = delete;
    CudaResizeEngine& operator=(const CudaResizeEngine&) = delete;

    // Refuses a source larger in both directions only: one direction grows
    // the result instead.
    RawImage<T> padImage(const RawImage<T>& image, const Size& size, const Size& offset) const override;
    RawImage<T> cutImage(const RawImage<T>& image, const Size& size, const Size& offset) const override;

private:
    PatchEngineLauncher launcher;
};

extern template class CudaResizeEngine<float>;
extern template class CudaResizeEngine<double>;
