/*
 * Keeps an image's pixels in a host block, a device block or both, with deviceCurrent telling
 * which side is up to date. Constructors set the geometry first, because the blocks are sized from
 * it. Pixel pointers are handed out through hostAccess and deviceAccess, which copy the whole
 * image across when the other side is current and then flip the flag. The flag is copied along
 * with an image and afterwards changes separately in each copy, although the blocks are shared.
 */
#include "interface/RawImage.h"

#include <cstring>
#include <new>

#include "interface/GpuCalls.h"
#include "interface/Log.h"
#include "platform/Forking.h"

template <typename T>
void gpuDataDeleter<T>::operator()(T* block) const
{
    try {
        gpuFree(block);
    } catch (...) {
        // checkCudaStatus has logged it; a destructor must not throw.
    }
}

template struct gpuDataDeleter<float>;
template struct gpuDataDeleter<double>;
template struct gpuDataDeleter<Complex<float>>;
template struct gpuDataDeleter<Complex<double>>;
template struct gpuDataDeleter<unsigned char>;
template struct gpuDataDeleter<std::uint64_t>;

template <typename T>
void RawImage<T>::setGeometry(const Size& size, std::uint64_t channels)
{
    // Checked before anything changes, so a refused size leaves the image as it was.
    const std::uint64_t count = checkedProduct<std::uint64_t>(channels, size.area());
    // For a float image of 200 x 100 with 3 channels, count is 60000 and bytes is 240000.
    const std::uint64_t bytes = checkedProduct<std::uint64_t>(count, sizeof(T));
    elementsPerPixel_ = channels;
    size_ = size;
    elementCount_ = count;
    byteSize_ = bytes;
}

template <typename T>
void RawImage<T>::takeHostBlock(bool zeroFill) const
{
    hostBlock = MemoryPool<T>::get(size_, elementCount_, elementsPerPixel_, zeroFill);
}

template <typename T>
void RawImage<T>::takeDeviceBlock() const
{
    // shared_ptr frees the block itself when its bookkeeping cannot be allocated.
    deviceBlock = std::shared_ptr<T>(static_cast<T*>(gpuMalloc(byteSize_)), gpuDataDeleter<T>());
}

template <typename T>
RawImage<T>::RawImage(const Size& size) requires DeviceModeElement<T>
{
    setGeometry(size, 1);
    if (useGpu) {
        takeDeviceBlock();
        // Set although no pixel has been written: with the flag false, deviceAccess would try to
        // fill the block from a host block that does not exist.
        deviceCurrent = true;
    } else {
        takeHostBlock(false);
    }
}

template <typename T>
RawImage<T> RawImage<T>::onDevice(const Size& size) requires DeviceModeElement<T>
{
    RawImage image;
    image.setGeometry(size, 1);
    image.takeDeviceBlock();
    image.deviceCurrent = true;
    return image;
}

template <typename T>
RawImage<T>::RawImage(const Size& size, T value) requires RealElement<T>
{
    // clang 14 compiles constrained members of the explicit instantiations
    // below for every element type: the body is kept to the real ones.
    if constexpr (RealElement<T>) {
        setGeometry(size, 1);
        if (useGpu) {
            takeDeviceBlock();
            deviceCurrent = true;
            // Zero is all zero bytes, so a bytewise clear does; other values need the elementwise
            // fill below.
            if (value == T(0)) {
                try {
                    gpuZero(deviceBlock.get(), byteSize_);
                } catch (...) {
                    deviceBlock.reset();
                    deviceCurrent = false;
                    throw;
                }
            } else {
                int status = gpuFill(deviceBlock.get(), elementCount_, value);
                // gpuFill reports failure by a returned status, not by an exception as gpuZero
                // does, so the block is dropped first and the status passed on afterwards.
                if (status != 0) {
                    release();
                    checkCudaStatus(status);
                }
            }
        } else if (value == T(0)) {
            takeHostBlock(true);
        } else {
            // No zeroing is needed, as the loop writes every element.
            takeHostBlock(false);
            T* p = hostBlock.get();
            for (std::uint64_t i = 0; i < elementCount_; ++i) p[i] = value;
        }
    }
}

// Without zeroFill the contents are undefined on either side, and the caller must write them
// before reading.
template <typename T>
RawImage<T>::RawImage(const Size& size, std::uint64_t channels, bool zeroFill) requires RealElement<T>
{
    setGeometry(size, channels);
    if (useGpu) {
        takeDeviceBlock();
        deviceCurrent = true;
        if (zeroFill) {
            try {
                gpuZero(deviceBlock.get(), byteSize_);
            } catch (...) {
                deviceBlock.reset();
                deviceCurrent = false;
                throw;
            }
        }
    } else {
        takeHostBlock(zeroFill);
    }
}

template <typename T>
RawImage<T>::RawImage(const Size& size, std::uint64_t channels) requires std::same_as<T, float>
{
    setGeometry(size, channels);
    if (useGpu) {
        takeDeviceBlock();
        deviceCurrent = true;
    } else {
        takeHostBlock(false);
    }
}

// Goes to the host even in GPU mode, as the source is host memory; a device block is taken only
// when deviceAccess is first called.
template <typename T>
RawImage<T>::RawImage(const T* data, const Size& size) requires RealElement<T>
{
    setGeometry(size, 1);
    takeHostBlock(false);
    if (byteSize_) copyBytes(hostBlock.get(), data, byteSize_);
}

template <typename T>
RawImage<T>::RawImage(const T* data, const Size& size, std::uint64_t channels) requires std::same_as<T, unsigned char>
{
    setGeometry(size, channels);
    takeHostBlock(false);
    if (byteSize_) std::memcpy(hostBlock.get(), data, byteSize_);
}

template <typename T>
RawImage<T>::RawImage(const RawImage& other, const Size& newSize)
    : elementsPerPixel_(other.elementsPerPixel_),
      size_(other.size_),
      byteSize_(other.byteSize_),
      elementCount_(other.elementCount_),
      hostBlock(other.hostBlock),
      deviceCurrent(other.deviceCurrent),
      deviceBlock(other.deviceBlock)
{
    // Equal areas keep the element and byte counts valid, so only the shape changes. A 100 x 50
    // image can be seen as 50 x 100, while a request for 100 x 40 leaves it at 100 x 50.
    if (other.size_.area() == newSize.area()) size_ = newSize;
}

// Leaves the geometry alone; clear and operator= set it themselves afterwards.
template <typename T>
void RawImage<T>::release()
{
    // A tracked host block returns to its pool when its last share dies.
    deviceBlock.reset();
    hostBlock.reset();
    deviceCurrent = false;
}

template <typename T>
RawImage<T>& RawImage<T>::operator=(const RawImage& other)
{
    if (this == &other) return *this;
    // Take shares of the source first: it may be reachable only through us.
    std::shared_ptr<T> host = other.hostBlock;
    std::shared_ptr<T> device = other.deviceBlock;
    bool current = other.deviceCurrent;
    Size size = other.size_;
    std::uint64_t channels = other.elementsPerPixel_;
    release();
    // Recomputes the counts from the source's own size and channels, which have passed the same
    // check before.
    setGeometry(size, channels);
    hostBlock = std::move(host);
    deviceBlock = std::move(device);
    // Taking over the flag with both blocks means that assignment itself causes no transfer.
    deviceCurrent = current;
    return *this;
}

template <typename T>
RawImage<T>::~RawImage()
{
    release();
}

template <typename T>
void RawImage<T>::clear()
{
    release();
    // Zero sizes together with no blocks make isEmpty true again.
    setGeometry(Size{}, 0);
}

template <typename T>
T* RawImage<T>::hostAccess() const
{
    if (deviceCurrent) {
        // Left unfilled, because the transfer overwrites the whole block.
        if (!hostBlock) takeHostBlock(false);
        gpuCopyToHost(deviceBlock.get(), byteSize_, hostBlock.get());
        // Cleared only after the copy, so a transfer that throws leaves the device side current.
        // The device block is kept but counts as stale from here on, since the caller may write
        // through the returned pointer. On a device-current image, data(), deviceData(), data()
        // therefore costs three transfers.
        deviceCurrent = false;
    }
    // Null when the image has no pixels on either side, as after clear.
    return hostBlock.get();
}

template <typename T>
T* RawImage<T>::deviceAccess() const
{
    // Taken once and kept through later host accesses, so going back to the device costs a copy
    // but no new allocation.
    if (!deviceBlock) takeDeviceBlock();
    if (!deviceCurrent) {
        gpuCopyToDevice(hostBlock.get(), byteSize_, deviceBlock.get());
        // From now on the host copy is the stale one, even if the caller only reads on the device;
        // the next host access copies everything back.
        deviceCurrent = true;
    }
    return deviceBlock.get();
}

template <typename T>
void RawImage<T>::syncToHost() const
{
    // Only the side effect is wanted. A second call finds the flag already false and copies
    // nothing.
    hostAccess();
}

template <typename T>
T* RawImage<T>::data() const requires DeviceModeElement<T>
{
    return hostAccess();
}

template <typename T>
T* RawImage<T>::pixel(const Size& position) const
{
    T* base = hostAccess();
    if (!base) return nullptr;
    // The height of position is the row and its width the column: in an image 100 wide with 3
    // elements per pixel, (5, 2) lies at (2 * 100 + 5) * 3 = 615.
    return base + (position.height * size_.width + position.width) * elementsPerPixel_;
}

template <typename T>
T* RawImage<T>::deviceData() const
{
    return deviceAccess();
}

template <typename T>
T* RawImage<T>::devicePixel(const Size& position) const requires RealElement<T>
{
    T* base = deviceAccess();
    if (!base) return nullptr;
    return base + (position.height * size_.width + position.width) * elementsPerPixel_;
}

// A new element type needs a line here and also one for MemoryPool and gpuDataDeleter, whose
// members are likewise defined out of the header.
template class RawImage<float>;
template class RawImage<double>;
template class RawImage<Complex<float>>;
template class RawImage<Complex<double>>;
template class RawImage<unsigned char>;
