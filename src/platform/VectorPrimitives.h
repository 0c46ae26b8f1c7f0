#pragma once
// Vector and small-matrix primitives the CPU engines build on, standing in for
// the vendor vector libraries. Element types: float and double (E also
// Complex<float> and Complex<double> where named). Lengths are 32-bit like the
// libraries' own; callers refuse larger images before calling.
//
// Two families:
// - void functions (vector-math style) report nothing; n <= 0 does nothing.
// - int functions return a status numbered like IPP's: 0 success, sizeError
//   for a length or dimension below their minimum, nullPointerError for a
//   missing buffer (checked first). On failure they write nothing.
// Outputs may be the very same array as an input (in place), but must not
// overlap one partially. IEEE results are kept: no fast-math anywhere.

#include "platform/Complex.h"

#include <cstddef>

namespace vp {

constexpr int noError = 0;
constexpr int sizeError = -6;
constexpr int nullPointerError = -8;

// r[i] = a[i] + b[i]; E real or complex (component-wise).
template <typename E>
void add(int n, const E* a, const E* b, E* r);
// r[i] = a[i] - b[i].
template <typename T>
void sub(int n, const T* a, const T* b, T* r);
// r[i] = a[i] * b[i]; E real or complex (complex product).
template <typename E>
void mul(int n, const E* a, const E* b, E* r);
// r[i] = a[i] / b[i]; E real or complex (q with q * b = a).
template <typename E>
void div(int n, const E* a, const E* b, E* r);
// r[i] = a[i] * conj(b[i]).
template <typename T>
void mulByConj(int n, const Complex<T>* a, const Complex<T>* b, Complex<T>* r);

// r[i] = a[i] * a[i].
template <typename T>
void sqr(int n, const T* a, T* r);
// r[i] = square root of a[i] (NaN below 0).
template <typename T>
void sqrt(int n, const T* a, T* r);
// r[i] = cosine of a[i] (radians).
template <typename T>
void cos(int n, const T* a, T* r);
// r[i] = |a[i]|.
template <typename T>
void abs(int n, const T* a, T* r);
// r[i] = modulus sqrt(re^2 + im^2) of the complex a[i].
template <typename T>
void abs(int n, const Complex<T>* a, T* r);
// r[i] = e^a[i].
template <typename T>
void exp(int n, const T* a, T* r);
// r[i] = natural logarithm of a[i].
template <typename T>
void ln(int n, const T* a, T* r);
// r[i] = a[i] rounded to the nearest integer, halves away from zero.
template <typename T>
void round(int n, const T* a, T* r);
// r[i] = 1 / a[i].
template <typename T>
void inv(int n, const T* a, T* r);
// r[i] = atan2(a[i], b[i]) in [-pi, pi], a the ordinate.
template <typename T>
void atan2(int n, const T* a, const T* b, T* r);
// Sum of a[i * incA] * b[i * incB] over n elements; 0 when n <= 0.
template <typename T>
T dot(int n, const T* a, std::ptrdiff_t incA, const T* b, std::ptrdiff_t incB);
// dst[i * dstStride] = src[i * srcStride] (strides in elements).
template <typename T>
int copyStrided(const T* src, std::ptrdiff_t srcStride, T* dst, std::ptrdiff_t dstStride, int n);

// dst[i] = src[i] + value; E real or complex.
template <typename E>
int addConst(const E* src, E value, E* dst, int n);
// dst[i] = src[i] * value; E real or complex.
template <typename E>
int mulConst(const E* src, E value, E* dst, int n);
// dst[i] = src[i] / value.
template <typename T>
int divConst(const T* src, T value, T* dst, int n);
// dst[i * dstStride] = a[i * aStride] + b[i * bStride] (strides in elements).
template <typename T>
int addStrided(const T* a, std::ptrdiff_t aStride, const T* b, std::ptrdiff_t bStride, T* dst, std::ptrdiff_t dstStride,
               int n);
// *result = sum of src[0 .. n-1]; float sums are formed in double and rounded once.
template <typename T>
int sum(const T* src, int n, T* result);
// *result = sample standard deviation sqrt(sum (x - mean)^2 / (n - 1)); needs n >= 2.
template <typename T>
int stdDev(const T* src, int n, T* result);
// dst[i] = sqrt(re[i]^2 + im[i]^2).
template <typename T>
int magnitude(const T* re, const T* im, T* dst, int n);

// Row-major matrices: element (i, j) at row i * rowStride + j (strides in
// elements). Every dimension must be at least 1; dst must not overlap a source.
// dst (aRows x bCols) = A (aRows x aCols) * B (aCols x bCols).
template <typename T>
int matMul(const T* a, std::ptrdiff_t aRowStride, int aRows, int aCols, const T* b, std::ptrdiff_t bRowStride,
           int bCols, T* dst, std::ptrdiff_t dstRowStride);
// dst (aRows x bRows) = A (aRows x aCols) * transpose(B (bRows x aCols)).
template <typename T>
int matMulTransposed(const T* a, std::ptrdiff_t aRowStride, int aRows, int aCols, const T* b, std::ptrdiff_t bRowStride,
                     int bRows, T* dst, std::ptrdiff_t dstRowStride);
// dst (cols x rows) = transpose(src (rows x cols)).
template <typename T>
int transpose(const T* src, std::ptrdiff_t srcRowStride, int rows, int cols, T* dst, std::ptrdiff_t dstRowStride);

}  // namespace vp
