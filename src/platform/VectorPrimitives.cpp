/*
 * Applies arithmetic, elementary functions, sums and matrix operations to arrays of float and
 * double, and some of them to Complex arrays. The functions up to dot return no status and take
 * their pointers as valid; from copyStrided on, arguments are checked first and a status code is
 * returned. Most element-wise work passes through simdElements or forIndices, which can share long
 * arrays among threads, while the strided, summing and matrix loops stay on the calling thread.
 * The instantiations at the end fix the element types available to callers.
 */
#include "platform/VectorPrimitives.h"
#include "platform/Forking.h"

#include <cmath>
#include <type_traits>

namespace vp {
namespace {

// Element operations shared by the real and complex forms.
template <typename T>
inline T plus(T a, T b)
{
    return a + b;
}
// For Complex arguments both overloads match and the more specialised one wins, so generic code
// can write plus(a, b) for either kind; times and quotient work alike.
template <typename T>
inline Complex<T> plus(Complex<T> a, Complex<T> b)
{
    return {a.re + b.re, a.im + b.im};
}
template <typename T>
inline T times(T a, T b)
{
    return a * b;
}
template <typename T>
inline Complex<T> times(Complex<T> a, Complex<T> b)
{
    // (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <typename T>
inline T quotient(T a, T b)
{
    return a / b;
}
template <typename T>
inline Complex<T> quotient(Complex<T> a, Complex<T> b)
{
    // Textbook form: vectorises, and the hot callers never divide by values
    // near the overflow threshold.
    T d = b.re * b.re + b.im * b.im;
    // (1 + 2i) / (3 + 4i) has d = 25 and gives 11 / 25 = 0.44 and 2 / 25 = 0.08.
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// The libraries' 32-bit lengths; n <= 0 does nothing and never forks.
inline bool worthForking(int n)
{
    // The sign is tested before the cast, which would turn -1 into a huge length. Without the
    // leading :: the function would call itself.
    return n > 0 && ::worthForking(static_cast<std::size_t>(n));
}

// body(i) for i in [0, n) as forIndices does, with `omp simd`: the output
// may be the very same array as an input, which the compiler's own overlap
// test would otherwise send down the scalar path. Library calls (sqrt, exp,
// atan2...) go through forIndices, without it.
template <typename F>
inline void simdElements(int n, F&& body)
{
    // Both branches promise independent iterations, so body(i) must touch index i alone. An output
    // equal to an input keeps that promise; one shifted against it, such as r = a + 1, breaks it.
    if (worthForking(n)) {
#pragma omp parallel for simd schedule(static)
        for (int i = 0; i < n; ++i) body(i);
    } else {
#pragma omp simd
        for (int i = 0; i < n; ++i) body(i);
    }
}

// Sums of float are formed in double; double stays double.
template <typename T>
using Wide = std::conditional_t<std::is_same_v<T, float>, double, T>;

}  // namespace

template <typename E>
void add(int n, const E* a, const E* b, E* r)
{
    simdElements(n, [=](int i) { r[i] = plus(a[i], b[i]); });
}

template <typename T>
void sub(int n, const T* a, const T* b, T* r)
{
    simdElements(n, [=](int i) { r[i] = a[i] - b[i]; });
}

template <typename E>
void mul(int n, const E* a, const E* b, E* r)
{
    simdElements(n, [=](int i) { r[i] = times(a[i], b[i]); });
}

template <typename E>
void div(int n, const E* a, const E* b, E* r)
{
    simdElements(n, [=](int i) { r[i] = quotient(a[i], b[i]); });
}

// Multiplies a by the conjugate of b: 1 + 2i and 3 + 4i give 3 + 8 = 11 and 6 - 4 = 2, the
// numerator that quotient forms.
template <typename T>
void mulByConj(int n, const Complex<T>* a, const Complex<T>* b, Complex<T>* r)
{
    simdElements(n, [=](int i) {
        Complex<T> x = a[i];
        Complex<T> y = b[i];
        r[i] = {x.re * y.re + x.im * y.im, x.im * y.re - x.re * y.im};
    });
}

template <typename T>
void sqr(int n, const T* a, T* r)
{
    simdElements(n, [=](int i) { r[i] = a[i] * a[i]; });
}

template <typename T>
void sqrt(int n, const T* a, T* r)
{
    // The std:: is needed here and in the functions below, because a bare sqrt would find the
    // array function of this namespace.
    forIndices(n, worthForking(n), [=](int i) { r[i] = std::sqrt(a[i]); });
}

template <typename T>
void cos(int n, const T* a, T* r)
{
    forIndices(n, worthForking(n), [=](int i) { r[i] = std::cos(a[i]); });
}

template <typename T>
void abs(int n, const T* a, T* r)
{
    simdElements(n, [=](int i) { r[i] = std::fabs(a[i]); });
}

// The parts 3 and 4 give 5. The squares are formed in T without scaling, so float parts need to
// stay below about 1e19 for their sum to remain finite.
template <typename T>
void abs(int n, const Complex<T>* a, T* r)
{
    forIndices(n, worthForking(n), [=](int i) { r[i] = std::sqrt(a[i].re * a[i].re + a[i].im * a[i].im); });
}

template <typename T>
void exp(int n, const T* a, T* r)
{
    forIndices(n, worthForking(n), [=](int i) { r[i] = std::exp(a[i]); });
}

template <typename T>
void ln(int n, const T* a, T* r)
{
    forIndices(n, worthForking(n), [=](int i) { r[i] = std::log(a[i]); });
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
template <typename T>
void round(int n, const T* a, T* r)
{
    forIndices(n, worthForking(n), [=](int i) { r[i] = std::round(a[i]); });
}

template <typename T>
void inv(int n, const T* a, T* r)
{
    simdElements(n, [=](int i) { r[i] = T(1) / a[i]; });
}

// a is the ordinate and b the abscissa, so a = 1, b = 0 gives half of pi.
template <typename T>
void atan2(int n, const T* a, const T* b, T* r)
{
    forIndices(n, worthForking(n), [=](int i) { r[i] = std::atan2(a[i], b[i]); });
}

// Increments count elements: incA = 2 takes a[0], a[2], a[4]. For float each product is exact in
// double, and rounding to float happens once, at the return. With n <= 0 the result is 0.
template <typename T>
T dot(int n, const T* a, std::ptrdiff_t incA, const T* b, std::ptrdiff_t incB)
{
    Wide<T> acc = 0;
    for (int i = 0; i < n; ++i) acc += Wide<T>(a[i * incA]) * Wide<T>(b[i * incB]);
    return T(acc);
}

// Pointers are tested before the length, so a null pointer with n = 0 reports nullPointerError.
// Strides count elements, and n counts the elements copied, not the span covered.
template <typename T>
int copyStrided(const T* src, std::ptrdiff_t srcStride, T* dst, std::ptrdiff_t dstStride, int n)
{
    if (!src || !dst) return nullPointerError;
    if (n < 1) return sizeError;
    for (int i = 0; i < n; ++i) dst[i * dstStride] = src[i * srcStride];
    return noError;
}

// value is passed by copy, so it may come from an element of dst that the loop overwrites.
template <typename E>
int addConst(const E* src, E value, E* dst, int n)
{
    if (!src || !dst) return nullPointerError;
    if (n < 1) return sizeError;
    simdElements(n, [=](int i) { dst[i] = plus(src[i], value); });
    return noError;
}

template <typename E>
int mulConst(const E* src, E value, E* dst, int n)
{
    if (!src || !dst) return nullPointerError;
    if (n < 1) return sizeError;
    simdElements(n, [=](int i) { dst[i] = times(src[i], value); });
    return noError;
}

// Divides each element rather than multiplying by a reciprocal, which would round twice.
template <typename T>
int divConst(const T* src, T value, T* dst, int n)
{
    if (!src || !dst) return nullPointerError;
    if (n < 1) return sizeError;
    simdElements(n, [=](int i) { dst[i] = src[i] / value; });
    return noError;
}

// The three strides are independent: a stride equal to the row length walks down a column, while 1
// walks along a row.
template <typename T>
int addStrided(const T* a, std::ptrdiff_t aStride, const T* b, std::ptrdiff_t bStride, T* dst, std::ptrdiff_t dstStride,
               int n)
{
    if (!a || !b || !dst) return nullPointerError;
    if (n < 1) return sizeError;
    for (int i = 0; i < n; ++i) dst[i * dstStride] = a[i * aStride] + b[i * bStride];
    return noError;
}

namespace {

// Sixteen running sums, so the adds do not wait on one another; element i
// always goes to sum i % 16, whatever the vector width.
template <typename T>
inline __attribute__((always_inline)) Wide<T> wideSum(const T* src, int n)
{
    constexpr int lanes = 16;
    Wide<T> partial[lanes] = {};
    int i = 0;
    // With n = 35 the blocks start at 0 and 16; elements 32 to 34 are added one by one after the
    // sixteen sums have been joined.
    for (; i + lanes <= n; i += lanes) {
#pragma omp simd
        for (int k = 0; k < lanes; ++k) partial[k] += src[i + k];
    }
    Wide<T> acc = 0;
    for (int k = 0; k < lanes; ++k) acc += partial[k];
    for (; i < n; ++i) acc += src[i];
    return acc;
}

// Under ThreadSanitizer the clone resolver would run before the sanitizer's
// runtime is up and crash the program before main: one version only.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_THREAD__)
#define VP_WIDER_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define VP_WIDER_CLONE
#endif

// With two floats widened per instruction the conversion, not memory, would
// bound a float sum; a four-wide clone is chosen at load time where the CPU
// has one. Same order of additions in both.
VP_WIDER_CLONE double wideSumFloat(const float* src, int n)
{
    // wideSum is forced inline so that each clone compiles its loop for that clone's own
    // instruction set.
    return wideSum(src, n);
}

}  // namespace

// Float input takes the cloned function and is narrowed once at the end; double input is summed
// directly. On an error *result stays untouched.
template <typename T>
int sum(const T* src, int n, T* result)
{
    if (!src || !result) return nullPointerError;
    if (n < 1) return sizeError;
    if constexpr (std::is_same_v<T, float>)
        *result = static_cast<float>(wideSumFloat(src, n));
    else
        *result = wideSum(src, n);
    return noError;
}

// Sample deviation with divisor n - 1, hence at least two elements. For 1, 2, 3, 4 the mean is
// 2.5, the squares add up to 5, and the result is the root of 5 / 3, about 1.29.
template <typename T>
int stdDev(const T* src, int n, T* result)
{
    if (!src || !result) return nullPointerError;
    if (n < 2) return sizeError;
    // Two passes: the mean first, then the squared deviations from it.
    Wide<T> total = 0;
    for (int i = 0; i < n; ++i) total += src[i];
    Wide<T> mean = total / n;
    Wide<T> squares = 0;
    for (int i = 0; i < n; ++i) {
        Wide<T> d = src[i] - mean;
        squares += d * d;
    }
    *result = T(std::sqrt(squares / (n - 1)));
    return noError;
}

// The counterpart of the complex abs for real and imaginary parts kept in separate arrays.
template <typename T>
int magnitude(const T* re, const T* im, T* dst, int n)
{
    if (!re || !im || !dst) return nullPointerError;
    if (n < 1) return sizeError;
    forIndices(n, worthForking(n), [=](int i) { dst[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]); });
    return noError;
}

// dst must not overlap a or b, since each output row is cleared before the inputs are read. With A
// = (1 2; 3 4) and B = (5 6; 7 8), row 0 is first 1 * (5 6), then gains 2 * (7 8) and ends as (19
// 22).
template <typename T>
int matMul(const T* a, std::ptrdiff_t aRowStride, int aRows, int aCols, const T* b, std::ptrdiff_t bRowStride,
           int bCols, T* dst, std::ptrdiff_t dstRowStride)
{
    if (!a || !b || !dst) return nullPointerError;
    if (aRows < 1 || aCols < 1 || bCols < 1) return sizeError;
    // Row i of dst accumulates row k of B scaled by A(i, k), k in order, so
    // every element is summed over k from first to last.
    for (int i = 0; i < aRows; ++i) {
        T* out = dst + i * dstRowStride;
        for (int j = 0; j < bCols; ++j) out[j] = T(0);
        for (int k = 0; k < aCols; ++k) {
            T aik = a[i * aRowStride + k];
            const T* row = b + k * bRowStride;
#pragma omp simd
            for (int j = 0; j < bCols; ++j) out[j] += aik * row[j];
        }
    }
    return noError;
}

// Multiplies A by the transpose of B, so rows of both have aCols elements and each result is a
// product of two rows. With the matrices of the example at matMul, row 0 is (17 23). The sum is
// kept in T, not widened as in dot.
template <typename T>
int matMulTransposed(const T* a, std::ptrdiff_t aRowStride, int aRows, int aCols, const T* b, std::ptrdiff_t bRowStride,
                     int bRows, T* dst, std::ptrdiff_t dstRowStride)
{
    if (!a || !b || !dst) return nullPointerError;
    if (aRows < 1 || aCols < 1 || bRows < 1) return sizeError;
    for (int i = 0; i < aRows; ++i) {
        const T* rowA = a + i * aRowStride;
        for (int j = 0; j < bRows; ++j) {
            const T* rowB = b + j * bRowStride;
            T acc = 0;
            for (int k = 0; k < aCols; ++k) acc += rowA[k] * rowB[k];
            dst[i * dstRowStride + j] = acc;
        }
    }
    return noError;
}

// Works out of place: dst receives cols rows of rows elements, so its stride must be at least
// rows. In a packed 2 by 3 source, element (0, 2) at index 2 moves to index 2 * 2 + 0 = 4.
template <typename T>
int transpose(const T* src, std::ptrdiff_t srcRowStride, int rows, int cols, T* dst, std::ptrdiff_t dstRowStride)
{
    if (!src || !dst) return nullPointerError;
    if (rows < 1 || cols < 1) return sizeError;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) dst[j * dstRowStride + i] = src[i * srcRowStride + j];
    return noError;
}

// The templates are defined in this source file, so callers can link only to what is instantiated
// here; a new real-only function needs its entry in this list.
#define VP_REAL(T)                                                                                                 \
    template void sub<T>(int, const T*, const T*, T*);                                                             \
    template void mulByConj<T>(int, const Complex<T>*, const Complex<T>*, Complex<T>*);                            \
    template void sqr<T>(int, const T*, T*);                                                                       \
    template void sqrt<T>(int, const T*, T*);                                                                      \
    template void cos<T>(int, const T*, T*);                                                                       \
    template void abs<T>(int, const T*, T*);                                                                       \
    template void abs<T>(int, const Complex<T>*, T*);                                                              \
    template void exp<T>(int, const T*, T*);                                                                       \
    template void ln<T>(int, const T*, T*);                                                                        \
    template void round<T>(int, const T*, T*);                                                                     \
    template void inv<T>(int, const T*, T*);                                                                       \
    template void atan2<T>(int, const T*, const T*, T*);                                                           \
    template T dot<T>(int, const T*, std::ptrdiff_t, const T*, std::ptrdiff_t);                                    \
    template int copyStrided<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, int);                                \
    template int divConst<T>(const T*, T, T*, int);                                                                \
    template int addStrided<T>(const T*, std::ptrdiff_t, const T*, std::ptrdiff_t, T*, std::ptrdiff_t, int);       \
    template int sum<T>(const T*, int, T*);                                                                        \
    template int stdDev<T>(const T*, int, T*);                                                                     \
    template int magnitude<T>(const T*, const T*, T*, int);                                                        \
    template int matMul<T>(const T*, std::ptrdiff_t, int, int, const T*, std::ptrdiff_t, int, T*, std::ptrdiff_t); \
    template int matMulTransposed<T>(const T*, std::ptrdiff_t, int, int, const T*, std::ptrdiff_t, int, T*,        \
                                     std::ptrdiff_t);                                                              \
    template int transpose<T>(const T*, std::ptrdiff_t, int, int, T*, std::ptrdiff_t);

// These functions reach their arithmetic through plus, times and quotient, which is what lets E be
// a Complex type as well as a real one.
#define VP_ELEMENT(E)                                  \
    template void add<E>(int, const E*, const E*, E*); \
    template void mul<E>(int, const E*, const E*, E*); \
    template void div<E>(int, const E*, const E*, E*); \
    template int addConst<E>(const E*, E, E*, int);    \
    template int mulConst<E>(const E*, E, E*, int);

VP_REAL(float)
VP_REAL(double)
VP_ELEMENT(float)
VP_ELEMENT(double)
VP_ELEMENT(Complex<float>)
VP_ELEMENT(Complex<double>)

}  // namespace vp
