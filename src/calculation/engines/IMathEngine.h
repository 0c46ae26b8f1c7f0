#pragma once
// Element-wise, complex, region and small-matrix arithmetic on images.
// Operands hold one element per pixel, row-major; an operation covers
// width x height elements. Failures are thrown as Status. The virtual
// operations stay in this order: the GPU engine overrides the same slots.
// No virtual destructor: engines live by value in the engine set.

#include "interface/BatchImage.h"
#include "interface/Complex.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
class IMathEngine {
public:
    using Size = GeneralSize<std::size_t>;
    using Image = RawImage<T>;
    using ComplexImage = RawImage<Complex<T>>;
    using ComplexBatch = BatchImage<Complex<T>>;

    // 0: image += value; returns a copy sharing image's pixels.
    virtual Image addScalar(Image& image, T value) = 0;
    // 1: region of A + region of B, a new image of `size`.
    virtual Image addRegions(const Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                             const Size& size) = 0;
    // 2
    virtual ComplexImage addComplex(const ComplexImage& a, const ComplexImage& b) = 0;
    // 3
    virtual Image add(const Image& a, const Image& b) = 0;
    // 4
    virtual Image& addConstInplace(Image& image, T value) = 0;
    // 5
    virtual ComplexImage& addComplexConstInplace(ComplexImage& image, Complex<T> value) = 0;
    // 6: region of A += region of B; returns a copy sharing A's pixels.
    virtual Image addRegionsInplace(Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                                    const Size& size) = 0;
    // 7
    virtual void addInplaceComplex(ComplexImage& a, const ComplexImage& b) = 0;
    // 8
    virtual void addInplace(Image& a, const Image& b) = 0;
    // 9
    virtual void subInplace(Image& a, const Image& b) = 0;
    // 10
    virtual void scaleInplace(Image& image, T value) = 0;
    // 11: a *= b over b's extent (b may be a top-left sub-block of a).
    virtual void multiplyInplace(Image& a, const Image& b) = 0;
    // 12
    virtual void multiplyInplaceComplex(ComplexImage& a, const ComplexImage& b) = 0;
    // 13: device batches only; target *= factor, each from its start image.
    virtual void multiplyInplaceBatch(const ComplexBatch& factor, ComplexBatch& target) = 0;
    // 14
    virtual ComplexImage multiplyComplex(const ComplexImage& a, const ComplexImage& b) = 0;
    // 15
    virtual Image multiply(const Image& a, const Image& b) = 0;
    // 16
    virtual ComplexImage multiplyComplexConst(const ComplexImage& a, Complex<T> value) = 0;
    // 17
    virtual Image multiplyConst(const Image& a, T value) = 0;
    // 18
    virtual ComplexImage& multiplyComplexConstInplace(ComplexImage& a, Complex<T> value) = 0;
    // 19
    virtual Image& multiplyConstInplace(Image& a, T value) = 0;
    // 20: A * B as matrices (height rows, width columns).
    virtual Image matrixMultiply(const Image& A, const Image& B) = 0;
    // 21: A * transpose(B).
    virtual Image matrixMultiplyTransposed(const Image& A, const Image& B) = 0;
    // 22
    virtual Image& divideInplace(Image& a, const Image& b) = 0;
    // 23
    virtual ComplexImage& divideInplaceComplex(ComplexImage& a, const ComplexImage& b) = 0;
    // 24
    virtual Image divideConst(const Image& a, T value) = 0;
    // 25
    virtual Image sqr(const Image& a) = 0;
    // 26
    virtual Image sqrt(const Image& a) = 0;
    // 27
    virtual Image cos(const Image& a) = 0;
    // 28
    virtual Image abs(const Image& a) = 0;
    // 29: moduli of a complex image, as a real image.
    virtual Image absComplex(const ComplexImage& a) = 0;
    // 30: |a| + |b|
    virtual Image addAbs(const Image& a, const Image& b) = 0;
    // 31: region of A - region of B, a new image of `size`.
    virtual Image subtractRegions(const Image& A, const Size& offsetA, const Image& B, const Size& offsetB,
                                  const Size& size) = 0;
    // 32
    virtual Image subtract(const Image& a, const Image& b) = 0;
    // 33
    virtual void expInplace(Image& a) = 0;
    // 34
    virtual Image ln(const Image& a) = 0;
    // 35
    virtual T sum(const Image& a) = 0;
    // 36: column of row sums; direction 2 (sums down the height) is refused.
    virtual Image directionalSum(const Image& a, int direction) = 0;
    // 37: region of dst *= region of src.
    virtual void multiplyRegion(Image& dst, const Size& dstOffset, const Image& src, const Size& srcOffset,
                                const Size& size) = 0;
    // 38: real form of 39, never supported.
    virtual Image multiplyConjugatedReal(const Image& a, const Image& b) = 0;
    // 39: a * conj(b)
    virtual ComplexImage multiplyConjugated(const ComplexImage& a, const ComplexImage& b) = 0;
    // 40: real form of 42, never supported.
    virtual void multiplyConjugatedRealInplace(Image& a, const Image& b) = 0;
    // 41: device batches only; target *= conj(factor), each from its start image.
    virtual void multiplyConjugatedBatch(const ComplexBatch& factor, ComplexBatch& target) = 0;
    // 42: a = a * conj(b)
    virtual void multiplyConjugatedInplace(ComplexImage& a, const ComplexImage& b) = 0;
    // 43: a /= b; returns a copy sharing a's pixels.
    virtual Image divideShared(Image& a, const Image& b) = 0;
    // 44
    virtual Image divide(const Image& a, const Image& b) = 0;
    // 45: sqrt(re^2 + im^2)
    virtual Image magnitude(const Image& re, const Image& im) = 0;
    // 46: a^2 + b^2
    virtual Image magnitude2(const Image& a, const Image& b) = 0;
    // 47: atan2(a, b), a the ordinate.
    virtual Image atan2(const Image& a, const Image& b) = 0;
    // 48: halves away from zero; returns a copy sharing a's pixels.
    virtual Image round(Image& a) = 0;
    // 49: truncated integer remainder folded into [0, m) for m > 0; shares a's pixels.
    virtual Image mod(Image& a, int m) = 0;
    // 50: 1 / a; shares a's pixels.
    virtual Image invert(Image& a) = 0;
    // 51
    virtual T dot(const Image& a, const Image& b) = 0;
    // 52: row vector -> square matrix with it on the diagonal.
    virtual Image diag(const Image& v) = 0;
    // 53
    virtual Image transpose(const Image& a) = 0;
    // 54: column of per-row population standard deviations.
    virtual Image rowStandardDeviation(const Image& a) = 0;
};
