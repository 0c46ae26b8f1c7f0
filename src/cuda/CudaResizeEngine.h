#pragma once
// The GPU resize engine: the CPU engine with zero padding and cutting on the
// device; every other slot is the CPU body (cutVector cuts on the host).

#include "calculation/engines/IPPResizeEngine.h"

template <typename T>
class CudaResizeEngine : public IPPResizeEngine<T> {
public:
    CudaResizeEngine();
    ~CudaResizeEngine();
    CudaResizeEngine(const CudaResizeEngine&) = delete;
    CudaResizeEngine& operator=(const CudaResizeEngine&) = delete;
};

extern template class CudaResizeEngine<float>;
extern template class CudaResizeEngine<double>;
