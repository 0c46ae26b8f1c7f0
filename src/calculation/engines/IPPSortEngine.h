/*
 * Declares the sorting and maximum engine, with its members compiled once for float and double.
 * Sorting rewrites the caller's image in place, while the other operations read const inputs and
 * return their results by value.
 */
#pragma once
// CPU sorting and maxima. Stateless; concurrent calls on different images
// are independent.

#include "calculation/engines/ISortEngine.h"

template <typename T>
class IPPSortEngine : public ISortEngine<T> {
public:
    using Size = typename ISortEngine<T>::Size;

    void sort(RawImage<T>& image, int order, std::uint64_t n) override;
    RawImage<T> unique(const RawImage<T>& image) override;
    RawImage<T> diff(const RawImage<T>& vector) override;
    T maxOfImages(const std::vector<RawImage<T>>& images) override;
    T maxMagnitudeValue(const RawImage<T>& image) override;
    T maxAllChannels(const RawImage<T>& image) override;
    T max(const RawImage<T>& image) override;
    // The result is a point, not an extent: width holds the column, height the row.
    Size maxPosition(const RawImage<T>& image) override;
    RawImage<T> minmod(const RawImage<T>& a, const RawImage<T>& b) override;
};

extern template class IPPSortEngine<float>;
extern template class IPPSortEngine<double>;
