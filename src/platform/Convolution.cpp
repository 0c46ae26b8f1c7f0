/*
 * Computes row, column and 2-D filters as sums of shifted source rows, each scaled by one kernel
 * tap. All three filters validate their arguments, decide by the amount of work whether to fork,
 * and then handle each output row as an independent index, so the rows need no locking. Within a
 * row the taps run one after another over the full width.
 */
#include "platform/Convolution.h"
#include "platform/Forking.h"

#include <cstdint>

namespace {

// Steps count bytes, so the offset is added to a byte pointer. The signed row may be negative,
// which reaches the padding above the first row.
template <typename T>
const T* rowAt(const T* base, int step, std::ptrdiff_t row)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(base) + row * step);
}

template <typename T>
T* rowAt(T* base, int step, std::ptrdiff_t row)
{
    return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(base) + row * step);
}

// The first failing test decides the status. Steps must be positive multiples of the sample size:
// for float, 12 passes and 10 is refused.
template <typename T>
int checkArguments(const T* src, int srcStep, T* dst, int dstStep, int width, int height, const T* kernel, int kw,
                   int kh, int ax, int ay)
{
    if (!src || !dst || !kernel) return convolutionNullPointerError;
    if (width < 1 || height < 1 || kw < 1 || kh < 1) return convolutionSizeError;
    if (srcStep < 1 || dstStep < 1 || (srcStep % static_cast<int>(sizeof(T))) != 0 ||
        (dstStep % static_cast<int>(sizeof(T))) != 0)
        return convolutionStepError;
    if (ax < 0 || ax >= kw || ay < 0 || ay >= kh) return convolutionAnchorError;
    return convolutionOk;
}

// Small filterings run on the calling thread: forking a team costs more than
// they do, and tile workers call them many at a time.
bool worthForking(int width, int height, int taps)
{
    // Widened first, as the product can exceed an int. 512 x 512 with one tap is exactly 262144
    // and forks; 256 x 256 with 3 taps is 196608 and does not.
    return std::int64_t(width) * height * taps >= (std::int64_t(1) << 18);
}

// One output row: the first tap writes, the others accumulate, so the
// destination needs no clearing and each inner loop is a plain axpy.
template <typename T>
void accumulateRow(T* __restrict out, const T* in, int width, T weight, bool first)
{
    if (first) {
        for (int x = 0; x < width; ++x) out[x] = weight * in[x];
    } else {
        for (int x = 0; x < width; ++x) out[x] += weight * in[x];
    }
}

}  // namespace

// The kernel runs against the source direction: with k = 3 and anchor 1, kernel[0] weights the
// right neighbour and kernel[2] the left. Source and destination must not overlap, since the first
// tap overwrites the output row while later taps still read the source.
template <typename T>
int filterRow(const T* src, int srcStep, T* dst, int dstStep, int width, int height, const T* kernel, int k, int anchor)
{
    int status = checkArguments(src, srcStep, dst, dstStep, width, height, kernel, k, 1, anchor, 0);
    if (status != convolutionOk) return status;
    forIndices(height, worthForking(width, height, k), [&](int y) {
        const T* in = rowAt(src, srcStep, y);
        T* out = rowAt(dst, dstStep, y);
        for (int m = 0; m < k; ++m) accumulateRow(out, in + anchor - m, width, kernel[m], m == 0);
    });
    return convolutionOk;
}

template <typename T>
int filterColumn(const T* src, int srcStep, T* dst, int dstStep, int width, int height, const T* kernel, int k,
                 int anchor)
{
    int status = checkArguments(src, srcStep, dst, dstStep, width, height, kernel, 1, k, 0, anchor);
    if (status != convolutionOk) return status;
    // With k = 5 and anchor 2, output row 0 reads source rows 2 down to -2.
    forIndices(height, worthForking(width, height, k), [&](int y) {
        T* out = rowAt(dst, dstStep, y);
        for (int m = 0; m < k; ++m)
            accumulateRow(out, rowAt(src, srcStep, std::ptrdiff_t(y) + anchor - m), width, kernel[m], m == 0);
    });
    return convolutionOk;
}

template <typename T>
int filter2D(const T* src, int srcStep, T* dst, int dstStep, int width, int height, const T* kernel, int kw, int kh,
             int ax, int ay)
{
    int status = checkArguments(src, srcStep, dst, dstStep, width, height, kernel, kw, kh, ax, ay);
    if (status != convolutionOk) return status;
    forIndices(height, worthForking(width, height, kw * kh), [&](int y) {
        T* out = rowAt(dst, dstStep, y);
        for (int j = 0; j < kh; ++j) {
            const T* in = rowAt(src, srcStep, std::ptrdiff_t(y) + ay - j) + ax;
            const T* taps = kernel + std::ptrdiff_t(j) * kw;
            // Only the very first tap of the whole kernel writes. Writing at the start of each
            // kernel row would discard the sums of the rows before it.
            for (int i = 0; i < kw; ++i) accumulateRow(out, in - i, width, taps[i], i == 0 && j == 0);
        }
    });
    return convolutionOk;
}

#define VELK_INSTANTIATE_CONVOLUTION(T)                                                 \
    template int filterRow<T>(const T*, int, T*, int, int, int, const T*, int, int);    \
    template int filterColumn<T>(const T*, int, T*, int, int, int, const T*, int, int); \
    template int filter2D<T>(const T*, int, T*, int, int, int, const T*, int, int, int, int);

// The templates are defined in this source file, so another sample type needs its own line here to
// link.
VELK_INSTANTIATE_CONVOLUTION(float)
VELK_INSTANTIATE_CONVOLUTION(double)
