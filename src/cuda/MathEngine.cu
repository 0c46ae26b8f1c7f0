#include "cuda/DeviceLaunch.cuh"
#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelModules.h"
#include "cuda/MathEngineBodies.h"

template <typename T>
__global__ void addKernel(const T* a, const T* b, u64 n, T* out)
{
    addBody(threadX(), a, b, n, out);
}
template <typename T>
__global__ void addKernel(const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
{
    addRegionBody(threadX(), threadY(), src, srcStride, dstStride, rows, cols, dst);
}
template <typename T>
__global__ void addInplaceKernel(const T* src, u64 n, T* inout)
{
    addInplaceBody(threadX(), src, n, inout);
}
template <typename T>
__global__ void addInplaceKernel(const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
{
    addRegionBody(threadX(), threadY(), src, srcStride, dstStride, rows, cols, dst);
}
template <typename T>
__global__ void addConstInplaceKernel(T* inout, u64 n, T value)
{
    addConstInplaceBody(threadX(), inout, n, value);
}
template <typename T>
__global__ void subtractInplaceKernel(const T* src, u64 n, T* inout)
{
    subtractInplaceBody(threadX(), src, n, inout);
}
template <typename T>
__global__ void multiplyKernel(const T* a, const T* b, u64 n, T* out)
{
    multiplyBody(threadX(), a, b, n, out);
}
template <typename T>
__global__ void multiplyKernel(const T* src, u64 n, T* inout)
{
    multiplyInplaceBody(threadX(), src, n, inout);
}
template <typename T>
__global__ void multiplyConstInplaceKernel(T* inout, u64 n, T value)
{
    multiplyConstInplaceBody(threadX(), inout, n, value);
}
template <typename T>
__global__ void divideInplaceKernel(T* inout, u64 n, const T* divisor)
{
    divideInplaceBody(threadX(), inout, n, divisor);
}
template <typename T>
__global__ void divideConstInplaceKernel(T* inout, u64 n, T value)
{
    divideConstInplaceBody(threadX(), inout, n, value);
}
template <typename T>
__global__ void invertInplaceKernel(T* inout, u64 n)
{
    invertInplaceBody(threadX(), inout, n);
}
template <typename T>
__global__ void expKernel(T* inout, u64 n)
{
    expBody(threadX(), inout, n);
}
template <typename T>
__global__ void logNKernel(const T* src, u64 n, T* out)
{
    logNBody(threadX(), src, n, out);
}
__global__ void multiplyKernel(const float2* src, u64 n, float2* inout)
{
    multiplyComplexBody(threadX(), src, n, inout);
}
__global__ void multiplyKernel(const double2* src, u64 n, double2* inout)
{
    multiplyComplexBody(threadX(), src, n, inout);
}
__global__ void multiplyConjugatedKernel(const float2* src, u64 n, float2* inout)
{
    multiplyConjugatedBody(threadX(), src, n, inout);
}
__global__ void multiplyConjugatedKernel(const double2* src, u64 n, double2* inout)
{
    multiplyConjugatedBody(threadX(), src, n, inout);
}

namespace {

template <typename T>
int launchAdd(const T* a, const T* b, u64 n, T* out)
{
    void (*kernel)(const T*, const T*, u64, T*) = addKernel<T>;
    return launchKernel(linearLaunch(n), kernel, a, b, n, out);
}
template <typename T>
int launchAddRegion(const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
{
    void (*kernel)(const T*, u64, u64, u64, u64, T*) = addKernel<T>;
    return launchKernel(planeLaunch(cols, rows), kernel, src, srcStride, dstStride, rows, cols, dst);
}
template <typename T>
int launchAddInplace(const T* src, u64 n, T* inout)
{
    void (*kernel)(const T*, u64, T*) = addInplaceKernel<T>;
    return launchKernel(linearLaunch(n), kernel, src, n, inout);
}
template <typename T>
int launchAddInplaceRegion(const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
{
    void (*kernel)(const T*, u64, u64, u64, u64, T*) = addInplaceKernel<T>;
    return launchKernel(planeLaunch(cols, rows), kernel, src, srcStride, dstStride, rows, cols, dst);
}
template <typename T>
int launchAddConstInplace(T* inout, u64 n, T value)
{
    return launchKernel(linearLaunch(n), addConstInplaceKernel<T>, inout, n, value);
}
template <typename T>
int launchSubtractInplace(const T* src, u64 n, T* inout)
{
    return launchKernel(linearLaunch(n), subtractInplaceKernel<T>, src, n, inout);
}
template <typename T>
int launchMultiply(const T* a, const T* b, u64 n, T* out)
{
    void (*kernel)(const T*, const T*, u64, T*) = multiplyKernel<T>;
    return launchKernel(linearLaunch(n), kernel, a, b, n, out);
}
template <typename T>
int launchMultiplyInplace(const T* src, u64 n, T* inout)
{
    void (*kernel)(const T*, u64, T*) = multiplyKernel<T>;
    return launchKernel(linearLaunch(n), kernel, src, n, inout);
}
template <typename T>
int launchMultiplyConstInplace(T* inout, u64 n, T value)
{
    return launchKernel(linearLaunch(n), multiplyConstInplaceKernel<T>, inout, n, value);
}
template <typename T>
int launchDivideInplace(T* inout, u64 n, const T* divisor)
{
    return launchKernel(linearLaunch(n), divideInplaceKernel<T>, inout, n, divisor);
}
template <typename T>
int launchDivideConstInplace(T* inout, u64 n, T value)
{
    return launchKernel(linearLaunch(n), divideConstInplaceKernel<T>, inout, n, value);
}
template <typename T>
int launchInvertInplace(T* inout, u64 n)
{
    return launchKernel(linearLaunch(n), invertInplaceKernel<T>, inout, n);
}
template <typename T>
int launchExp(T* inout, u64 n)
{
    return launchKernel(linearLaunch(n), expKernel<T>, inout, n);
}
template <typename T>
int launchLogN(const T* src, u64 n, T* out)
{
    return launchKernel(linearLaunch(n), logNKernel<T>, src, n, out);
}
template <typename T>
int launchMultiplyComplex(const Complex<T>* src, u64 n, Complex<T>* inout)
{
    using P = typename DevicePair<T>::type;
    void (*kernel)(const P*, u64, P*) = multiplyKernel;
    return launchKernel(linearLaunch(n), kernel, reinterpret_cast<const P*>(src), n, reinterpret_cast<P*>(inout));
}
template <typename T>
int launchMultiplyConjugated(const Complex<T>* src, u64 n, Complex<T>* inout)
{
    using P = typename DevicePair<T>::type;
    void (*kernel)(const P*, u64, P*) = multiplyConjugatedKernel;
    return launchKernel(linearLaunch(n), kernel, reinterpret_cast<const P*>(src), n, reinterpret_cast<P*>(inout));
}

template <typename T>
void addModule(MathEngineLaunches<T>& m)
{
    m.add = launchAdd<T>;
    m.addRegion = launchAddRegion<T>;
    m.addInplace = launchAddInplace<T>;
    m.addInplaceRegion = launchAddInplaceRegion<T>;
    m.addConstInplace = launchAddConstInplace<T>;
    m.subtractInplace = launchSubtractInplace<T>;
    m.multiply = launchMultiply<T>;
    m.multiplyInplace = launchMultiplyInplace<T>;
    m.multiplyConstInplace = launchMultiplyConstInplace<T>;
    m.divideInplace = launchDivideInplace<T>;
    m.divideConstInplace = launchDivideConstInplace<T>;
    m.invertInplace = launchInvertInplace<T>;
    m.exp = launchExp<T>;
    m.logN = launchLogN<T>;
    m.multiplyComplex = launchMultiplyComplex<T>;
    m.multiplyConjugated = launchMultiplyConjugated<T>;
}

}  // namespace

void addMathEngineKernels(KernelLaunchTable& table)
{
    addModule(table.floats.math);
    addModule(table.doubles.math);
}
