/*
 * Holds one integer image as a set of sizes and a heap block. The sized constructors first work
 * out and store the sizes, then take the block, because allocate reads elementCount. Copying an
 * image copies the sizes and takes another share of the block, so a sample written through one
 * copy shows in the others. Running out of memory is logged and thrown as a Status.
 */
#pragma once
// The integer image in which pixels cross the plug-in boundary: interleaved
// samples of 8, 16 or 32 bits in a plain heap block shared between copies.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "interface/GeneralSize.h"
#include "interface/Log.h"
#include "interface/Status.h"

// The block comes from calloc or malloc, so it has to go back through std::free; the default
// deleter of shared_ptr would use delete.
struct raw_deleter {
    void operator()(void* block) const { std::free(block); }
};

template <typename P>
class IntImage {
public:
    std::uint64_t channels = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t byteSize = 0;
    std::uint64_t bitsPerSample = 0;
    std::uint64_t elementCount = 0;

    IntImage() = default;
    IntImage(const GeneralSize<std::size_t>& size, std::uint64_t channels, std::uint64_t bitsPerSample, bool zeroFill)
    {
        setFields(size, channels, bitsPerSample);
        allocate(zeroFill);
    }
    // Copies byteSize bytes from data; the image never refers to data again.
    IntImage(const P* data, const GeneralSize<std::size_t>& size, std::uint64_t channels, std::uint64_t bitsPerSample)
    {
        setFields(size, channels, bitsPerSample);
        allocate(false);
        // With zero bytes nothing is read, so data may then be null.
        if (byteSize) std::memcpy(block.get(), data, byteSize);
    }

    void clear()
    {
        channels = width = height = byteSize = bitsPerSample = elementCount = 0;
        block.reset();
    }
    // An image built with a zero width or height still owns a block, as allocate asks for at least
    // one element, so it does not count as empty; a default-made or cleared one does.
    bool isEmpty() const { return (width == 0 || height == 0) && !block; }
    P* data() const { return block.get(); }
    P* pixel(const GeneralSize<std::size_t>& point) const
    {
        // With width 10 and 3 channels, point (2, 1) starts at sample (10 * 1 + 2) * 3 = 36.
        return block ? block.get() + (width * point.height + point.width) * channels : nullptr;
    }

    void allocate(bool zeroFill)
    {
        // Asking for one element when the count is 0 leaves a null result with a single meaning,
        // failure.
        void* raw = zeroFill ? std::calloc(elementCount ? elementCount : 1, sizeof(P))
                             : std::malloc((elementCount ? elementCount : 1) * sizeof(P));
        if (!raw) {
            ErrorLog(1) << "Critical error: Not enough memory to allocate image object";
            throw Status("Critical error", "Not enough memory to allocate image object", 0);
        }
        // shared_ptr frees the block itself when its bookkeeping cannot be allocated.
        block = std::shared_ptr<P>(static_cast<P*>(raw), raw_deleter());
    }

private:
    void setFields(const GeneralSize<std::size_t>& size, std::uint64_t channelCount, std::uint64_t bits)
    {
        // Both products are formed before a field is written. For 2-byte samples, 3 channels of
        // 100 x 50 give 15000 elements and 30000 bytes; bits is only stored and does not enter the
        // sizes.
        const std::uint64_t count = checkedProduct<std::uint64_t>(channelCount, size.area());
        const std::uint64_t bytes = checkedProduct<std::uint64_t>(count, sizeof(P));
        channels = channelCount;
        width = size.width;
        height = size.height;
        bitsPerSample = bits;
        elementCount = count;
        byteSize = bytes;
    }

    std::shared_ptr<P> block;
};
