/*
 * Converts images between double and float and dilates them on the device. Dilation always runs in
 * float: the input passes through toFloat, the kernel writes a separate float image, and fromFloat
 * turns that into the engine's own type. In the float engine both conversions fall through to the
 * CPU engine.
 */
#include "cuda/CudaImageEngine.h"

#include <type_traits>

#include "cuda/KernelLaunchTable.h"
#include "interface/GpuCalls.h"

template <typename T>
CudaImageEngine<T>::CudaImageEngine(ICalculationStepsDelegate<T>* delegate) : IPPImageEngine<T>(delegate)
{
}

template <typename T>
RawImage<float> CudaImageEngine<T>::toFloat(const RawImage<T>& image)
{
    if constexpr (std::is_same_v<T, float>) {
        return IPPImageEngine<T>::toFloat(image);
    } else {
        // The double engine makes a new image, so later changes to the result do not reach the
        // argument.
        RawImage<float> result(image.size());
        checkNppStatus(launchOrNoDevice(kernelLaunchTable().toFloat, image.deviceData(), result.deviceData(),
                                        image.size().area()));
        return result;
    }
}

template <typename T>
RawImage<T> CudaImageEngine<T>::fromFloat(const RawImage<float>& image)
{
    if constexpr (std::is_same_v<T, float>) {
        return IPPImageEngine<T>::fromFloat(image);
    } else {
        RawImage<T> result(image.size());
        checkNppStatus(launchOrNoDevice(kernelLaunchTable().fromFloat, image.deviceData(), result.deviceData(),
                                        image.size().area()));
        return result;
    }
}

template <typename T>
RawImage<T> CudaImageEngine<T>::dilate(const RawImage<T>& image, const RawImage<unsigned char>& element)
{
    // First, so that the float engine's shared view of it shares its device block too.
    image.deviceData();
    // Going through float costs the double engine precision: 16777217 enters the kernel as
    // 16777216.
    RawImage<float> out(image.size());
    const RawImage<float> in = this->toFloat(image);
    // The last two arguments put the element's anchor at its middle, rounding down: 1 for a width
    // of 3, 2 for a width of 4.
    checkNppStatus(launchOrNoDevice(kernelLaunchTable().dilate, in.deviceData(), out.deviceData(), in.width(),
                                    in.height(), element.deviceData(), element.width(), element.height(),
                                    element.width() / 2, element.height() / 2));
    return this->fromFloat(out);
}

template <typename T>
void CudaImageEngine<T>::dilateInplace(RawImage<T>& image, const RawImage<unsigned char>& element)
{
    // Dilation reads neighbouring pixels, so the result is built apart and assigned only when
    // complete; if dilate throws, the image still refers to its old values.
    RawImage<T> result = this->dilate(image, element);
    image = result;
}

template class CudaImageEngine<float>;
template class CudaImageEngine<double>;
