/*
 * Implements the IMathEngine interface for real and complex images, with the function bodies kept
 * out of the header. The signatures show what an operation may change: a const reference is an
 * input, a non-const image reference is open to writing, and results come back as an image value,
 * a reference or a plain T. The class has no data members, so values pass from one step to the
 * next only through the images a caller hands on. The centroid in IPPMiscEngine chains calls of
 * the interface this way, feeding a matrix product into sum.
 */
#pragma once
// The CPU math engine: every operation is one pass over host pixels through
// the vector primitives of the platform layer. Stateless; any thread may call
// it, but in-place and shared operations write into their first image, which
// no other thread may use meanwhile.

#include "calculation/engines/IMathEngine.h"

template <typename T>
class IPPMathEngine : public IMathEngine<T> {
public:
    using typename IMathEngine<T>::Size;
    using typename IMathEngine<T>::Image;
    using typename IMathEngine<T>::ComplexImage;
    using typename IMathEngine<T>::ComplexBatch;

    // The image is a non-const reference although the result is returned by value, so a const
    // image or a temporary cannot be passed here.
    Image addScalar(Image& image, T value) override;
    // One size serves both operands, while each offset places that rectangle in its own image.
    Image addRegions(const Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                     const Size& size) override;
    ComplexImage addComplex(const ComplexImage& a, const ComplexImage& b) override;
    Image add(const Image& a, const Image& b) override;
    Image& addConstInplace(Image& image, T value) override;
    ComplexImage& addComplexConstInplace(ComplexImage& image, Complex<T> value) override;
    // Returns an Image by value, unlike addConstInplace, which returns a reference.
    Image addRegionsInplace(Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                            const Size& size) override;
    void addInplaceComplex(ComplexImage& a, const ComplexImage& b) override;
    void addInplace(Image& a, const Image& b) override;
    void subInplace(Image& a, const Image& b) override;
    void scaleInplace(Image& image, T value) override;
    void multiplyInplace(Image& a, const Image& b) override;
    void multiplyInplaceComplex(ComplexImage& a, const ComplexImage& b) override;
    // The batch forms take the writable operand second: factor is const and target receives the
    // products, the reverse of multiplyInplace.
    void multiplyInplaceBatch(const ComplexBatch& factor, ComplexBatch& target) override;
    ComplexImage multiplyComplex(const ComplexImage& a, const ComplexImage& b) override;
    Image multiply(const Image& a, const Image& b) override;
    ComplexImage multiplyComplexConst(const ComplexImage& a, Complex<T> value) override;
    Image multiplyConst(const Image& a, T value) override;
    ComplexImage& multiplyComplexConstInplace(ComplexImage& a, Complex<T> value) override;
    Image& multiplyConstInplace(Image& a, T value) override;
    Image matrixMultiply(const Image& A, const Image& B) override;
    // B is the transposed operand: centerOfMass passes a 1-row ramp of w columns as A and an
    // h-row, w-column image as B, which only fits as A times B transposed.
    Image matrixMultiplyTransposed(const Image& A, const Image& B) override;
    Image& divideInplace(Image& a, const Image& b) override;
    ComplexImage& divideInplaceComplex(ComplexImage& a, const ComplexImage& b) override;
    Image divideConst(const Image& a, T value) override;
    Image sqr(const Image& a) override;
    Image sqrt(const Image& a) override;
    Image cos(const Image& a) override;
    Image abs(const Image& a) override;
    Image absComplex(const ComplexImage& a) override;
    Image addAbs(const Image& a, const Image& b) override;
    Image subtractRegions(const Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                          const Size& size) override;
    Image subtract(const Image& a, const Image& b) override;
    void expInplace(Image& a) override;
    Image ln(const Image& a) override;
    T sum(const Image& a) override;
    Image directionalSum(const Image& a, int direction) override;
    // The destination comes first with its own offset, and the product stays in dst since nothing
    // is returned.
    void multiplyRegion(Image& dst, const Size& dstOffset, const Image& src, const Size& srcOffset,
                        const Size& size) override;
    Image multiplyConjugatedReal(const Image& a, const Image& b) override;
    ComplexImage multiplyConjugated(const ComplexImage& a, const ComplexImage& b) override;
    void multiplyConjugatedRealInplace(Image& a, const Image& b) override;
    void multiplyConjugatedBatch(const ComplexBatch& factor, ComplexBatch& target) override;
    void multiplyConjugatedInplace(ComplexImage& a, const ComplexImage& b) override;
    Image divideShared(Image& a, const Image& b) override;
    Image divide(const Image& a, const Image& b) override;
    Image magnitude(const Image& re, const Image& im) override;
    Image magnitude2(const Image& a, const Image& b) override;
    Image atan2(const Image& a, const Image& b) override;
    Image round(Image& a) override;
    Image mod(Image& a, int m) override;
    Image invert(Image& a) override;
    T dot(const Image& a, const Image& b) override;
    Image diag(const Image& v) override;
    Image transpose(const Image& a) override;
    Image rowStandardDeviation(const Image& a) override;
};

// Stops each including file from instantiating the class itself; the linker takes the float and
// double versions from the one place that defines them.
extern template class IPPMathEngine<float>;
extern template class IPPMathEngine<double>;
