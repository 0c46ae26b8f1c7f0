#pragma once
// The GPU sort engine. No slot runs on the device yet: each one forwards to
// the CPU twin, which reaches pixels through the host accessors.

#include "calculation/engines/IPPSortEngine.h"
#include "calculation/engines/ISortEngine.h"

template <typename T>
class CudaSortEngine : public ISortEngine<T> {
public:
    using typename ISortEngine<T>::Size;

    CudaSortEngine();
    ~CudaSortEngine();
    CudaSortEngine(const CudaSortEngine&) = delete;
    CudaSortEngine& operator=(const CudaSortEngine&) = delete;

    void sort(RawImage<T>& image, int order, std::uint64_t n) override { twin.sort(image, order, n); }
    RawImage<T> unique(const RawImage<T>& image) override { return twin.unique(image); }
    RawImage<T> diff(const RawImage<T>& vector) override { return twin.diff(vector); }
    T maxOfImages(const std::vector<RawImage<T>>& images) override { return twin.maxOfImages(images); }
    T maxMagnitudeValue(const RawImage<T>& image) override { return twin.maxMagnitudeValue(image); }
    T maxAllChannels(const RawImage<T>& image) override { return twin.maxAllChannels(image); }
    T max(const RawImage<T>& image) override { return twin.max(image); }
    Size maxPosition(const RawImage<T>& image) override { return twin.maxPosition(image); }
    RawImage<T> minmod(const RawImage<T>& a, const RawImage<T>& b) override { return twin.minmod(a, b); }

private:
    IPPSortEngine<T> twin;
};

extern template class CudaSortEngine<float>;
extern template class CudaSortEngine<double>;
