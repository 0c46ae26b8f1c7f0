#pragma once
// The GPU sort engine: the CPU engine with the signed maximum reduced on the
// device; every other slot is the CPU body.

#include "calculation/engines/IPPSortEngine.h"

template <typename T>
class CudaSortEngine : public IPPSortEngine<T> {
public:
    CudaSortEngine() = default;
    CudaSortEngine(const CudaSortEngine&) = delete;
    CudaSortEngine& operator=(const CudaSortEngine&) = delete;

    // The largest element of the first width x height, NaNs passed over; 0 for none.
    T max(const RawImage<T>& image) override;
};

extern template class CudaSortEngine<float>;
extern template class CudaSortEngine<double>;
