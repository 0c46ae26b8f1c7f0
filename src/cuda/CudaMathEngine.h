#pragma once
// The GPU math engine. No slot runs on the device yet: each one forwards to
// the CPU twin, which reaches pixels through the host accessors.

#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IPPMathEngine.h"

template <typename T>
class CudaMathEngine : public IMathEngine<T> {
public:
    using typename IMathEngine<T>::Size;
    using typename IMathEngine<T>::Image;
    using typename IMathEngine<T>::ComplexImage;
    using typename IMathEngine<T>::ComplexBatch;

    CudaMathEngine();
    ~CudaMathEngine();
    CudaMathEngine(const CudaMathEngine&) = delete;
    CudaMathEngine& operator=(const CudaMathEngine&) = delete;

    Image addScalar(Image& image, T value) override { return twin.addScalar(image, value); }
    Image addRegions(const Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                     const Size& size) override
    {
        return twin.addRegions(A, offsetA, B, offsetB, size);
    }
    ComplexImage addComplex(const ComplexImage& a, const ComplexImage& b) override { return twin.addComplex(a, b); }
    Image add(const Image& a, const Image& b) override { return twin.add(a, b); }
    Image& addConstInplace(Image& image, T value) override { return twin.addConstInplace(image, value); }
    ComplexImage& addComplexConstInplace(ComplexImage& image, Complex<T> value) override
    {
        return twin.addComplexConstInplace(image, value);
    }
    Image addRegionsInplace(Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                            const Size& size) override
    {
        return twin.addRegionsInplace(A, offsetA, B, offsetB, size);
    }
    void addInplaceComplex(ComplexImage& a, const ComplexImage& b) override { twin.addInplaceComplex(a, b); }
    void addInplace(Image& a, const Image& b) override { twin.addInplace(a, b); }
    void subInplace(Image& a, const Image& b) override { twin.subInplace(a, b); }
    void scaleInplace(Image& image, T value) override { twin.scaleInplace(image, value); }
    void multiplyInplace(Image& a, const Image& b) override { twin.multiplyInplace(a, b); }
    void multiplyInplaceComplex(ComplexImage& a, const ComplexImage& b) override { twin.multiplyInplaceComplex(a, b); }
    void multiplyInplaceBatch(ComplexBatch& a, const ComplexBatch& b) override { twin.multiplyInplaceBatch(a, b); }
    ComplexImage multiplyComplex(const ComplexImage& a, const ComplexImage& b) override
    {
        return twin.multiplyComplex(a, b);
    }
    Image multiply(const Image& a, const Image& b) override { return twin.multiply(a, b); }
    ComplexImage multiplyComplexConst(const ComplexImage& a, Complex<T> value) override
    {
        return twin.multiplyComplexConst(a, value);
    }
    Image multiplyConst(const Image& a, T value) override { return twin.multiplyConst(a, value); }
    ComplexImage& multiplyComplexConstInplace(ComplexImage& a, Complex<T> value) override
    {
        return twin.multiplyComplexConstInplace(a, value);
    }
    Image& multiplyConstInplace(Image& a, T value) override { return twin.multiplyConstInplace(a, value); }
    Image matrixMultiply(const Image& A, const Image& B) override { return twin.matrixMultiply(A, B); }
    Image matrixMultiplyTransposed(const Image& A, const Image& B) override
    {
        return twin.matrixMultiplyTransposed(A, B);
    }
    Image& divideInplace(Image& a, const Image& b) override { return twin.divideInplace(a, b); }
    ComplexImage& divideInplaceComplex(ComplexImage& a, const ComplexImage& b) override
    {
        return twin.divideInplaceComplex(a, b);
    }
    Image divideConst(const Image& a, T value) override { return twin.divideConst(a, value); }
    Image sqr(const Image& a) override { return twin.sqr(a); }
    Image sqrt(const Image& a) override { return twin.sqrt(a); }
    Image cos(const Image& a) override { return twin.cos(a); }
    Image abs(const Image& a) override { return twin.abs(a); }
    Image absComplex(const ComplexImage& a) override { return twin.absComplex(a); }
    Image addAbs(const Image& a, const Image& b) override { return twin.addAbs(a, b); }
    Image subtractRegions(const Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                          const Size& size) override
    {
        return twin.subtractRegions(A, offsetA, B, offsetB, size);
    }
    Image subtract(const Image& a, const Image& b) override { return twin.subtract(a, b); }
    void expInplace(Image& a) override { twin.expInplace(a); }
    Image ln(const Image& a) override { return twin.ln(a); }
    T sum(const Image& a) override { return twin.sum(a); }
    Image directionalSum(const Image& a, int direction) override { return twin.directionalSum(a, direction); }
    void multiplyRegion(Image& dst, const Size& dstOffset, const Image& src, const Size& srcOffset,
                        const Size& size) override
    {
        twin.multiplyRegion(dst, dstOffset, src, srcOffset, size);
    }
    Image multiplyConjugatedReal(const Image& a, const Image& b) override { return twin.multiplyConjugatedReal(a, b); }
    ComplexImage multiplyConjugated(const ComplexImage& a, const ComplexImage& b) override
    {
        return twin.multiplyConjugated(a, b);
    }
    void multiplyConjugatedRealInplace(Image& a, const Image& b) override { twin.multiplyConjugatedRealInplace(a, b); }
    void multiplyConjugatedBatch(ComplexBatch& a, const ComplexBatch& b) override
    {
        twin.multiplyConjugatedBatch(a, b);
    }
    void multiplyConjugatedInplace(ComplexImage& a, const ComplexImage& b) override
    {
        twin.multiplyConjugatedInplace(a, b);
    }
    Image divideShared(Image& a, const Image& b) override { return twin.divideShared(a, b); }
    Image divide(const Image& a, const Image& b) override { return twin.divide(a, b); }
    Image magnitude(const Image& re, const Image& im) override { return twin.magnitude(re, im); }
    Image magnitude2(const Image& a, const Image& b) override { return twin.magnitude2(a, b); }
    Image atan2(const Image& a, const Image& b) override { return twin.atan2(a, b); }
    Image round(Image& a) override { return twin.round(a); }
    Image mod(Image& a, int m) override { return twin.mod(a, m); }
    Image invert(Image& a) override { return twin.invert(a); }
    T dot(const Image& a, const Image& b) override { return twin.dot(a, b); }
    Image diag(const Image& v) override { return twin.diag(v); }
    Image transpose(const Image& a) override { return twin.transpose(a); }
    Image rowStandardDeviation(const Image& a) override { return twin.rowStandardDeviation(a); }

private:
    IPPMathEngine<T> twin;
};

extern template class CudaMathEngine<float>;
extern template class CudaMathEngine<double>;
