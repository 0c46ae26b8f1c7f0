/*
 * Does element-wise, region and matrix arithmetic on real and complex images by handing their
 * buffers to the vp primitives. The usual path is to compare sizes, narrow the element count with
 * length(), allocate a result or reuse the first image, and make one primitive call. Region
 * operations check their bounds with checkedRegionWidth or regionFits and then go row by row
 * through regionRows. These checks come before the first write, so an in-place call refused for
 * its sizes leaves its image unchanged. Refusals are thrown as Status, and so are primitive
 * failures where the code looks at the returned status.
 */
#include "calculation/engines/IPPMathEngine.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/Forking.h"
#include "platform/VectorPrimitives.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The primitives take 32-bit lengths; a longer run is refused rather than
// cut to its low bits.
int length(std::uint64_t n, const char* operation)
{
    // The largest accepted count is 2147483647, the top of a 32-bit int, so the cast below keeps
    // the value.
    if (n >= (std::uint64_t(1) << 31))
        throw Status("Not supported", std::string(operation) + ": images of 2^31 elements or more are not supported",
                     0);
    return static_cast<int>(n);
}

template <typename I>
std::uint64_t count(const I& image)
{
    // Widened before multiplying, so the product is formed in 64 bits and length() sees the full
    // count.
    return std::uint64_t(image.width()) * image.height();
}

template <typename A, typename B>
bool sameSize(const A& a, const B& b)
{
    // Both dimensions must agree; 2 x 6 and 3 x 4 hold equally many elements but differ here.
    return a.width() == b.width() && a.height() == b.height();
}

// Written so that a huge offset cannot wrap around and pass.
bool regionFits(const Size& offset, const Size& size, std::size_t width, std::size_t height)
{
    // The size is tested before it is subtracted, since the unsigned difference would wrap
    // otherwise. In a width of 10, a region 4 wide fits at offset 6 (6 <= 6) but not at 7.
    return size.width <= width && offset.width <= width - size.width && size.height <= height &&
           offset.height <= height - size.height;
}

// The caller evaluates the condition and picks the title, because the operations do not share one
// title for a size mismatch.
void checkSize(bool same, const char* title, const char* message)
{
    if (!same) throw Status(title, message, 0);
}

// Chooses the primitive that regionRows applies to each row.
enum class RegionOp { add, subtract, multiply };

// One primitive call per region row; rows of the two images (and of dst)
// advance by their own widths.
template <typename T>
void regionRows(RegionOp op, const T* p1, std::size_t w1, const T* p2, std::size_t w2, T* dst, std::size_t wDst,
                const Size& size, int w)
{
    // A region 3 wide in an image 10 wide handles 3 values per row and steps by 10, so the values
    // beside the region are not touched. A height of 0 makes no call.
    for (std::size_t r = 0; r < size.height; ++r) {
        const T* row1 = p1 + r * w1;
        const T* row2 = p2 + r * w2;
        T* rowDst = dst + r * wDst;
        switch (op) {
        case RegionOp::add: vp::add(w, row1, row2, rowDst); break;
        // The first image goes first; swapping the rows would change the sign of the result.
        case RegionOp::subtract: vp::sub(w, row1, row2, rowDst); break;
        // The second image is passed as the first factor here, unlike in the other two cases.
        case RegionOp::multiply: vp::mul(w, row2, row1, rowDst); break;
        }
    }
}

// Callers that tell errors apart by title should note that sibling methods differ: divideInplace
// reports incorrectParameters, divideInplaceComplex sizeMismatch.
const char* const sizeMismatch = "Size mismatch";
const char* const incorrectParameters = "Incorrect parameters";

// Checks that both regions fit their images; returns the row length.
template <typename Image>
int checkedRegionWidth(const Image& A, const Size& offsetA, const Image& B, const Size& offsetB, const Size& size,
                       const std::string& operation)
{
    // Each region is tested against its own image, as the two may differ in size and offset.
    if (!regionFits(offsetA, size, A.width(), A.height()))
        throw Status(sizeMismatch, operation + ": first matrix region is too big", 0);
    if (!regionFits(offsetB, size, B.width(), B.height()))
        throw Status(sizeMismatch, operation + ": second matrix region is too big", 0);
    // Only the row length has to fit an int, because the primitives are called once per row; the
    // region as a whole may hold more elements.
    return length(size.width, operation.c_str());
}

}  // namespace

// ---- sums and differences -------------------------------------------------

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::addScalar(Image& image, T value)
{
    // The qualified name calls this class's own version directly, without virtual dispatch. The
    // image passed in is changed as well.
    IPPMathEngine::addConstInplace(image, value);
    return Image(image);
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::addRegions(const Image& A, const Size& offsetA, const Image& B,
                                                              const Size& offsetB, const Size& size)
{
    int w = checkedRegionWidth(A, offsetA, B, offsetB, size, "add");
    // Taken after the bounds check, so the offset is known to lie within the image.
    const T* pA = A.pixel(offsetA);
    const T* pB = B.pixel(offsetB);
    Image R(size);
    // The result is exactly as large as the region, so its rows step by size.width while the
    // sources step by their full widths.
    regionRows(RegionOp::add, pA, A.width(), pB, B.width(), R.data(), size.width, size, w);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::ComplexImage IPPMathEngine<T>::addComplex(const ComplexImage& a, const ComplexImage& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "add: size of values must be the same");
    // a alone gives the count, since the sizes were found equal just before.
    int n = length(count(a), "add");
    ComplexImage R(a.size());
    const Complex<T>* pa = a.data();
    const Complex<T>* pb = b.data();
    vp::add(n, pa, pb, R.data());
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::add(const Image& a, const Image& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "add: size of values must be the same");
    int n = length(count(a), "add");
    Image R(a.size());
    const T* pa = a.data();
    const T* pb = b.data();
    vp::add(n, pa, pb, R.data());
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image& IPPMathEngine<T>::addConstInplace(Image& image, T value)
{
    int n = length(count(image), "add");
    T* p = image.data();
    // The same pointer is source and destination. A nonzero status becomes an exception, whereas
    // divideConst drops its status.
    if (int status = vp::addConst(p, value, p, n))
        throw Status("Error in adding scalar to matrix", "Add returned an error", status);
    return image;
}

template <typename T>
typename IPPMathEngine<T>::ComplexImage& IPPMathEngine<T>::addComplexConstInplace(ComplexImage& image, Complex<T> value)
{
    int n = length(count(image), "add");
    Complex<T>* p = image.data();
    // Works like the real version, but adds a complex constant to each element.
    if (int status = vp::addConst(p, value, p, n))
        throw Status("Error in adding matrix on scalar", "Add returned an error", status);
    return image;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::addRegionsInplace(Image& A, const Size& offsetA, const Image& B,
                                                                     const Size& offsetB, const Size& size)
{
    int w = checkedRegionWidth(A, offsetA, B, offsetB, size, "add");
    T* pA = A.pixel(offsetA);
    const T* pB = B.pixel(offsetB);
    // A serves as first operand and destination, so both step by A's width and the values outside
    // the region keep their contents.
    regionRows(RegionOp::add, pA, A.width(), pB, B.width(), pA, A.width(), size, w);
    return Image(A);
}

template <typename T>
void IPPMathEngine<T>::addInplaceComplex(ComplexImage& a, const ComplexImage& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "addInplace: size of values must be the same");
    int n = length(count(a), "addInplace");
    Complex<T>* pa = a.data();
    // a is read and overwritten in the same call, so no temporary image is needed.
    vp::add(n, pa, b.data(), pa);
}

template <typename T>
void IPPMathEngine<T>::addInplace(Image& a, const Image& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "addInplace: size of values must be the same");
    int n = length(count(a), "addInplace");
    T* pa = a.data();
    vp::add(n, pa, b.data(), pa);
}

template <typename T>
void IPPMathEngine<T>::subInplace(Image& a, const Image& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "subInplace: size of values must be the same");
    int n = length(count(a), "subInplace");
    T* pa = a.data();
    // a is the left operand and also receives the difference; b is only read.
    vp::sub(n, pa, b.data(), pa);
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::addAbs(const Image& a, const Image& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "addAbs: size of values must be the same");
    int n = length(count(a), "addAbs");
    Image R(a.size());
    // Holds the absolute values of b, which is const and must not be overwritten. R holds those of
    // a and then takes the sum: -2 and 3 give 5.
    Image t(b.size());
    T* pR = R.data();
    T* pt = t.data();
    vp::abs(n, a.data(), pR);
    vp::abs(n, b.data(), pt);
    vp::add(n, pR, pt, pR);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::subtractRegions(const Image& A, const Size& offsetA, const Image& B,
                                                                   const Size& offsetB, const Size& size)
{
    int w = checkedRegionWidth(A, offsetA, B, offsetB, size, "subtract");
    const T* pA = A.pixel(offsetA);
    const T* pB = B.pixel(offsetB);
    Image R(size);
    // A supplies the left operand, so exchanging the two regions flips the sign of the result.
    regionRows(RegionOp::subtract, pA, A.width(), pB, B.width(), R.data(), size.width, size, w);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::subtract(const Image& a, const Image& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "subtract: size of values must be the same");
    int n = length(count(a), "subtract");
    Image R(a.size());
    const T* pa = a.data();
    const T* pb = b.data();
    // Unlike in add, the order of the operands matters here.
    vp::sub(n, pa, pb, R.data());
    return R;
}

template <typename T>
T IPPMathEngine<T>::sum(const Image& a)
{
    int n = length(count(a), "sum");
    // An image without elements sums to 0; the primitive's status says only that.
    T result = 0;
    vp::sum(a.data(), n, &result);
    return result;
}

// Adds up each row into an image of width 1: rows 1, 2, 3 and 4, 5, 6 give 6 and 15. Only
// direction 2 is refused; the other values all lead to this same row sum.
template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::directionalSum(const Image& a, int direction)
{
    if (direction == 2) throw Status(incorrectParameters, "height direction sum not implemented", 0);
    // Called only for its check. If the image has elements, a count below 2^31 also bounds the
    // height, so the int cast of the height is exact.
    length(count(a), "directionalSum");
    const std::size_t w = a.width();
    const int h = static_cast<int>(a.height());
    // Must start at zero because the columns are accumulated into it; with width 0 the zeros are
    // the result.
    Image R(Size{1, a.height()}, T(0));
    T* pR = R.data();
    const T* pa = a.data();
    // Column by column, so each row sum is accumulated left to right.
    for (std::size_t x = 0; x < w; ++x) vp::addStrided(pa + x, static_cast<std::ptrdiff_t>(w), pR, 1, pR, 1, h);
    return R;
}

template <typename T>
void IPPMathEngine<T>::multiplyRegion(Image& dst, const Size& dstOffset, const Image& src, const Size& srcOffset,
                                      const Size& size)
{
    // Both regions are checked before any row is multiplied, so a bad source region cannot leave
    // dst half changed.
    if (!regionFits(dstOffset, size, dst.width(), dst.height()))
        throw Status(incorrectParameters,
                     "multiplyRegion: patch must be smaller than destination starting from specified offset", 0);
    if (!regionFits(srcOffset, size, src.width(), src.height()))
        throw Status(incorrectParameters, "multiplyRegion: patch is out of source bounds", 0);
    int w = length(size.width, "multiplyRegion");
    T* pDst = dst.pixel(dstOffset);
    const T* pSrc = src.pixel(srcOffset);
    // dst is both a factor and the destination; pixels outside the region keep their values.
    regionRows(RegionOp::multiply, pDst, dst.width(), pSrc, src.width(), pDst, dst.width(), size, w);
}

// ---- products, scaling and quotients --------------------------------------

namespace {

// Shared by the real and complex scaling methods, so they report a failing primitive with the same
// text. src and dst may be the same buffer, as the in-place callers pass it.
template <typename E>
void multiplyConstKernel(const E* src, E value, E* dst, int n)
{
    if (int status = vp::mulConst(src, value, dst, n))
        throw Status("Error in multiplying matrix on scalar", "Mul returned an error", status);
}

}  // namespace

template <typename T>
void IPPMathEngine<T>::scaleInplace(Image& image, T value)
{
    // Same effect and same exceptions as multiplyConstInplace, only without returning the image.
    IPPMathEngine::multiplyConstInplace(image, value);
}

template <typename T>
void IPPMathEngine<T>::multiplyInplace(Image& a, const Image& b)
{
    // A smaller b multiplies the top-left block of a; a larger one would run
    // past a's rows.
    if (b.width() > a.width() || b.height() > a.height())
        throw Status(incorrectParameters, "multiply: arguments must have the same size", 0);
    // Checks the row length alone; the whole-image branch checks the full count again before using
    // it as one run.
    int wb = length(b.width(), "multiply");
    std::size_t wa = a.width();
    T* pa = a.data();
    const T* pb = b.data();
    // Equal sizes are one run, which a whole image splits over threads.
    if (b.width() == wa && b.height() == a.height()) {
        vp::mul(length(count(a), "multiply"), pa, pb, pa);
        return;
    }
    // Each image steps by its own width. With a 4 x 3 and b 2 x 2, the first two values of a's
    // first two rows are multiplied and the rest stays.
    for (std::size_t y = 0; y < b.height(); ++y) vp::mul(wb, pa + y * wa, pb + y * b.width(), pa + y * wa);
}

template <typename T>
void IPPMathEngine<T>::multiplyInplaceComplex(ComplexImage& a, const ComplexImage& b)
{
    // Stricter than the real version, which accepts a smaller b.
    checkSize(sameSize(a, b), incorrectParameters, "multiply: arguments must have the same size");
    int w = length(b.width(), "multiply");
    Complex<T>* pa = a.data();
    const Complex<T>* pb = b.data();
    // Equal widths let one w serve as row length and stride. Going by rows also means that only
    // the width is held to the 32-bit limit.
    for (std::size_t y = 0; y < b.height(); ++y) vp::mul(w, pa + y * w, pb + y * w, pa + y * w);
}

template <typename T>
void IPPMathEngine<T>::multiplyInplaceBatch(const ComplexBatch&, ComplexBatch&)
{
    // Part of the class's set of operations but not offered for batches: a call throws and touches
    // neither argument.
    throw Status("Not implemented", "'multiply' method is not implemented for BatchImage arguments", 0);
}

template <typename T>
typename IPPMathEngine<T>::ComplexImage IPPMathEngine<T>::multiplyComplex(const ComplexImage& a, const ComplexImage& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "multiply: size of values must be the same");
    int n = length(count(a), "multiply");
    ComplexImage R(a.size());
    const Complex<T>* pa = a.data();
    const Complex<T>* pb = b.data();
    // Writes into a fresh image, so neither operand changes.
    vp::mul(n, pa, pb, R.data());
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::multiply(const Image& a, const Image& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "multiply: size of values must be the same");
    int n = length(count(a), "multiply");
    Image R(a.size());
    const T* pa = a.data();
    const T* pb = b.data();
    vp::mul(n, pa, pb, R.data());
    return R;
}

template <typename T>
typename IPPMathEngine<T>::ComplexImage IPPMathEngine<T>::multiplyComplexConst(const ComplexImage& a, Complex<T> value)
{
    int n = length(count(a), "multiply");
    ComplexImage R(a.size());
    // The source stays as it was; multiplyComplexConstInplace is the variant that overwrites it.
    multiplyConstKernel(a.data(), value, R.data(), n);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::multiplyConst(const Image& a, T value)
{
    int n = length(count(a), "multiply");
    Image R(a.size());
    multiplyConstKernel(a.data(), value, R.data(), n);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::ComplexImage& IPPMathEngine<T>::multiplyComplexConstInplace(ComplexImage& a,
                                                                                       Complex<T> value)
{
    int n = length(count(a), "multiply");
    Complex<T>* p = a.data();
    // Returns the same image by reference, so calls can be chained without another allocation.
    multiplyConstKernel(p, value, p, n);
    return a;
}

template <typename T>
typename IPPMathEngine<T>::Image& IPPMathEngine<T>::multiplyConstInplace(Image& a, T value)
{
    int n = length(count(a), "multiply");
    T* p = a.data();
    multiplyConstKernel(p, value, p, n);
    return a;
}

template <typename T>
typename IPPMathEngine<T>::Image& IPPMathEngine<T>::divideInplace(Image& a, const Image& b)
{
    // Sizes must match exactly; there is no top-left block rule as in multiplyInplace.
    checkSize(sameSize(a, b), incorrectParameters, "divide: arguments must have the same size");
    int n = length(count(a), "divide");
    T* pa = a.data();
    // a is the dividend and receives the quotient. Elements of b are not tested for zero here,
    // whereas divideConst refuses a zero divisor.
    vp::div(n, pa, b.data(), pa);
    return a;
}

template <typename T>
typename IPPMathEngine<T>::ComplexImage& IPPMathEngine<T>::divideInplaceComplex(ComplexImage& a, const ComplexImage& b)
{
    checkSize(sameSize(a, b), sizeMismatch, "divideInplace: size of values must be the same");
    int n = length(count(a), "divideInplace");
    Complex<T>* pa = a.data();
    // Complex counterpart of divideInplace: a is again the dividend and is overwritten.
    vp::div(n, pa, b.data(), pa);
    return a;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::divideConst(const Image& a, T value)
{
    // Both zeros match; NaN does not and gives NaN everywhere.
    if (value == T(0)) throw Status("Cannot divide by zero", "", 0);
    int n = length(count(a), "divide");
    Image R(a.size());
    // An image without elements gives an empty result, not a failure.
    vp::divConst(a.data(), value, R.data(), n);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::divideShared(Image& a, const Image& b)
{
    // a already holds the quotients when the returned image is built from it, so the caller's
    // image is changed too.
    IPPMathEngine::divideInplace(a, b);
    return Image(a);
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::divide(const Image& a, const Image& b)
{
    checkSize(sameSize(a, b), incorrectParameters, "divide: arguments must have the same size");
    int n = length(count(a), "divide");
    Image R(a.size());
    const T* pa = a.data();
    const T* pb = b.data();
    // Leaves both operands alone, which is the difference from divideInplace and divideShared.
    vp::div(n, pa, pb, R.data());
    return R;
}

// ---- conjugate products, element functions, matrices ----------------------

namespace {

// New image of a's size holding f applied to every element of a.
template <typename T, typename F>
RawImage<T> mapped(const RawImage<T>& a, const char* operation, F f)
{
    // The operation name appears only in the message for an image that is too large.
    int n = length(count(a), operation);
    RawImage<T> R(a.size());
    const T* pa = a.data();
    f(n, pa, R.data());
    return R;
}

// Overwrites a with f of itself.
template <typename T, typename F>
void mappedInPlace(RawImage<T>& a, const char* operation, F f)
{
    int n = length(count(a), operation);
    T* pa = a.data();
    // f gets the same pointer as source and destination, so it must be able to work in place.
    f(n, pa, pa);
}

}  // namespace

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::matrixMultiply(const Image& A, const Image& B)
{
    // Each row of A meets a column of B, so A's width must equal B's height. A 3 wide and 2 high
    // times B 4 wide and 3 high gives a result 4 wide and 2 high.
    if (A.width() != B.height()) throw Status("Inconsistent sizes for matrix multiplication", "", 0);
    // Both calls are made for the check alone: when an image has elements, its width and height
    // are then below 2^31 too, and the int casts further down keep their values.
    length(count(A), "matrixMultiply");
    length(count(B), "matrixMultiply");
    Image R(Size{B.width(), A.height()});
    // Each buffer is followed by its row stride in elements, which is the image's own width as
    // rows are stored without gaps.
    int status = vp::matMul(A.data(), static_cast<std::ptrdiff_t>(A.width()), static_cast<int>(A.height()),
                            static_cast<int>(A.width()), B.data(), static_cast<std::ptrdiff_t>(B.width()),
                            static_cast<int>(B.width()), R.data(), static_cast<std::ptrdiff_t>(R.width()));
    if (status) throw Status("Error in matrix multipy", "Error calling ippmMul()", status);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::matrixMultiplyTransposed(const Image& A, const Image& B)
{
    // B is used as if transposed, so its rows and not its columns are matched with A's rows; hence
    // the widths must agree.
    if (A.width() != B.width()) throw Status("Inconsistent sizes for matrix multiplication", "", 0);
    length(count(A), "matrixMultiplyTransposed");
    length(count(B), "matrixMultiplyTransposed");
    // One result column for each row of B: A of 3 x 2 and B of 3 x 5 (width x height) give 5 x 2.
    Image R(Size{B.height(), A.height()});
    int status = vp::matMulTransposed(A.data(), static_cast<std::ptrdiff_t>(A.width()), static_cast<int>(A.height()),
                                      static_cast<int>(A.width()), B.data(), static_cast<std::ptrdiff_t>(B.width()),
                                      static_cast<int>(B.height()), R.data(), static_cast<std::ptrdiff_t>(R.width()));
    if (status) throw Status("Error in matrix multipy", "Error calling ippmMul()", status);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::sqr(const Image& a)
{
    // The captureless lambda picks the overload for T and fits it to the argument order that
    // mapped uses.
    return mapped(a, "sqr", [](int n, const T* s, T* d) { vp::sqr(n, s, d); });
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::sqrt(const Image& a)
{
    return mapped(a, "sqrt", [](int n, const T* s, T* d) { vp::sqrt(n, s, d); });
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::cos(const Image& a)
{
    return mapped(a, "cos", [](int n, const T* s, T* d) { vp::cos(n, s, d); });
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::abs(const Image& a)
{
    return mapped(a, "abs", [](int n, const T* s, T* d) { vp::abs(n, s, d); });
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::absComplex(const ComplexImage& a)
{
    // Written out and not passed to mapped, because mapped keeps the element type while this turns
    // complex values into real ones.
    int n = length(count(a), "abs");
    Image R(a.size());
    const Complex<T>* pa = a.data();
    vp::abs(n, pa, R.data());
    return R;
}

template <typename T>
void IPPMathEngine<T>::expInplace(Image& a)
{
    // Overwrites a and returns nothing; a caller that still needs the exponents must copy them
    // first.
    mappedInPlace(a, "exp", [](int n, const T* s, T* d) { vp::exp(n, s, d); });
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::ln(const Image& a)
{
    // No range check is made on the input here; the values go to the primitive as they are.
    return mapped(a, "ln", [](int n, const T* s, T* d) { vp::ln(n, s, d); });
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::multiplyConjugatedReal(const Image&, const Image&)
{
    // Conjugation is offered for complex images only, so the real form refuses every call.
    throw Status("Not supported", "multiplyConjugated: Real image is not supported", 0);
}

template <typename T>
typename IPPMathEngine<T>::ComplexImage IPPMathEngine<T>::multiplyConjugated(const ComplexImage& a,
                                                                             const ComplexImage& b)
{
    checkSize(sameSize(a, b), incorrectParameters, "multiply: arguments must have the same size");
    int n = length(count(a), "multiplyConjugated");
    ComplexImage R(a.size());
    const Complex<T>* pa = a.data();
    const Complex<T>* pb = b.data();
    // The operands are not interchangeable: exchanging a and b gives the conjugate of the result.
    vp::mulByConj(n, pa, pb, R.data());
    return R;
}

template <typename T>
void IPPMathEngine<T>::multiplyConjugatedRealInplace(Image&, const Image&)
{
    throw Status("Not supported", "multiplyConjugated: Real image is not supported", 0);
}

template <typename T>
void IPPMathEngine<T>::multiplyConjugatedBatch(const ComplexBatch&, ComplexBatch&)
{
    throw Status("Not implemented", "'multiplyConjugated' is not implemented for BatchImage arguments", 0);
}

template <typename T>
void IPPMathEngine<T>::multiplyConjugatedInplace(ComplexImage& a, const ComplexImage& b)
{
    checkSize(sameSize(a, b), incorrectParameters, "multiply: arguments must have the same size");
    int n = length(count(a), "multiplyConjugated");
    Complex<T>* pa = a.data();
    // Same product as multiplyConjugated, but a is overwritten and no image is allocated.
    vp::mulByConj(n, pa, b.data(), pa);
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::magnitude(const Image& re, const Image& im)
{
    checkSize(sameSize(re, im), incorrectParameters, "magnitude: arguments must have the same size");
    int n = length(count(re), "magnitude");
    Image R(re.size());
    const T* pre = re.data();
    const T* pim = im.data();
    // Combines the two planes element by element, so 3 and 4 give 5. This primitive takes the
    // count last, unlike most calls here.
    if (int status = vp::magnitude(pre, pim, R.data(), n))
        throw Status("Error occurred when computing magnitude", "ippsMagnitude returned an error", status);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::magnitude2(const Image& a, const Image& b)
{
    checkSize(sameSize(a, b), incorrectParameters, "magnitude2: arguments must have the same size");
    int n = length(count(a), "magnitude2");
    Image R(a.size());
    // Second buffer for the squares of b, so that both inputs stay unchanged.
    Image t(a.size());
    T* pR = R.data();
    T* pt = t.data();
    vp::sqr(n, a.data(), pR);
    vp::sqr(n, b.data(), pt);
    // The sum of squares is left without a root: 3 and 4 give 25, where magnitude gives 5.
    vp::add(n, pR, pt, pR);
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::atan2(const Image& a, const Image& b)
{
    checkSize(sameSize(a, b), incorrectParameters, "atan2: arguments must have the same size");
    int n = length(count(a), "atan2");
    Image R(a.size());
    const T* pa = a.data();
    const T* pb = b.data();
    // a is the first argument and b the second; exchanging them yields a different angle.
    vp::atan2(n, pa, pb, R.data());
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::round(Image& a)
{
    // The rounded values replace those in a before the returned image is built.
    mappedInPlace(a, "round", [](int n, const T* s, T* d) { vp::round(n, s, d); });
    return Image(a);
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::mod(Image& a, int m)
{
    // Refused up front, as fmod by zero would turn every element into NaN.
    if (m == 0) throw Status(incorrectParameters, "mod: divisor must not be zero", 0);
    T* p = a.data();
    // Not passed through length(): the loop uses a pointer-sized index, so the 2^31 limit of the
    // primitives does not apply.
    const std::uint64_t n = count(a);
    const double divisor = m;
    // The remainder of the value truncated toward zero, taken in double: for
    // values inside the int range this equals the integer remainder, outside
    // it stays exact; NaN and infinities give NaN.
    const auto elements = static_cast<std::ptrdiff_t>(n);
    // Each index reads and writes only its own element, so the range can be split over threads
    // without affecting the result.
    forIndices(elements, worthForking(n), [&](std::ptrdiff_t i) {
        double r = std::fmod(std::trunc(static_cast<double>(p[i])), divisor);
        // fmod takes the sign of the value, so for a positive m a negative remainder is moved up
        // into range. With m = 3, -7.9 is truncated to -7, leaves -1 and becomes 2; 7.9 gives 1.
        // NaN fails the test and passes through.
        if (r < 0) r += divisor;
        p[i] = static_cast<T>(r + 0.0);  // + 0.0 turns a -0 remainder into 0
    });
    return Image(a);
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::invert(Image& a)
{
    // Overwrites a, like round and mod, and then returns an image built from it.
    mappedInPlace(a, "invert", [](int n, const T* s, T* d) { vp::inv(n, s, d); });
    return Image(a);
}

template <typename T>
T IPPMathEngine<T>::dot(const Image& a, const Image& b)
{
    if (!sameSize(a, b)) throw Status("Inconsistent sizes for vector multiplication", "", 0);
    int n = length(count(a), "dot");
    const T* pa = a.data();
    // The two 1s are the strides: both images are read as one continuous run, whatever their
    // shape.
    return vp::dot(n, pa, 1, b.data(), 1);
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::diag(const Image& v)
{
    // Height 0 holds no values for the diagonal: refused like a column.
    if (v.height() != 1) throw Status(incorrectParameters, "source should be aa vector", 0);
    const std::size_t n = v.width();
    // Starts as all zeros because the loop below writes the diagonal only. A width of 0 gives an
    // empty image.
    Image R(Size{n, n}, T(0));
    T* pR = R.data();
    const T* pv = v.data();
    // Row i starts at i * n, so for n = 3 the values land at indices 0, 4 and 8.
    for (std::size_t i = 0; i < n; ++i) pR[i * n + i] = pv[i];
    return R;
}

template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::transpose(const Image& a)
{
    // Bounds the count, so that for an image with elements the width and height fit the int
    // parameters below.
    length(count(a), "transpose");
    // Width and height change places, and the result's stride is therefore the height of a.
    Image R(Size{a.height(), a.width()});
    int status = vp::transpose(a.data(), static_cast<std::ptrdiff_t>(a.width()), static_cast<int>(a.height()),
                               static_cast<int>(a.width()), R.data(), static_cast<std::ptrdiff_t>(R.width()));
    if (status) throw Status("Error in matrix transpose", "ippmTranspose returned an error", status);
    return R;
}

// Computes the population standard deviation of each row into an image of width 1. The result for
// a row depends on that row alone.
template <typename T>
typename IPPMathEngine<T>::Image IPPMathEngine<T>::rowStandardDeviation(const Image& a)
{
    const std::size_t w = a.width();
    // The primitive sees one row at a time, so the limit applies to the width and not to the whole
    // image.
    int n = length(w, "rowStandardDeviation");
    Image R(Size{1, a.height()});
    // Returns before any buffer is requested, since there are no rows to measure.
    if (a.height() == 0) return R;
    T* pR = R.data();
    const T* pa = a.data();
    const T wMinus1 = static_cast<T>(w - 1);
    const T wT = static_cast<T>(w);
    for (std::size_t y = 0; y < a.height(); ++y) {
        T s = 0;
        // A failing row ends the whole call with an exception, and the rows already computed are
        // discarded with R.
        if (int status = vp::stdDev(pa + y * w, n, &s))
            throw Status("Error in standart deviation calculation", "ippsStdDev returned an error", status);
        // Sample deviation back to the population one: divide by w, not w - 1.
        pR[y] = std::sqrt(s * s * wMinus1 / wT);
    }
    return R;
}

// These two lines generate the members for float and double. The bodies are in this source file,
// so another element type would not link without its own line.
template class IPPMathEngine<float>;
template class IPPMathEngine<double>;
