#pragma once
// The image every numerical step works on: geometry plus a pooled host block
// and an optional device mirror. Copies share the blocks; the side that is
// asked for is brought up to date lazily, as one whole-image transfer.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "interface/Complex.h"
#include "interface/GeneralSize.h"
#include "interface/MemoryPool.h"

template <typename T>
struct gpuDataDeleter {
    void operator()(T* block) const;
};

template <typename T>
concept RealElement = std::same_as<T, float> || std::same_as<T, double>;

template <typename T>
concept DeviceModeElement = RealElement<T> || std::same_as<T, Complex<float>> || std::same_as<T, Complex<double>>;

template <typename T>
class RawImage {
public:
    using Size = GeneralSize<std::size_t>;

    RawImage() = default;
    explicit RawImage(const Size& size) requires DeviceModeElement<T>;
    // Every element set to value; 0 (or -0) comes from a zero-filled block.
    RawImage(const Size& size, T value) requires RealElement<T>;
    RawImage(const Size& size, std::uint64_t channels, bool zeroFill) requires RealElement<T>;
    RawImage(const Size& size, std::uint64_t channels) requires std::same_as<T, float>;
    // Copies byteSize bytes from data; always host current.
    RawImage(const T* data, const Size& size) requires RealElement<T>;
    RawImage(const T* data, const Size& size, std::uint64_t channels) requires std::same_as<T, unsigned char>;
    RawImage(const RawImage& other) = default;
    // A view of other's pixels as newSize, when the pixel counts agree;
    // otherwise other's own size is kept.
    RawImage(const RawImage& other, const Size& newSize);
    RawImage& operator=(const RawImage& other);
    ~RawImage();

    std::uint64_t elementsPerPixel() const { return elementsPerPixel_; }
    Size size() const { return size_; }
    std::size_t width() const { return size_.width; }
    std::size_t height() const { return size_.height; }
    std::uint64_t byteSize() const { return byteSize_; }
    std::uint64_t elementCount() const { return elementCount_; }
    bool isEmpty() const { return (size_.width == 0 || size_.height == 0) && !hostBlock && !deviceBlock; }

    // Host address of the first element. On a host-current image this and
    // pixel() only read the image, so workers may call them on one shared
    // image; on a device-current image they bring the host copy up to date,
    // which only one thread may do: share an image with workers after
    // syncToHost().
    T* data() const requires DeviceModeElement<T>;
    // Brings the host copy up to date once, on the calling thread, so that
    // later reads of this image value write nothing.
    void syncToHost() const;
    // Host address of pixel (x, y) = (position.width, position.height).
    T* pixel(const Size& position) const;
    T* deviceData() const;
    T* devicePixel(const Size& position) const requires RealElement<T>;
    // Drops both blocks, handing the host block back like the destructor.
    void clear();

    // A device block only, current, contents undefined, whatever the GPU mode:
    // results of device work in an element type the engine set does not switch.
    static RawImage onDevice(const Size& size) requires DeviceModeElement<T>;

    // GPU mode of new images of this element type (set by the engine set).
    // Process-wide; atomic because the engine sets of two devices may set it
    // from two threads while images are made.
    static void setUseGpu(int useGpu) requires DeviceModeElement<T> { RawImage::useGpu.store(useGpu); }
    static inline std::atomic<int> useGpu{0};

    // Whether the device copy holds the current pixels.
    bool isDeviceCurrent() const { return deviceCurrent; }
    bool hasHostBlock() const { return static_cast<bool>(hostBlock); }
    bool hasDeviceBlock() const { return static_cast<bool>(deviceBlock); }

private:
    void setGeometry(const Size& size, std::uint64_t channels);
    void takeHostBlock(bool zeroFill) const;
    void takeDeviceBlock() const;
    void release();
    T* hostAccess() const;
    T* deviceAccess() const;

    std::uint64_t elementsPerPixel_ = 0;
    Size size_{};
    std::uint64_t byteSize_ = 0;
    std::uint64_t elementCount_ = 0;
    // Accessors on a read-only image may still take blocks and flip the flag.
    mutable std::shared_ptr<T> hostBlock;
    mutable bool deviceCurrent = false;
    mutable std::shared_ptr<T> deviceBlock;
};

extern template class RawImage<float>;
extern template class RawImage<double>;
extern template class RawImage<Complex<float>>;
extern template class RawImage<Complex<double>>;
extern template class RawImage<unsigned char>;
