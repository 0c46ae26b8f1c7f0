#pragma once
// The GPU math engine: the CPU engine with its element-wise, region, batch
// and dot slots on the device; every other slot is the CPU body on host data.

#include "calculation/engines/IPPMathEngine.h"

template <typename T>
class CudaMathEngine : public IPPMathEngine<T> {
public:
    CudaMathEngine();
    ~CudaMathEngine();
    CudaMathEngine(const CudaMathEngine&) = delete;
    CudaMathEngine& operator=(const CudaMathEngine&) = delete;
};

extern template class CudaMathEngine<float>;
extern template class CudaMathEngine<double>;
