/*
 * Does element-wise arithmetic on images and batches by launching one kernel per call on the
 * operands' device data. Forms that return a new image allocate it with the size of the first
 * operand; in-place forms write into their target. Two-image operations compare sizes before
 * anything is launched, because the kernels receive one element count for both operands. The batch
 * forms make no such check and leave it to the caller, and the dot product goes to the BLAS
 * wrapper instead of a kernel.
 */
#include "cuda/CudaMathEngine.h"

#include "cuda/GpuBatch.h"
#include "interface/GpuCalls.h"
#include "interface/Status.h"

namespace {

// Both sides must match, not just the area, so 2 x 8 against 4 x 4 throws. The two type parameters
// let it serve real and complex images alike; the texts let each caller name its own operation.
template <typename A, typename B>
void checkSameSize(const A& a, const B& b, const char* title, const char* message)
{
    if (a.width() != b.width() || a.height() != b.height()) throw Status(title, message, 0);
}

}  // namespace

template <typename T>
CudaMathEngine<T>::CudaMathEngine() = default;

template <typename T>
CudaMathEngine<T>::~CudaMathEngine() = default;

template <typename T>
typename CudaMathEngine<T>::Image CudaMathEngine<T>::add(const Image& a, const Image& b)
{
    checkSameSize(a, b, "Size mismatch", "add: size of values must be the same");
    Image result(a.size());
    launcher.launchAddKernel(a.deviceData(), b.deviceData(), a.size().area(), result.deviceData());
    return result;
}

// Returns the argument itself and not a copy, so calls can be chained on the same image.
template <typename T>
typename CudaMathEngine<T>::Image& CudaMathEngine<T>::addConstInplace(Image& image, T value)
{
    launcher.launchAddConstInplaceKernel(image.deviceData(), image.size().area(), value);
    return image;
}

template <typename T>
typename CudaMathEngine<T>::Image CudaMathEngine<T>::addRegionsInplace(Image& A, const Size& offsetA, const Image& B,
                                                                       const Size& offsetB, const Size& size)
{
    // A region may end exactly at the edge: in an image 10 wide, offset 6 with size 4 passes and
    // size 5 throws. Both regions are checked before either image is asked for its pixels.
    if (offsetA.width + size.width > A.width() || offsetA.height + size.height > A.height())
        throw Status("Size mismatch", "addInplace: first matrix region is too big", 0);
    if (offsetB.width + size.width > B.width() || offsetB.height + size.height > B.height())
        throw Status("Size mismatch", "addInplace: second matrix region is too big", 0);
    const T* source = B.devicePixel(offsetB);
    T* destination = A.devicePixel(offsetA);
    // Each image's full width is passed as its own row step, so the two regions may lie in images
    // of different widths. The region's height and width only set how much is added.
    launcher.launchAddInplaceKernel(source, B.width(), A.width(), size.height, size.width, destination);
    return Image(A);
}

template <typename T>
void CudaMathEngine<T>::addInplace(Image& a, const Image& b)
{
    checkSameSize(a, b, "Size mismatch", "addInplace: size of values must be the same");
    launcher.launchAddInplaceKernel(b.deviceData(), a.size().area(), a.deviceData());
}

// The operands are not interchangeable as they are in addInplace: b is what gets subtracted, and a
// is both the minuend and the place for the result.
template <typename T>
void CudaMathEngine<T>::subInplace(Image& a, const Image& b)
{
    checkSameSize(a, b, "Size mismatch", "subInplace: size of values must be the same");
    launcher.launchSubtractInplaceKernel(b.deviceData(), a.size().area(), a.deviceData());
}

template <typename T>
void CudaMathEngine<T>::multiplyInplace(Image& a, const Image& b)
{
    checkSameSize(a, b, "Incorrect parameters", "multiply: arguments must have the same size");
    launcher.launchMultiplyKernel(b.deviceData(), a.size().area(), a.deviceData());
}

template <typename T>
void CudaMathEngine<T>::multiplyInplaceComplex(ComplexImage& a, const ComplexImage& b)
{
    checkSameSize(a, b, "Incorrect parameters", "multiply: arguments must have the same size");
    launcher.launchMultiplyKernel<T>(b.deviceData(), a.size().area(), a.deviceData());
}

// The count is the target's, so the factor must hold at least that many elements from its own
// start on.
template <typename T>
void CudaMathEngine<T>::multiplyInplaceBatch(const ComplexBatch& factor, ComplexBatch& target)
{
    launcher.launchMultiplyKernel<T>(batchStart(factor), target.elementCount, batchStart(target));
}

template <typename T>
typename CudaMathEngine<T>::Image CudaMathEngine<T>::multiply(const Image& a, const Image& b)
{
    checkSameSize(a, b, "Size mismatch", "multiply: size of values must be the same");
    // Allocated only after the size check, so a mismatch costs no device memory. Neither operand
    // is written, unlike in multiplyInplace.
    Image result(a.size());
    launcher.launchMultiplyKernel(a.deviceData(), b.deviceData(), a.size().area(), result.deviceData());
    return result;
}

template <typename T>
typename CudaMathEngine<T>::Image& CudaMathEngine<T>::multiplyConstInplace(Image& a, T value)
{
    launcher.launchMultiplyConstInplaceKernel(a.deviceData(), a.size().area(), value);
    return a;
}

template <typename T>
typename CudaMathEngine<T>::Image& CudaMathEngine<T>::divideInplace(Image& a, const Image& b)
{
    checkSameSize(a, b, "Incorrect parameters", "divideInplace: arguments must have the same size");
    // The dividend comes first and the divisor last here, the reverse of the multiply and subtract
    // launches above; keep this in mind when copying one of these calls.
    launcher.launchDivideInplaceKernel(a.deviceData(), a.size().area(), b.deviceData());
    return a;
}

template <typename T>
void CudaMathEngine<T>::expInplace(Image& a)
{
    launcher.launchExpKernel(a.deviceData(), a.size().area());
}

// Leaves its argument alone and fills a new image, whereas expInplace overwrites its argument.
template <typename T>
typename CudaMathEngine<T>::Image CudaMathEngine<T>::ln(const Image& a)
{
    Image result(a.size());
    launcher.launchLogNKernel(a.deviceData(), a.size().area(), result.deviceData());
    return result;
}

// As in multiplyInplaceBatch, the target gives the count and receives the product, and the sizes
// are up to the caller.
template <typename T>
void CudaMathEngine<T>::multiplyConjugatedBatch(const ComplexBatch& factor, ComplexBatch& target)
{
    launcher.launchMultiplyConjugatedKernel<T>(batchStart(factor), target.elementCount, batchStart(target));
}

// Conjugation makes the order of the operands matter: b is passed as the factor and a as the
// target, the same roles as in the batch form.
template <typename T>
void CudaMathEngine<T>::multiplyConjugatedInplace(ComplexImage& a, const ComplexImage& b)
{
    checkSameSize(a, b, "Incorrect parameters", "multiply: arguments must have the same size");
    launcher.launchMultiplyConjugatedKernel<T>(b.deviceData(), a.size().area(), a.deviceData());
}

// The original values are gone after the call, so a caller that still needs them must take a real
// copy beforehand, not one that shares the blocks.
template <typename T>
typename CudaMathEngine<T>::Image CudaMathEngine<T>::invert(Image& a)
{
    launcher.launchInvertInplaceKernel(a.deviceData(), a.size().area());
    return Image(a);
}

// The result comes back as a plain number instead of an image. Unequal sizes throw before the BLAS
// call, which is given a's element count for both vectors.
template <typename T>
T CudaMathEngine<T>::dot(const Image& a, const Image& b)
{
    checkSameSize(a, b, "Inconsistent sizes for vector multiplication", "");
    return blas.dot(a.deviceData(), b.deviceData(), a.elementCount());
}

// The header declares these two instantiations extern, so other files rely on the code generated
// here; a further element type would need a line in both places.
template class CudaMathEngine<float>;
template class CudaMathEngine<double>;
