#pragma once
// The GPU math engine: the CPU engine with its element-wise, region, batch
// and dot slots on the device; every other slot is the CPU body on host data
// (scaleInplace and divideShared call the CPU forms by name and stay there).

#include "calculation/engines/IPPMathEngine.h"
#include "cuda/GpuBlas.h"
#include "cuda/KernelLaunchers.h"

template <typename T>
class CudaMathEngine : public IPPMathEngine<T> {
public:
    using typename IPPMathEngine<T>::Size;
    using typename IPPMathEngine<T>::Image;
    using typename IPPMathEngine<T>::ComplexImage;
    using typename IPPMathEngine<T>::ComplexBatch;

    CudaMathEngine();
    ~CudaMathEngine();
    CudaMathEngine(const CudaMathEngine&) = delete;
    CudaMathEngine& operator=(const CudaMathEngine&) = delete;

    Image add(const Image& a, const Image& b) override;
    Image& addConstInplace(Image& image, T value) override;
    // Returns an image sharing A's blocks.
    Image addRegionsInplace(Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                            const Size& size) override;
    void addInplace(Image& a, const Image& b) override;
    void subInplace(Image& a, const Image& b) override;
    // Equal sizes only: the CPU form's smaller b is refused here.
    void multiplyInplace(Image& a, const Image& b) override;
    void multiplyInplaceComplex(ComplexImage& a, const ComplexImage& b) override;
    void multiplyInplaceBatch(const ComplexBatch& factor, ComplexBatch& target) override;
    Image multiply(const Image& a, const Image& b) override;
    Image& multiplyConstInplace(Image& a, T value) override;
    Image& divideInplace(Image& a, const Image& b) override;
    void expInplace(Image& a) override;
    Image ln(const Image& a) override;
    void multiplyConjugatedBatch(const ComplexBatch& factor, ComplexBatch& target) override;
    void multiplyConjugatedInplace(ComplexImage& a, const ComplexImage& b) override;
    // 1 / a in a's own blocks; returns an image sharing them.
    Image invert(Image& a) override;
    T dot(const Image& a, const Image& b) override;

private:
    MathEngineLauncher launcher;
    GpuBlas blas;
};

extern template class CudaMathEngine<float>;
extern template class CudaMathEngine<double>;
