#pragma once
// The GPU patch engine: the CPU engine with region copies, patch additions and
// the batch patch slots on the device; row and column selection and the
// checked copies are the CPU bodies.

#include "calculation/engines/IPPPatchEngine.h"

template <typename T>
class CudaPatchEngine : public IPPPatchEngine<T> {
public:
    CudaPatchEngine();
    ~CudaPatchEngine();
    CudaPatchEngine(const CudaPatchEngine&) = delete;
    CudaPatchEngine& operator=(const CudaPatchEngine&) = delete;
};

extern template class CudaPatchEngine<float>;
extern template class CudaPatchEngine<double>;
