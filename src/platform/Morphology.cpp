/*
 * Takes the maximum of a float plane over the non-zero cells of a mask, in three calls that must
 * come in order: stateSize gives the bytes to allocate, init packs the mask into them as a Header
 * followed by a list of Offset, and dilateBorderReplicate reads that state without changing it.
 * Each output row is built one cell at a time: the first cell's shifted source row is stored, and
 * later cells raise it through combineRow. Output rows share only data that is read, which is why
 * they can be split over threads.
 */
#include "platform/Morphology.h"
#include "platform/Forking.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace morphology {
namespace {

struct Header {
    int rowWidth;
    int anchorX;
    int anchorY;
    int cellCount;  // non-zero cells; their offsets follow the header
};

struct Offset {
    int dx;
    int dy;
};

const Offset* offsetsOf(const Header* header)
{
    return reinterpret_cast<const Offset*>(header + 1);
}

// out[x] = src[clamp(x + dx, 0, width - 1)] (first cell) or the maximum of
// that and out[x]. The inner range needs no clamp, so it vectorises.
template <bool First>
void combineRow(const float* src, float* out, int width, int dx)
{
    auto put = [&](int x, float v) {
        if constexpr (First)
            out[x] = v;
        else
            out[x] = v > out[x] ? v : out[x];
    };
    // Splits the row where x + dx leaves it on the left and on the right. With width 5 and dx 2,
    // begin is 0 and end is 3, so x = 3 and 4 take src[4]. With dx -7 both are 5 and the whole row
    // takes src[0]. Clamping end to at least begin keeps the three loops from overlapping.
    const int begin = std::clamp(-dx, 0, width);
    const int end = std::clamp(width - dx, begin, width);
    for (int x = 0; x < begin; ++x) put(x, src[0]);
    for (int x = begin; x < end; ++x) put(x, src[x + dx]);
    for (int x = end; x < width; ++x) put(x, src[width - 1]);
}

}  // namespace

int stateSize(int rowWidth, int maskWidth, int maskHeight, std::size_t* bytes)
{
    if (!bytes) return NullPointerError;
    if (rowWidth < 1 || maskWidth < 1 || maskHeight < 1) return SizeError;
    *bytes = sizeof(Header) + sizeof(Offset) * static_cast<std::size_t>(maskWidth) * maskHeight;
    return Success;
}

int init(int rowWidth, const unsigned char* mask, int maskWidth, int maskHeight, int anchorX, int anchorY, void* state)
{
    if (!mask || !state) return NullPointerError;
    if (rowWidth < 1 || maskWidth < 1 || maskHeight < 1) return SizeError;
    if (anchorX < 0 || anchorX >= maskWidth || anchorY < 0 || anchorY >= maskHeight) return AnchorError;
    auto* header = static_cast<Header*>(state);
    auto* offsets = reinterpret_cast<Offset*>(header + 1);
    int count = 0;
    for (int j = 0; j < maskHeight; ++j)
        for (int i = 0; i < maskWidth; ++i)
            if (mask[static_cast<std::size_t>(j) * maskWidth + i] != 0) offsets[count++] = {i - anchorX, j - anchorY};
    // dilateBorderReplicate first writes an output row at cell 0, so a state without cells would
    // leave dst unset. The header is written only past this check.
    if (count == 0) return ZeroMaskError;
    *header = {rowWidth, anchorX, anchorY, count};
    return Success;
}

int dilateBorderReplicate(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, int width,
                          int height, const void* state)
{
    if (!src || !dst || !state) return NullPointerError;
    const auto* header = static_cast<const Header*>(state);
    if (width < 1 || height < 1 || width > header->rowWidth) return SizeError;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * sizeof(float);
    if (srcStep < rowBytes || dstStep < rowBytes) return StepError;

    // In place (or overlapping), read from a copy so that no output row is
    // computed from values this call already wrote.
    const auto* srcBytes = reinterpret_cast<const unsigned char*>(src);
    const auto* dstBytes = reinterpret_cast<const unsigned char*>(dst);
    // The last row counts only its values, not its padding: width 4, height 3 and a step of 32
    // span 2 * 32 + 16 = 80 bytes. Two planes side by side in one wider image interleave and count
    // as overlapping, which costs a copy but changes no result.
    const std::ptrdiff_t srcSpan = srcStep * (height - 1) + rowBytes;
    const std::ptrdiff_t dstSpan = dstStep * (height - 1) + rowBytes;
    std::vector<float> copy;
    auto lessThan = [](const unsigned char* a, const unsigned char* b) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    };
    if (lessThan(srcBytes, dstBytes + dstSpan) && lessThan(dstBytes, srcBytes + srcSpan)) {
        copy.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(copy.data() + static_cast<std::size_t>(y) * width, srcBytes + y * srcStep, rowBytes);
        src = copy.data();
        srcStep = rowBytes;
        srcBytes = reinterpret_cast<const unsigned char*>(src);
    }

    const Offset* offsets = offsetsOf(header);
    // Rows are independent; a whole image's rows are split over the OpenMP
    // team, small ones stay on the calling thread (tile workers).
    const bool fork = std::int64_t(width) * height * header->cellCount >= (std::int64_t(1) << 18);
    forIndices(height, fork, [&](int y) {
        auto* out = reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(dst) + y * dstStep);
        for (int k = 0; k < header->cellCount; ++k) {
            const int row = std::clamp(y + offsets[k].dy, 0, height - 1);
            const auto* in = reinterpret_cast<const float*>(srcBytes + row * srcStep);
            if (k == 0)
                combineRow<true>(in, out, width, offsets[k].dx);
            else
                combineRow<false>(in, out, width, offsets[k].dx);
        }
    });
    return Success;
}

}  // namespace morphology
