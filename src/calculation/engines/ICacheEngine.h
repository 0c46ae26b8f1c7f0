#pragma once
// Keeps intermediate images of a calculation under (key, size) so a later
// step can take them again. Real and complex images live apart. A store may
// be refused in silence: callers ask contains, then get, else compute.

#include <cstddef>
#include <cstdint>

#include "interface/Complex.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
class ICacheEngine {
public:
    virtual void storeImage(const RawImage<T>& image, const GeneralSize<std::size_t>& size, std::int64_t key) = 0;
    virtual void storeComplexImage(const RawImage<Complex<T>>& image, const GeneralSize<std::size_t>& size,
                                   std::int64_t key) = 0;
    // The stored image (sharing its blocks), or an empty image.
    virtual RawImage<Complex<T>> getComplexImage(const GeneralSize<std::size_t>& size, std::int64_t key) = 0;
    virtual RawImage<T> getImage(const GeneralSize<std::size_t>& size, std::int64_t key) = 0;
    virtual bool containsComplexImage(const GeneralSize<std::size_t>& size, std::int64_t key) = 0;
    virtual bool containsImage(const GeneralSize<std::size_t>& size, std::int64_t key) = 0;
    // Removes every image of its kind under the key, whatever its size.
    virtual void eraseComplexImages(std::int64_t key) = 0;
    virtual void eraseImages(std::int64_t key) = 0;
    // The only engine interface deleted through itself.
    virtual ~ICacheEngine() = default;
};
